# Peak memory of rank_variables() on a wide sparse matrix (a dgCMatrix, 1% of
# the values stored) against the same matrix made dense in R, each in a new R
# process so that one peak does not hide the other. Each process builds its
# matrix, collects garbage and restarts the kernel's count of its peak
# resident memory, so the peak it reports is that of the search alone, above
# the memory the process held before it (R, the package, the matrix). A third
# process holds both forms without a search: the sizes of the two matrices.
# Linux only (VmRSS, VmHWM and its reset through /proc/self/clear_refs).
#
# Usage: Rscript bench/sparse.R [--objects N] [--variables V] [--discretizations D]
#        [--tuple-size K]
# The package must be installed where R_LIBS points; Matrix ships with R.

arg <- function(name, default) {
  a <- commandArgs(trailingOnly = TRUE)
  i <- match(name, a)
  if (is.na(i) || i == length(a)) default else a[[i + 1]]
}
objects <- as.integer(arg("--objects", 500))
variables <- as.integer(arg("--variables", 20000))
discretizations <- as.integer(arg("--discretizations", 4))
tuple_size <- as.integer(arg("--tuple-size", 1))

case <- function(form) {
  sprintf('suppressMessages({library(zelvora); library(Matrix)})
status_mb <- function(field) {
  line <- grep(paste0("^", field), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
set.seed(1)
x <- rsparsematrix(%d, %d, density = 0.01)
y <- rep(0:1, length.out = nrow(x))
form <- "%s"
if (form == "dense") x <- as.matrix(x)
if (form == "sizes") {
  cat(as.numeric(object.size(x)) / 2^20, as.numeric(object.size(as.matrix(x))) / 2^20, "\\n")
} else {
  invisible(gc())
  before <- status_mb("VmRSS")
  cat("5", file = "/proc/self/clear_refs")
  invisible(rank_variables(x, y, tuple_size = %d, discretizations = %d, seed = 1,
                           threads = 1, p_values = "none"))
  cat(status_mb("VmHWM") - before, "\\n")
}', objects, variables, form, tuple_size, discretizations)
}
run_case <- function(form) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(case(form), script)
  as.numeric(strsplit(trimws(system2(file.path(R.home("bin"), "Rscript"), script,
                                     stdout = TRUE)), " +")[[1]])
}
sizes <- run_case("sizes")
search <- vapply(c(sparse = "sparse", dense = "dense"), run_case, 1)
cat(sprintf(paste("rank_variables(), %d objects x %d variables, 1%% stored, tuple size %d,",
                  "%d discretizations, 1 thread, engine auto\n"),
            objects, variables, tuple_size, discretizations))
cat(sprintf("the matrix in R: sparse %.1f MB, dense %.1f MB\n", sizes[1], sizes[2]))
cat(sprintf("peak resident MB of the search above the process before it: sparse %.1f, dense %.1f\n",
            search[["sparse"]], search[["dense"]]))
cat(sprintf("search: sparse / dense = %.2f; search and matrix: sparse / dense = %.2f\n",
            search[["sparse"]] / search[["dense"]],
            (search[["sparse"]] + sizes[1]) / (search[["dense"]] + sizes[2])))
