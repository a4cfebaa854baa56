# A search stops on a user interrupt or an R time limit, and R sees the very
# condition it raised, only after the C++ core has cleaned up.

# Arguments of a search that runs for about ten seconds uninterrupted.
long_search <- function() {
  set.seed(3)
  x <- matrix(runif(2000 * 80), 2000)
  y <- rbinom(2000, 1, 0.5)
  function() {
    rank_variables(x, y, tuple_size = 3, discretizations = 64, engine = "scalar",
                   threads = 2, seed = 1, p_values = "none")
  }
}

test_that("an interrupt during a search is R's interrupt condition, not an error", {
  skip_on_os("windows")  # no kill(1) to deliver SIGINT from a child
  search <- long_search()
  errors <- 0
  # The shell puts the signal in the background itself: a signal from a child
  # started with wait = FALSE did not reach R's interrupt handler.
  system(sprintf("(sleep 0.4; kill -INT %d) >/dev/null 2>&1 &", Sys.getpid()))
  caught <- tryCatch({
    # One interrupt ends the whole loop: the error handler never sees it.
    for (i in 1:3) tryCatch(search(), error = function(e) errors <<- errors + 1)
    "finished"
  }, interrupt = function(e) "interrupted")
  expect_identical(caught, "interrupted")
  expect_identical(errors, 0)
  # The core is left in a state for the next search.
  d <- xor_data(n = 100, p = 4)
  rank <- function(threads) {
    rank_variables(d$x, d$y, tuple_size = 2, threads = threads, seed = 1, p_values = "none")
  }
  expect_identical(rank(2), rank(1), ignore_attr = TRUE)
})

test_that("an elapsed time limit stops a search with R's own error", {
  search <- long_search()
  on.exit(setTimeLimit(elapsed = Inf), add = TRUE)
  caught <- tryCatch({
    setTimeLimit(elapsed = 0.5, transient = TRUE)
    search()
    NULL
  }, error = function(e) conditionMessage(e))
  setTimeLimit(elapsed = Inf)
  expect_match(caught, "reached elapsed time limit", fixed = TRUE)
})
