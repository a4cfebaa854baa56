# A 2D search while other programs keep every core busy: as many busy
# processes as cores run beside it, and the search runs at the default thread
# count (all cores), at half the cores and at one thread. Appends a Markdown
# table to README.md between the contention markers.
#   Rscript bench/contention.R README.md
args <- commandArgs(trailingOnly = TRUE)
readme <- args[1]
suppressPackageStartupMessages(library(zelvora))

cores <- parallel::detectCores()
set.seed(1)
objects <- 1000
# Fewer variables for the counting engine, which counts one object at a time.
variables <- c(bits = 2000, avx2 = 400)
data <- lapply(variables, function(p) {
  x <- matrix(runif(objects * p), objects, p)
  list(x = x, y = as.integer(xor(x[, 1] > 0.5, x[, 2] > 0.5)))
})

search <- function(threads, engine) {
  x <- data[[engine]]$x
  y <- data[[engine]]$y
  system.time(rank_variables(x, y, tuple_size = 2, discretizations = 16, seed = 1,
                             engine = engine, threads = threads,
                             p_values = "none"))[["elapsed"]]
}

# Busy processes, forked by the parallel package and stopped by their ids.
start_load <- function(n) {
  lapply(seq_len(n), function(i) parallel::mcparallel({
    repeat x <- sqrt(2)
  }, silent = TRUE))
}
stop_load <- function(jobs) {
  for (job in jobs) tools::pskill(job$pid)
  invisible(suppressWarnings(parallel::mccollect(jobs, wait = TRUE)))
}

counts <- c(default = NA, half = max(1L, cores %/% 2L), one = 1L)
lines <- c(sprintf(paste0("2D search of %d objects, 1 threshold, 16 discretizations, whole ",
                          "`rank_variables()` calls, with %d busy processes beside it on %d cores ",
                          "(seconds, median of 3):"), objects, cores, cores),
           "", "| engine | variables | default threads | half the cores | one thread | default vs best |",
           "| --- | --- | --- | --- | --- | --- |")
for (engine in c("bits", "avx2")) {
  if (engine == "avx2" && !zelvora:::processor_support()[["avx2"]]) next
  jobs <- start_load(cores)
  seconds <- vapply(counts, function(threads) {
    threads <- if (is.na(threads)) NULL else threads
    median(vapply(1:3, function(i) search(threads, engine), 0))
  }, 0)
  stop_load(jobs)
  lines <- c(lines, sprintf("| %s | %d | %.2f | %.2f | %.2f | %.2fx |", engine,
                            variables[[engine]], seconds[["default"]],
                            seconds[["half"]], seconds[["one"]],
                            seconds[["default"]] / min(seconds)))
}

text <- readLines(readme)
start <- grep("<!-- contention:start", text, fixed = TRUE)
end <- grep("<!-- contention:end", text, fixed = TRUE)
if (length(start) == 1 && length(end) == 1 && end > start) {
  writeLines(c(text[seq_len(start)], lines, text[end:length(text)]), readme)
}
cat(lines, sep = "\n")
