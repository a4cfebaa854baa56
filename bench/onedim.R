# The whole rank_variables() call at tuple size 1 against praznik::miScores
# given the same classes as factors, one thread, on 1000 objects x 10,000
# uniform variables, at 1 and 32 discretizations. Both sides are timed in
# the same session, so the ratio holds on a noisy machine.
#
# Usage: Rscript bench/onedim.R [--objects N] [--variables V] [--reps R] [--out FILE]
# The package must be installed where R_LIBS points, praznik where
# install-peers.R put it (ZELVORA_BENCH_LIB, default build/bench-lib). With
# ZELVORA_BASELINE_LIB naming a library that holds another build of zelvora,
# the same calls (1 and all threads) run there too, in a fresh R, in the same
# run.

arg <- function(name, default) {
  a <- commandArgs(trailingOnly = TRUE)
  i <- match(name, a)
  if (is.na(i) || i == length(a)) default else a[[i + 1]]
}
benchLib <- normalizePath(Sys.getenv("ZELVORA_BENCH_LIB", "build/bench-lib"), mustWork = FALSE)
.libPaths(unique(c(benchLib, .libPaths())))
suppressMessages(library(zelvora))
objects <- as.integer(arg("--objects", 1000))
variables <- as.integer(arg("--variables", 10000))
reps <- as.integer(arg("--reps", 5))
out <- arg("--out", "")
hasPraznik <- requireNamespace("praznik", quietly = TRUE)
baselineLib <- Sys.getenv("ZELVORA_BASELINE_LIB", "")

# The data, made the same in this R and in a baseline build's: no free
# variables, so that they travel to a fresh R as they are.
benchData <- function(objects, variables) {
  set.seed(1)
  x <- matrix(runif(objects * variables), objects, variables,
              dimnames = list(NULL, sprintf("V%d", seq_len(variables))))
  list(x = x, y = as.integer((x[, 1] > 0.5) != (x[, 2] > 0.5)))
}

# The median of `reps` runs, after one warm-up run.
timedRuns <- function(f, reps) {
  f()
  median(vapply(seq_len(reps), function(i) {
    invisible(gc(FALSE))
    system.time(f())[["elapsed"]]
  }, numeric(1)))
}
data <- benchData(objects, variables)
x <- data$x
y <- data$y
timed <- function(f) timedRuns(f, reps)

# All discretizations' classes as one frame of factors, 1 .. thresholds + 1.
classFrame <- function(classes) {
  dims <- dim(classes)
  cols <- vector("list", dims[2] * dims[3])
  for (d in seq_len(dims[3])) for (v in seq_len(dims[2])) {
    cols[[(d - 1L) * dims[2] + v]] <-
      structure(classes[, v, d] + 1L, levels = c("0", "1"), class = "factor")
  }
  structure(cols, names = sprintf("c%d", seq_along(cols)), row.names = c(NA, -dims[1]),
            class = "data.frame")
}

# The medians of the search at 1 and at `many` threads with the build in
# `lib`, in a fresh R, on the same data.
baselineTimes <- function(lib, D, many) {
  callr::r(function(benchData, timedRuns, objects, variables, D, reps, many) {
    suppressMessages(library(zelvora))
    data <- benchData(objects, variables)
    vapply(c(1L, many), function(threads) {
      timedRuns(function() rank_variables(data$x, data$y, discretizations = D, seed = 7,
                                          threads = threads, p_values = "none"), reps)
    }, numeric(1))
  }, args = list(benchData = benchData, timedRuns = timedRuns, objects = objects,
                 variables = variables, D = D, reps = reps, many = many),
  libpath = c(normalizePath(lib), .libPaths()))
}

rows <- list()
for (D in c(1L, 32L)) {
  ours <- function(p) function() rank_variables(x, y, discretizations = D, seed = 7,
                                                threads = 1, p_values = p)
  search <- timed(ours("none"))
  whole <- timed(function() rank_variables(x, y, discretizations = D, seed = 7, threads = 1,
                                           p_values = "grouped", p_adjust = "westfall_young"))
  peer <- NA_real_
  if (hasPraznik) {
    frame <- classFrame(discretize(x, discretizations = D, seed = 7, threads = 1))
    yf <- factor(y)
    peer <- timed(function() praznik::miScores(frame, yf, threads = 1))
    rm(frame)
  }
  threaded <- timed(ours("none"))
  many <- timed(function() rank_variables(x, y, discretizations = D, seed = 7, threads = 15,
                                          p_values = "none"))
  base <- if (nzchar(baselineLib)) baselineTimes(baselineLib, D, 15L) else c(NA_real_, NA_real_)
  rows[[length(rows) + 1]] <- data.frame(
    D = D, search_s = search, with_p_s = whole, miScores_s = peer,
    search_vs_miScores = search / peer, with_p_vs_search = whole / search,
    threads15_vs_1 = many / threaded, baseline_s = base[1], baseline_vs_search = base[1] / search,
    baseline_15_vs_1 = base[2] / base[1])
}
table <- do.call(rbind, rows)
cores <- parallel::detectCores()
cat(sprintf("1D, %d objects x %d variables, 1 threshold, 1 thread, %d cores, median of %d\n",
            objects, variables, cores, reps))
print(table, digits = 3, row.names = FALSE)
if (nzchar(out)) {
  lines <- c(sprintf("1D, %d objects x %d variables, 1 threshold, one thread (machine: %d cores); median of %d runs.",
                     objects, variables, cores, reps), "",
             "| D | rank_variables, p_values = \"none\" (s) | grouped p-values, Westfall-Young (s) | praznik::miScores on the same classes (s) | none / miScores | p-values / none | 15 threads / 1 thread, none |",
             "|---|---|---|---|---|---|---|",
             sprintf("| %d | %.3f | %.3f | %.3f | %.2f | %.1f | %.2f |", table$D, table$search_s,
                     table$with_p_s, table$miScores_s, table$search_vs_miScores,
                     table$with_p_vs_search, table$threads15_vs_1))
  if (nzchar(baselineLib)) {
    lines <- c(lines, "",
               paste0("The same calls with ", Sys.getenv("ZELVORA_BASELINE_NAME", "another build"),
                      " in the same run (a fresh R on its library):"), "",
               "| D | rank_variables, p_values = \"none\" (s) | its time / this build's | 15 threads / 1 thread, none |",
               "|---|---|---|---|",
               sprintf("| %d | %.3f | %.2f | %.2f |", table$D, table$baseline_s,
                       table$baseline_vs_search, table$baseline_15_vs_1))
  }
  writeLines(lines, out)
}
