# Engine choice and the copies the R side avoids.

test_that("engine = 'auto' gives the scalar engine's gains", {
  d <- xor_data(n = 150, p = 5)
  for (discretizations in c(8, 12, 5)) {
    auto <- rank_variables(d$x, d$y, tuple_size = 2, discretizations = discretizations,
                           seed = 3)
    scalar <- rank_variables(d$x, d$y, tuple_size = 2, discretizations = discretizations,
                             seed = 3, engine = "scalar")
    expect_equal(auto$gain, scalar$gain, tolerance = 1e-5)
    chosen <- attr(auto, "parameters")$engine
    expect_equal(discretizations %% zelvora:::engine_lanes(chosen), 0)
  }
})

test_that("a double matrix reaches the library without a copy", {
  skip_if_not(capabilities("profmem"), "R built without memory profiling")
  d <- xor_data(n = 100, p = 4)
  x <- d$x
  tracemem(x)
  on.exit(untracemem(x))
  copies <- capture.output({
    rank_variables(x, d$y, seed = 1)
    gain_tuples(x, d$y, seed = 1)
    discretize(x, seed = 1)
  })
  expect_identical(grep("tracemem", copies, value = TRUE), character(0))
})

test_that("'auto' leaves large counters to the scalar engine", {
  choose <- zelvora:::choose_engine
  expect_identical(choose("auto", 16, thresholds = 1000, tuple_size = 2), "scalar")
  expect_identical(choose("auto", 16, thresholds = 8, tuple_size = 3), "scalar")
  lanes <- zelvora:::engine_table()
  widest <- lanes$name[lanes$supported & is.na(lanes$max_thresholds)]
  widest <- widest[which.max(lanes$lanes[match(widest, lanes$name)])]
  expect_identical(choose("auto", 16, thresholds = 8, tuple_size = 2), widest)
})
