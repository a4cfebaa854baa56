# The classes that discretize() returns are the ones the search counts.

test_that("discretize returns objects x variables x discretizations with names kept", {
  d <- xor_data(n = 30, p = 4)
  df <- as.data.frame(d$x)
  names(df) <- c("w", "x", "y", "z")
  row.names(df) <- paste0("o", 1:30)
  classes <- discretize(df, thresholds = 3, discretizations = 5, seed = 2)
  expect_identical(dim(classes), c(30L, 4L, 5L))
  expect_type(classes, "integer")
  expect_identical(dimnames(classes)[1:2], list(paste0("o", 1:30), c("w", "x", "y", "z")))
  expect_true(all(classes >= 0 & classes <= 3))
  # Each discretization of a variable cuts its sorted values into runs.
  for (v in 1:4) for (k in 1:5) {
    expect_false(is.unsorted(classes[order(df[[v]]), v, k]))
  }
  unnamed <- discretize(d$x, seed = 2)
  expect_identical(dimnames(unnamed), list(NULL, paste0("V", 1:4), NULL))
})

test_that("the gains computed from discretize's classes are the search's gains", {
  d <- xor_data(n = 120, p = 4)
  seed <- 17
  for (k in 1:2) {
    classes <- discretize(d$x, thresholds = 2, discretizations = 3, seed = seed)
    ranking <- rank_variables(d$x, d$y, tuple_size = k, thresholds = 2, discretizations = 3,
                              seed = seed, pseudo_count = 0.5, engine = "scalar")
    tuples <- utils::combn(4, k)
    expected <- rep(0, 4)
    for (t in seq_len(ncol(tuples))) {
      for (m in seq_len(k)) {
        gains <- vapply(1:3, function(disc) {
          reference_member_gain(classes[, tuples[, t], disc], d$y, m, 3, 0.5)
        }, double(1))
        v <- tuples[m, t]
        expected[v] <- max(expected[v], max(gains))
      }
    }
    expect_equal(column_gains(ranking), expected, tolerance = 1e-5, label = paste("tuple size", k))
  }
})

test_that("a variable's classes depend on its column, not on the other columns", {
  d <- xor_data(n = 40, p = 3)
  all3 <- discretize(d$x, thresholds = 2, discretizations = 4, seed = 3)
  first2 <- discretize(d$x[, 1:2], thresholds = 2, discretizations = 2, seed = 3)
  expect_identical(as.vector(all3[, 1:2, 1:2]), as.vector(first2))
})

test_that("classes are the same whether few or many discretizations are asked for", {
  # One discretization finds its few order statistics by selection, 64 of
  # them with 3 thresholds sort the values; both must cut alike, runs of
  # ties (split at the nearer end) and a column with one long run included.
  set.seed(8)
  n <- 200
  x <- cbind(smooth = runif(n), ties = round(runif(n) * 5), heavy = c(rep(1, 150), runif(50)),
             steps = rep(1:4, each = 50))
  for (thresholds in c(1, 3)) {
    few <- discretize(x, thresholds = thresholds, discretizations = 1, seed = 21)
    many <- discretize(x, thresholds = thresholds, discretizations = 64, seed = 21)
    expect_identical(few[, , 1], many[, , 1], label = paste(thresholds, "thresholds"))
  }
})
