# The gains of a ranking in the order of the columns of x.
column_gains <- function(r) r$gain[order(r$index)]

# Parses the tuple report that the .C entry prints ("v:gain:m1,m2,...", all
# 0-based) into 1-based indices, gains and a members matrix.
parse_report <- function(lines) {
  parts <- strsplit(lines, ":", fixed = TRUE)
  members <- lapply(parts, function(p) as.integer(strsplit(p[3], ",", fixed = TRUE)[[1]]) + 1L)
  list(index = vapply(parts, function(p) as.integer(p[1]) + 1L, integer(1)),
       gain = vapply(parts, function(p) as.double(p[2]), double(1)),
       members = do.call(rbind, members))
}

# Count-weighted conditional entropy sum of a counter's two halves.
entropy_sum <- function(a, b) {
  tot <- a + b
  sum(ifelse(a > 0, a * log2(a / tot), 0)) + sum(ifelse(b > 0, b * log2(b / tot), 0))
}

# The gain of member `m` of a tuple, computed in R from its classes (objects x
# members, member j's values 0 to levels[j] - 1; one number for all) and a 0/1
# decision: the entropy drop when the member joins the others, with the
# pseudo-count spread over the tuple's cells in proportion to the decisions'
# frequencies.
reference_member_gain <- function(classes, y, m, levels, pseudo_count) {
  classes <- as.matrix(classes)
  k <- ncol(classes)
  n <- length(y)
  levels <- rep_len(levels, k)
  cells <- prod(levels)
  pseudo <- c(sum(y == 0), sum(y == 1)) / n * pseudo_count / cells
  counter <- function(cols) {
    index <- integer(n)
    for (j in rev(cols)) index <- index * levels[j] + classes[, j]
    size <- prod(levels[cols])
    # A marginal cell sums `cells / size` full cells and their pseudo-counts.
    spread <- cells / size
    list(a = tabulate(index[y == 0] + 1L, size) + pseudo[1] * spread,
         b = tabulate(index[y == 1] + 1L, size) + pseudo[2] * spread)
  }
  full <- counter(seq_len(k))
  reduced <- counter(setdiff(seq_len(k), m))
  entropy_sum(full$a, full$b) - entropy_sum(reduced$a, reduced$b)
}

# Skips a test that needs more than one thread: a build without OpenMP (or a
# forked child) runs every search on one.
skip_if_single_threaded <- function() {
  if (!zelvora:::thread_counts()[["parallel"]]) skip("this build runs on one thread")
}

# Runs `code` in a new R process that loads this package from the test's
# library paths, with the environment variables `env` ("NAME=value") and, when
# `address_space_kb` is given, under that address-space limit (ulimit -v).
# Returns the process's exit status and its output (stdout and stderr).
run_in_new_r <- function(code, env = character(), address_space_kb = NULL) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("library(zelvora)", code), script)
  command <- paste(shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script), "2>&1")
  if (!is.null(address_space_kb)) {
    command <- paste("ulimit -v", sprintf("%.0f", address_space_kb), "&&", command)
  }
  env <- c(env, paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  output <- suppressWarnings(system2("bash", c("-c", shQuote(command)), env = env,
                                     stdout = TRUE))
  list(status = if (is.null(attr(output, "status"))) 0L else attr(output, "status"),
       output = output)
}

# Skips a test that reads Linux's /proc or sets its process limits.
skip_unless_linux <- function() {
  if (!identical(Sys.info()[["sysname"]], "Linux") || !file.exists("/proc/self/status")) {
    skip("needs Linux")
  }
}

# N * I(Y; X) in bits, from the joint counts of x and y.
n_information <- function(x, y) {
  joint <- table(x, y)
  p <- joint / sum(joint)
  expected <- outer(rowSums(p), colSums(p))
  sum(joint) * sum(p[p > 0] * log2(p[p > 0] / expected[p > 0]))
}

# The results without their parameters, which record the call's own options.
bare <- function(result) {
  attr(result, "parameters") <- NULL
  result
}
