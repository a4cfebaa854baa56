# Reproducibility from R's random number generator and from a recorded seed.

test_that("set.seed() makes a run without a seed repeatable, and the seed is recorded", {
  d <- xor_data(n = 100, p = 5)
  run <- function(...) rank_variables(d$x, d$y, tuple_size = 2, discretizations = 3,
                                      engine = "scalar", ...)
  set.seed(42)
  first <- run()
  set.seed(42)
  again <- run()
  expect_identical(again, first)
  seed <- attr(first, "parameters")$seed
  expect_true(seed >= 0 && seed == round(seed))
  expect_identical(run(seed = seed)$gain, first$gain)
  set.seed(43)
  expect_false(identical(attr(run(), "parameters")$seed, seed))
})

test_that("different seeds give different discretizations, the same seed the same", {
  d <- xor_data(n = 100, p = 5)
  a <- discretize(d$x, thresholds = 3, discretizations = 4, seed = 1)
  expect_identical(discretize(d$x, thresholds = 3, discretizations = 4, seed = 1), a)
  expect_false(identical(discretize(d$x, thresholds = 3, discretizations = 4, seed = 2), a))
  expect_identical(attr(a, "parameters")$seed, 1)
  set.seed(7)
  b <- discretize(d$x, thresholds = 3)
  set.seed(7)
  expect_identical(discretize(d$x, thresholds = 3), b)
})

test_that("a given seed leaves R's random number stream alone", {
  d <- xor_data(n = 50, p = 3)
  set.seed(3)
  state <- .Random.seed
  rank_variables(d$x, d$y, seed = 11)
  gain_tuples(d$x, d$y, seed = 11)
  discretize(d$x, seed = 11)
  expect_identical(.Random.seed, state)
})

test_that("seeds above 2^31 reach the library as the same 32-bit seed as in .C", {
  d <- xor_data(n = 60, p = 3)
  for (seed in c(0, 5, 2^31 + 5, 2^32 - 1)) {
    api <- rank_variables(d$x, d$y, discretizations = 4, seed = seed, engine = "scalar",
                          pseudo_count = 0)
    as_int <- if (seed >= 2^31) seed - 2^32 else seed
    raw <- zelvora_c(d$x, d$y, discretizations = 4L, seed = as_int)[[17]]
    # Exact gains against the entry's float ones: the same discretizations.
    expect_equal(column_gains(api), raw, tolerance = 1e-5, label = format(seed))
  }
})
