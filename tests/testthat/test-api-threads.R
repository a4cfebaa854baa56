# The thread count is set for one call only.

test_that("threads is restored after the call, also after a failed call", {
  d <- xor_data(n = 100, p = 4)
  before <- zelvora:::thread_counts()
  for (threads in c(1, 2)) {
    rank_variables(d$x, d$y, tuple_size = 2, threads = threads)
    expect_identical(zelvora:::thread_counts(), before)
  }
  # The failure arises inside the search, after the count was set.
  expect_error(zelvora:::search_call(d$x, d$y, integer(0), 0L, 0L, 1L, 1L, 2e9, 1, 0.5, 0,
                                     0L, 0, 2L),
               "not enough memory")
  expect_identical(zelvora:::thread_counts(), before)
})

test_that("the result does not depend on the thread count", {
  skip_if_single_threaded()
  d <- xor_data(n = 200, p = 5)
  run <- function(threads) {
    gain_tuples(d$x, d$y, tuple_size = 2, discretizations = 13, seed = 4, threads = threads,
                engine = "scalar")
  }
  one <- run(1)
  two <- run(2)
  expect_identical(attr(two, "parameters")$threads, 2L)
  attr(two, "parameters")$threads <- 1L
  expect_identical(two, one)
})
