# Peak memory of rank_variables() on a wide sparse matrix (a dgCMatrix, 1% of
# the values stored) against the same matrix made dense in R, each in a new R
# process so that one peak does not hide the other, with the peak of a process
# that only builds the sparse matrix as the baseline. Linux only (VmHWM).
#
# Usage: Rscript bench/sparse.R [--objects N] [--variables V] [--discretizations D]
# The package must be installed where R_LIBS points; Matrix ships with R.

arg <- function(name, default) {
  a <- commandArgs(trailingOnly = TRUE)
  i <- match(name, a)
  if (is.na(i) || i == length(a)) default else a[[i + 1]]
}
objects <- as.integer(arg("--objects", 500))
variables <- as.integer(arg("--variables", 20000))
discretizations <- as.integer(arg("--discretizations", 4))

case <- function(form) {
  sprintf('suppressMessages({library(zelvora); library(Matrix)})
set.seed(1)
x <- rsparsematrix(%d, %d, density = 0.01)
y <- rep(0:1, length.out = nrow(x))
form <- "%s"
if (form == "dense") x <- as.matrix(x)
if (form != "baseline") invisible(rank_variables(x, y, discretizations = %d, seed = 1,
                                                 threads = 1, p_values = "none"))
peak <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
cat(as.numeric(gsub("[^0-9]", "", peak)) / 1024, "\\n")', objects, variables, form,
          discretizations)
}
peak_mb <- function(form) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(case(form), script)
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE))
}
peaks <- vapply(c(baseline = "baseline", sparse = "sparse", dense = "dense"), peak_mb, 1)
cat(sprintf("rank_variables(), %d objects x %d variables, 1%% stored, %d discretizations, 1 thread\n",
            objects, variables, discretizations))
cat(sprintf("peak resident MB: baseline %.0f, sparse %.0f, dense %.0f\n",
            peaks[["baseline"]], peaks[["sparse"]], peaks[["dense"]]))
search <- peaks - peaks[["baseline"]]
cat(sprintf("above the baseline: sparse / dense = %.2f\n", search[["sparse"]] / search[["dense"]]))
