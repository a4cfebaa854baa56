# Copies the summary of the last benchmark run (between the summary markers of
# RESULTS) into README's Performance section, between its performance markers;
# adds the section at the end when README has none yet.
#
# Usage: Rscript bench/splice-readme.R bench/RESULTS.md README.md
args <- commandArgs(trailingOnly = TRUE)
results <- readLines(args[[1]])
readme <- readLines(args[[2]])

from <- grep("<!-- summary:start -->", results, fixed = TRUE)
to <- grep("<!-- summary:end -->", results, fixed = TRUE)
if (length(from) != 1 || length(to) != 1 || to <= from) stop("no summary in ", args[[1]])
summary <- results[(from + 1):(to - 1)]

start <- "<!-- performance:start (written by make bench) -->"
end <- "<!-- performance:end -->"
a <- grep(start, readme, fixed = TRUE)
b <- grep(end, readme, fixed = TRUE)
if (length(a) == 1 && length(b) == 1 && b > a) {
  readme <- c(readme[seq_len(a)], summary, readme[b:length(readme)])
} else {
  readme <- c(readme, "", "## Performance", "", start, summary, end)
}
writeLines(readme, args[[2]])
cat("README.md: Performance section updated from", args[[1]], "\n")
