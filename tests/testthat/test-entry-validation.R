test_that("arguments outside the data model give an R error and leave result as passed", {
  d <- xor_data(n = 12, p = 3)
  cases <- list(
    list(args = list(data = d$x[0, , drop = FALSE]), msg = "'objects' must be at least 1, not 0"),
    list(args = list(data = d$x[, 0, drop = FALSE]), msg = "'variables' must be at least 1"),
    list(args = list(discretizations = 0L), msg = "'discretizationCount' must be at least 1"),
    list(args = list(thresholds = -1L), msg = "'thresholdCount' must be 0 or more, not -1"),
    list(args = list(tuple_size = 4L), msg = "'tupleSize' must lie in 0 to the number of variables \\(3\\), not 4"),
    list(args = list(tuple_size = -1L), msg = "'tupleSize' must lie in 0"),
    list(args = list(thresholds = 60000L, tuple_size = 2L),
         msg = "counters of tuple size 2 with 60000 thresholds do not fit"),
    # The boundary of a counter that int positions address: 2 x 32768^2 = 2^31.
    list(args = list(thresholds = 32767L, tuple_size = 2L), msg = "do not fit"),
    list(args = list(thresholds = 11585L, tuple_size = 2L, implementation = 2L,
                     discretizations = 8L),
         msg = "x 8 lanes must stay below 2\\^31"),
    list(args = list(spread = NaN, naok = TRUE), msg = "'spread' must be a finite number"),
    list(args = list(spread = -0.5), msg = "'spread' must be a finite number of 0 or more"),
    list(args = list(spread = 1e300), msg = "stay within the float range, not 1e\\+300"),
    list(args = list(pseudo_count = 1e39), msg = "'pseudoCount' 1e\\+39 is too large"),
    list(args = list(pseudo_count = 1e20), msg = "at most 16777216 \\(2\\^24 in float"),
    list(args = list(gain_threshold = NaN, naok = TRUE), msg = "'gainThreshold' must be a number"),
    list(args = list(decision = d$y + 1L), msg = "coded 1 and 2"),
    list(args = list(decision = replace(d$y, 3, NA), naok = TRUE), msg = "the decision of object 2 is missing \\(NA\\)"),
    list(args = list(focus = c(0L, 3L)), msg = "focus variable 1 is 3, outside the variables 0 to 2"),
    list(args = list(focus = c(2L, 1L)), msg = "strictly ascending"),
    list(args = list(focus = integer(0), focus_count = -1L), msg = "'focusVarsCount' must be 0 or more"),
    list(args = list(pseudo_count = -1), msg = "'pseudoCount' must be a finite number"),
    list(args = list(pseudo_count = NaN, naok = TRUE), msg = "'pseudoCount' must be a finite number"),
    list(args = list(reduction = 2L), msg = "'gainReduction' must be 0 \\(maximum\\) or 1 \\(mean\\), not 2")
  )
  for (case in cases) {
    args <- modifyList(list(data = d$x, decision = d$y, output_type = 1L,
                            gain_threshold = -1), case$args)
    args$result <- rep(5, max(ncol(args$data), 1))
    printed <- capture.output(
      expect_error(do.call(zelvora_c, args), case$msg, label = case$msg))
    expect_identical(printed, character(0))
  }
  # Nothing is left behind: a valid call right after works.
  expect_true(all(zelvora_c(d$x, d$y)[[17]] >= 0))
})

test_that("the raw entry writes the maxima into result and leaves it as passed for tuples", {
  # .C hands back a copy of its arguments, so the returned `result` is where
  # the entry's writes show; a failed call's buffer is checked in the C++ tests.
  d <- xor_data(n = 200, p = 3)
  passed <- c(-7, -7, -7)
  maxima <- zelvora_c(d$x, d$y, tuple_size = 2L, result = passed)[[17]]
  expect_true(all(maxima >= 0))
  expect_gt(min(maxima[1:2]), 10 * maxima[3])  # the pair that decides
  capture.output(tuples <- zelvora_c(d$x, d$y, output_type = 1L, tuple_size = 2L,
                                     gain_threshold = -1, result = passed)[[17]])
  expect_identical(tuples, passed)
})

test_that("with NAOK, NaN and infinite values are classified, not rejected", {
  d <- xor_data(n = 40, p = 3)
  x <- d$x
  x[1:3, 1] <- NaN
  x[4, 2] <- Inf
  gains <- zelvora_c(x, d$y, discretizations = 3L, naok = TRUE)[[17]]
  expect_true(all(is.finite(gains)))
})

test_that("arguments of the wrong type are refused before the library reads them", {
  d <- xor_data(n = 12, p = 3)
  args <- list(0L, 0L, 12L, 3L, 1L, 1L, 4L, 1L, 0.5, 0, 0L, 0, integer(0), 0L,
               as.double(d$x), d$y, c(1, 2, 3))
  # A double where an int is read, an int where a double is read.
  for (position in c(1, 15)) {
    wrong <- args
    wrong[[position]] <- if (is.integer(wrong[[position]])) as.double(wrong[[position]])
                         else as.integer(wrong[[position]])
    expect_error(do.call(.C, c("Zelvora", wrong, PACKAGE = "zelvora")),
                 sprintf("type for argument %d", position), label = position)
  }
  expect_identical(do.call(.C, c("Zelvora", args, PACKAGE = "zelvora"))[[17]] >= 0,
                   rep(TRUE, 3))
})
