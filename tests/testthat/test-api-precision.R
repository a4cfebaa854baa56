# The R-level functions compute gains in double precision from exact counts;
# the .C entry keeps its float arithmetic.

# Every member's gain of every tuple, reduced over the discretizations, from
# discretize()'s classes and a double-precision entropy computation.
reference_tuples <- function(x, y, tuple_size, thresholds, discretizations, seed, spread,
                             pseudo_count, reduction) {
  classes <- discretize(x, thresholds = thresholds, discretizations = discretizations,
                        seed = seed, spread = spread)
  tuples <- utils::combn(ncol(x), tuple_size, simplify = FALSE)
  rows <- lapply(tuples, function(members) {
    gains <- vapply(seq_len(discretizations), function(d) {
      vapply(seq_along(members), function(m) {
        reference_member_gain(classes[, members, d, drop = FALSE][, , 1], y, m,
                              thresholds + 1, pseudo_count)
      }, double(1))
    }, double(tuple_size))
    gains <- matrix(gains, nrow = tuple_size)
    data.frame(index = members, gain = apply(gains, 1, if (reduction == "max") max else mean))
  })
  do.call(rbind, rows)
}

test_that("gains are those of a double computation on discretize()'s classes", {
  d <- xor_data(n = 90, p = 4)
  engines <- c("scalar", "bits", if (zelvora:::processor_support()[["avx2"]]) "avx2")
  for (engine in engines) {
    for (k in 1:3) {
      for (reduction in c("max", "mean")) {
        label <- paste(engine, "tuple size", k, reduction)
        want <- reference_tuples(d$x, d$y, k, thresholds = 2, discretizations = 8, seed = 3,
                                 spread = 0.4, pseudo_count = 0.5, reduction = reduction)
        got <- gain_tuples(d$x, d$y, tuple_size = k, threshold = -1e9, thresholds = 2,
                           discretizations = 8, seed = 3, spread = 0.4, pseudo_count = 0.5,
                           reduction = reduction, engine = engine, threads = 2)
        expect_identical(got$index, want$index, label = label)
        # The vector engines' maximum starts at 0.
        if (engine != "scalar" && reduction == "max") want$gain <- pmax(want$gain, 0)
        expect_equal(got$gain, want$gain, tolerance = 1e-9, label = label)
        ranked <- rank_variables(d$x, d$y, tuple_size = k, thresholds = 2, discretizations = 8,
                                 seed = 3, spread = 0.4, pseudo_count = 0.5,
                                 reduction = reduction, engine = engine, threads = 2)
        expect_equal(column_gains(ranked), pmax(tapply(want$gain, want$index, max), 0),
                     tolerance = 1e-9, ignore_attr = TRUE, label = label)
      }
    }
  }
})

test_that("a pseudo-count that float cannot hold is used as given", {
  # 0.1 rounded to float moves the gains by about 1e-10 of their size.
  d <- xor_data(n = 90, p = 4)
  engines <- c("scalar", "bits", if (zelvora:::processor_support()[["avx2"]]) "avx2")
  for (engine in engines) {
    for (k in 1:3) {
      want <- reference_tuples(d$x, d$y, k, thresholds = 2, discretizations = 8, seed = 3,
                               spread = 0.4, pseudo_count = 0.1, reduction = "mean")
      got <- gain_tuples(d$x, d$y, tuple_size = k, threshold = -1e9, thresholds = 2,
                         discretizations = 8, seed = 3, spread = 0.4, pseudo_count = 0.1,
                         reduction = "mean", engine = engine, threads = 2)
      expect_identical(got$index, want$index)
      expect_lt(max(abs(got$gain - want$gain)) / max(abs(want$gain)), 1e-12,
                label = paste(engine, "tuple size", k))
    }
  }
})

test_that("gains at 4 million objects agree with a double computation to 1e-6", {
  n <- 4e6
  set.seed(5)
  x <- cbind(weak = runif(n), none = runif(n))
  y <- as.integer(runif(n) < 0.5 + 0.0015 * (x[, 1] > 0.5))
  classes <- discretize(x, thresholds = 1, seed = 9)
  want <- vapply(1:2, function(v) reference_member_gain(classes[, v, 1], y, 1, 2, 1), double(1))
  got <- column_gains(rank_variables(x, y, thresholds = 1, discretizations = 1, seed = 9,
                                     engine = "scalar", threads = 2, p_values = "none"))
  expect_equal(got, want, tolerance = 1e-6)
  # The float arithmetic of the .C entry loses these small differences.
  raw <- zelvora_c(x, y, thresholds = 1L, discretizations = 1L, seed = 9L, pseudo_count = 1)[[17]]
  expect_gt(max(abs(raw - want) / want), 1e-3)
})

test_that("pseudo-counts beyond what double counts can carry are refused", {
  d <- xor_data(n = 60, p = 3)
  expect_error(rank_variables(d$x, d$y, pseudo_count = 1e20), "'pseudo_count' is too large: 1e\\+20 is more than its limit of 9.007199e\\+15")
  big <- rank_variables(d$x, d$y, pseudo_count = 1e9, seed = 1, threads = 1)$gain
  expect_true(all(is.finite(big) & big >= 0))
})

test_that("the report threshold is compared with the exact gains as given", {
  d <- xor_data(n = 90, p = 4)
  run <- function(threshold, engine) {
    gain_tuples(d$x, d$y, tuple_size = 2, threshold = threshold, discretizations = 8, seed = 3,
                engine = engine, threads = 2)
  }
  as_float <- function(v) readBin(writeBin(v, raw(), size = 4), "double", size = 4, n = length(v))
  for (engine in c("scalar", "bits")) {
    all <- run(-1e9, engine)
    # A gain whose threshold just below it would round above it in float.
    below <- all$gain - 1e-10
    i <- which(as_float(below) > all$gain)[1]
    expect_false(is.na(i))
    reported <- run(below[i], engine)
    expect_true(any(reported$gain == all$gain[i]), label = engine)
    expect_false(any(run(all$gain[i], engine)$gain == all$gain[i]), label = engine)
  }
})
