# Runs implementation `impl`, skipping when this processor lacks its instructions.
vector_run <- function(impl, ...) {
  tryCatch(zelvora_c(implementation = impl, ...), error = function(e) {
    if (grepl("needs a processor", conditionMessage(e))) {
      skip(conditionMessage(e))
    }
    stop(e)
  })
}

test_that("implementations 1 and 2 give the scalar gains on random data", {
  set.seed(3)
  x <- matrix(runif(300 * 7), 300, 7)
  y <- as.integer((x[, 2] > 0.5) != (x[, 5] > 0.3))
  flipped <- sample(300, 60)  # noise: these decisions are flipped
  y[flipped] <- 1L - y[flipped]
  for (impl in 1:2) {
    for (reduction in 0:1) {
      for (tuple_size in 1:3) {
        args <- list(data = x, decision = y, tuple_size = tuple_size, thresholds = 2L,
                     discretizations = 16L, pseudo_count = 0.5, reduction = reduction)
        scalar <- do.call(zelvora_c, c(args, implementation = 0L))[[17]]
        lanes <- do.call(vector_run, c(args, impl = impl))[[17]]
        expect_equal(lanes, scalar, tolerance = 1e-4,
                     info = sprintf("implementation %d, reduction %d, tuple size %d",
                                    impl, reduction, tuple_size))
      }
    }
  }
})

test_that("implementations 1 and 2 report the scalar tuples", {
  d <- xor_data(n = 200, p = 5)
  for (impl in 1:2) {
    scalar <- capture.output(invisible(zelvora_c(
      d$x, d$y, output_type = 1L, tuple_size = 2L, discretizations = 8L,
      gain_threshold = 2.3)))
    lanes <- capture.output(invisible(vector_run(
      impl, d$x, d$y, output_type = 1L, tuple_size = 2L, discretizations = 8L,
      gain_threshold = 2.3)))
    expect_gt(length(scalar), 0)
    expect_identical(sub(":.*:", ":", lanes), sub(":.*:", ":", scalar))
    expect_equal(as.numeric(sub("^[0-9]+:([^:]+):.*$", "\\1", lanes)),
                 as.numeric(sub("^[0-9]+:([^:]+):.*$", "\\1", scalar)), tolerance = 1e-4)
  }
})
