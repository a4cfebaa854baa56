# Variables of different class counts in the bit-sliced engine: numbers cut
# once beside one factor of 8 levels counted by its levels, against all
# variables cut once (the same shape), whole rank_variables() calls on one
# thread. With ZELVORA_BASELINE_LIB naming a library that holds another build
# of zelvora, the mixed case runs there too, in the same run.
#   Rscript bench/classcounts.R [README.md]
# Prints a Markdown table; with a README, writes it between the classcounts
# markers.
args <- commandArgs(trailingOnly = TRUE)
readme <- if (length(args)) args[1] else NA
baseline <- Sys.getenv("ZELVORA_BASELINE_LIB", "")
baseline_name <- Sys.getenv("ZELVORA_BASELINE_NAME", "another build of zelvora")
current <- .libPaths()

# The median of 5 timed calls after a warm-up, in a fresh R on library `lib`,
# of a search over `variables` numbers (and the factor where `mixed`).
measure <- function(lib, objects, variables, tuple_size, discretizations, mixed) {
  callr::r(function(objects, variables, tuple_size, discretizations, mixed) {
    suppressPackageStartupMessages(library(zelvora))
    set.seed(1)
    x <- as.data.frame(matrix(runif(objects * variables), objects, variables))
    y <- factor(x[[1]] + x[[2]] > 1)
    if (mixed) {
      x[[variables]] <- factor(sample(letters[1:8], objects, TRUE))
      thresholds <- c(1, 7)[c(rep(1, variables - 1), 2)]
    } else {
      thresholds <- 1
    }
    run <- function() {
      rank_variables(x, y, tuple_size = tuple_size, thresholds = thresholds,
                     discretizations = discretizations, engine = "bits", threads = 1,
                     seed = 1, p_values = "none")
    }
    run()
    median(vapply(1:5, function(i) system.time(run())[["elapsed"]], 0))
  }, args = list(objects, variables, tuple_size, discretizations, mixed),
  libpath = c(lib, current))
}

cases <- list(
  list(label = "2D, 200 variables, D=64", objects = 5000, variables = 200, k = 2, D = 64),
  list(label = "3D, 120 variables, D=8", objects = 5000, variables = 120, k = 3, D = 8)
)
rows <- character(0)
for (case in cases) {
  time <- function(lib, mixed) measure(lib, case$objects, case$variables, case$k, case$D, mixed)
  binary <- time(current[1], FALSE)
  mixed <- time(current[1], TRUE)
  row <- sprintf("| %s | %.3f | %.3f | %.2fx", case$label, binary, mixed, mixed / binary)
  if (nzchar(baseline)) {
    before <- time(baseline, TRUE)
    row <- paste0(row, sprintf(" | %.3f | %.2fx", before, before / mixed))
  }
  rows <- c(rows, paste0(row, " |"))
}
header <- c("| workload | all binary, s | mixed, s | mixed vs all binary |",
            "| --- | --- | --- | --- |")
if (nzchar(baseline)) {
  header <- c(paste0(header[1], " mixed, baseline build, s | baseline vs this build |"),
              paste0(header[2], " --- | --- |"))
}
text <- c(sprintf(paste("Bits engine, whole `rank_variables()` calls, one thread, 5000 objects;",
                        "numbers with 1 threshold beside one factor of 8 levels counted by its",
                        "levels (`thresholds = c(1, f = 7)`), against the same shape all cut",
                        "once; median of 5 after a warm-up. Machine: %d cores, %s, %s."),
                  parallel::detectCores(), R.version.string, format(Sys.Date())),
          if (nzchar(baseline)) c("", paste0("Baseline build: ", baseline_name, ".")),
          "", header, rows)
writeLines(text)
if (!is.na(readme)) {
  lines <- readLines(readme)
  start <- grep("<!-- classcounts:start", lines, fixed = TRUE)
  end <- grep("<!-- classcounts:end", lines, fixed = TRUE)
  if (length(start) == 1 && length(end) == 1 && end > start) {
    writeLines(c(lines[seq_len(start)], text, lines[end:length(lines)]), readme)
  }
}
