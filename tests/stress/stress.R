# Reproductions too slow or too large for the test suite, run by `make
# stress` under a time limit. Each check prints one line, also into the report
# file named by the first argument (if any); a failed one stops R with an
# error at the end. Figures that depend on the machine's speed or load (the
# interrupt latencies) are reported, and checked only against bounds that a
# slow, busy machine meets too.
library(zelvora)
report <- commandArgs(TRUE)[1]
if (!is.na(report)) cat("", file = report)
failures <- 0L
check <- function(ok, what) {
  line <- paste(if (isTRUE(ok)) "ok  " else "FAIL", what)
  cat(line, "\n")
  if (!is.na(report)) cat(line, "\n", file = report, append = TRUE)
  if (!isTRUE(ok)) failures <<- failures + 1L
}
rscript <- file.path(R.home("bin"), "Rscript")
# Runs R code in a child R under a shell prefix (a ulimit); its output lines.
child <- function(code, prefix = "") {
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  on.exit(unlink(script))
  suppressWarnings(system(paste(prefix, shQuote(rscript), script, "2>&1"), intern = TRUE))
}
# How `expr` ended when SIGINT was sent after `after` seconds, and the
# seconds from the signal to its return. The shell notes when it sent the
# signal, since on a busy machine its sleep can last longer than asked.
interrupted_after <- function(expr, after = 1.5) {
  sent <- tempfile()
  on.exit(unlink(sent))
  system(sprintf("(sleep %g; date +%%s.%%N >%s; kill -INT %d) >/dev/null 2>&1 &", after,
                 shQuote(sent), Sys.getpid()))
  how <- tryCatch({ force(expr); "finished" }, interrupt = function(e) "interrupt",
                  error = function(e) conditionMessage(e))
  returned <- as.double(Sys.time())
  Sys.sleep(0.1)
  signal <- suppressWarnings(as.double(readLines(sent, warn = FALSE)[1]))
  list(latency = returned - signal, how = how)
}

x <- matrix(runif(9000), 300)
y <- as.integer((x[, 1] > .5) != (x[, 2] > .5))

# A fork after a threaded call: the children run on one thread.
invisible(rank_variables(x, y, seed = 1, threads = 2))
forked <- parallel::mclapply(1:2, function(i) rank_variables(x, y, seed = 1, threads = 2)$gain,
                             mc.cores = 2)
check(identical(forked[[1]], rank_variables(x, y, seed = 1, threads = 2)$gain),
      "mclapply after a threaded call")

# A thread count that the system cannot give, under a memory limit: capped
# with a warning, R stays alive.
lines <- child(c("library(zelvora)", "x <- matrix(runif(240), 60)",
                 "y <- as.integer((x[,1] > .5) != (x[,2] > .5))",
                 "g <- withCallingHandlers(rank_variables(x, y, threads = 1000, seed = 1)$gain,",
                 "  warning = function(w) { cat('warning:', conditionMessage(w), '\\n'); invokeRestart('muffleWarning') })",
                 "cat('alive', length(g), '\\n')"),
               prefix = "ulimit -v 4000000;")
check(any(grepl("^alive 4", lines)) && any(grepl("more than this machine allows", lines)),
      paste("threads = 1000 under a 4 GB limit:", tail(lines, 1)))

# The raw entry with OMP_NUM_THREADS beyond the machine: capped as well.
lines <- child(c("library(zelvora)", "x <- matrix(runif(240), 60)",
                 "y <- as.integer((x[,1] > .5) != (x[,2] > .5))",
                 "r <- .C('Zelvora', 0L, 0L, 60L, 4L, 2L, 1L, 64L, 1L, 0.5, 0, 0L, 0,",
                 "  integer(0), 0L, as.double(x), y, double(4), PACKAGE = 'zelvora')[[17]]",
                 "cat('alive', length(r), '\\n')"),
               prefix = "ulimit -v 4000000; OMP_NUM_THREADS=1000")
check(any(grepl("^alive 4", lines)), paste("OMP_NUM_THREADS=1000 under a 4 GB limit:", tail(lines, 1)))

# A report that keeps its max_rows best rows inside the search: all 3 x
# C(400, 3) members of a 3D search pass a threshold of -1, and the default
# 10000 rows come back under a 3 GB address-space limit.
lines <- child(c("library(zelvora)", "set.seed(1)", "x <- matrix(runif(100 * 400), 100)",
                 "y <- as.integer((x[,1] > .5) != (x[,2] > .5))",
                 "r <- suppressMessages(gain_tuples(x, y, tuple_size = 3, threshold = -1,",
                 "  discretizations = 2, seed = 1, threads = 2))",
                 "cat('rows', nrow(r), attr(r, 'parameters')$passed, '\\n')"),
               prefix = "ulimit -v 3000000;")
check(any(grepl("^rows 10000 31760400", lines)),
      paste("gain_tuples() of 400 variables in triples under a 3 GB limit:", tail(lines, 1)))

# Interrupts end the search and the cutting, each of which runs far longer
# uninterrupted. On an idle machine they return within about a second; the
# bound is for a loaded 2-core CI machine.
latency_bound <- 15
options(zelvora.threads = 2)
wide <- matrix(runif(3600), 60)
wide_y <- as.integer((wide[, 1] > .5) != (wide[, 2] > .5))
cases <- list(
  "search with a million cells per unit" =
    quote(rank_variables(wide, wide_y, tuple_size = 2, thresholds = 1000)),
  "cutting 3e7 discretizations" =
    quote(rank_variables(cbind(a = c(.1, .9, .2, .8)), c(0, 1, 0, 1), discretizations = 3e7,
                         engine = "scalar")),
  "discretize() with 5e6 thresholds" = quote(discretize(wide, thresholds = 5e6)))
for (name in names(cases)) {
  r <- interrupted_after(eval(cases[[name]]))
  check((identical(r$how, "interrupt") || grepl("interrupted", r$how)) &&
          isTRUE(r$latency < latency_bound),
        sprintf("interrupt during %s: returned %.2f s after the signal (%s; bound %g s)",
                name, r$latency, r$how, latency_bound))
}

# The counters' boundary: 2 x 32768^2 positions do not fit; one threshold
# fewer fits, and then the memory it would take is what refuses it.
refusal <- function(...) tryCatch({ rank_variables(...); "ran" }, error = conditionMessage)
check(grepl("do not fit", refusal(x[, 1:2], y, tuple_size = 2, thresholds = 32767,
                                  discretizations = 1, threads = 1, engine = "scalar")),
      "thresholds = 32767 in pairs: counters do not fit")
# Two threads' double counters of 32767^2 cells take about 51 GB.
if (is.na(zelvora:::available_memory()) || zelvora:::available_memory() < 50e9) {
  check(grepl("would take 5[0-9.]* GB .* for the counters of 2 threads",
              refusal(x[, 1:2], y, tuple_size = 2, thresholds = 32766, discretizations = 1,
                      threads = 2, engine = "scalar")),
        "thresholds = 32766 in pairs on 2 threads: refused for memory")
}

# Values near 1e-46 and pseudo-counts the float arithmetic cannot carry.
tiny <- cbind(a = c(1e-46, 2e-46, 3e-46, 4e-46), b = c(1, 2, 3, 4))
check(all(is.finite(rank_variables(tiny, c(0, 0, 1, 1), seed = 1)$gain)), "values near 1e-46")
check(grepl("too large", refusal(x, y, pseudo_count = 1e39)), "pseudo_count = 1e39 refused")

if (failures > 0L) stop(failures, " stress check(s) failed", call. = FALSE)
cat("stress: all checks passed\n")
