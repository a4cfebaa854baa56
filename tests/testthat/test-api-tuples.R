# The tuple report read as R objects equals what the .C entry prints, up to
# the float rounding of the entry's gains.

test_that("gain_tuples gives the lines that the .C entry prints", {
  d <- xor_data(n = 90, p = 5)
  cases <- list(
    list(tuple_size = 2, threshold = 0.5, focus = NULL, reduction = "max"),
    list(tuple_size = 2, threshold = -1, focus = c(2, 4), reduction = "mean"),
    list(tuple_size = 3, threshold = 0, focus = 5, reduction = "max"),
    list(tuple_size = 1, threshold = 0.01, focus = NULL, reduction = "mean")
  )
  for (case in cases) {
    label <- paste(names(case), sapply(case, paste, collapse = "+"), collapse = " ")
    api <- gain_tuples(d$x, d$y, tuple_size = case$tuple_size, threshold = case$threshold,
                       thresholds = 2, discretizations = 7, seed = 21, spread = 0.3,
                       pseudo_count = 0.5, reduction = case$reduction, focus = case$focus,
                       engine = "scalar")
    printed <- capture.output(invisible(zelvora_c(
      d$x, d$y, output_type = 1L, tuple_size = case$tuple_size, thresholds = 2L,
      discretizations = 7L, seed = 21L, spread = 0.3, pseudo_count = 0.5,
      reduction = if (case$reduction == "max") 0L else 1L,
      gain_threshold = case$threshold, focus = as.integer(case$focus) - 1L)))
    expect_gt(length(printed), 0)
    raw <- parse_report(printed)
    expect_identical(api$index, raw$index, label = label)
    expect_equal(api$gain, raw$gain, tolerance = 1e-5, label = label)
    expect_identical(unname(attr(api, "members")), unname(raw$members), label = label)
  }
})

test_that("rank_variables gives the maxima that the .C entry writes", {
  d <- xor_data(n = 90, p = 5)
  for (k in 1:3) {
    api <- rank_variables(d$x, d$y, tuple_size = k, thresholds = 2, discretizations = 5,
                          seed = 8, pseudo_count = 0.25, focus = 3, engine = "scalar")
    raw <- zelvora_c(d$x, d$y, tuple_size = k, thresholds = 2L, discretizations = 5L,
                     seed = 8L, pseudo_count = 0.25, focus = 2L)[[17]]
    # One at a time, only the focus is searched; the others are NA.
    expected <- if (k == 1L) replace(raw, -3, NA) else raw
    expect_equal(column_gains(api), expected, tolerance = 1e-5, label = paste("tuple size", k))
  }
})

test_that("gains are doubles, and a high threshold reports nothing", {
  d <- xor_data(n = 90, p = 5)
  t <- gain_tuples(d$x, d$y, discretizations = 4, seed = 2, engine = "scalar")
  expect_true(nrow(t) > 0)
  as_float <- function(v) readBin(writeBin(v, raw(), size = 4), "double", size = 4, n = length(v))
  expect_false(identical(t$gain, as_float(t$gain)))
  expect_false(all(t$gain == round(t$gain, 6)))
  none <- gain_tuples(d$x, d$y, threshold = 1e9, seed = 2)
  expect_identical(nrow(none), 0L)
  expect_identical(dim(attr(none, "members")), c(0L, 2L))
  expect_output(print(none), ": 0 passed")
})

test_that("max_rows keeps the rows of largest gain inside the search, in shards too", {
  d <- xor_data(n = 90, p = 9)
  engines <- c("scalar", "bits", if (zelvora:::processor_support()[["avx2"]]) "avx2")
  rows <- function(t) {
    attributes(t) <- attributes(t)[c("names", "row.names", "class")]
    t
  }
  for (engine in engines) {
    run <- function(...) {
      suppressMessages(gain_tuples(d$x, d$y, tuple_size = 3, threshold = -1, seed = 4,
                                   discretizations = 8, engine = engine, threads = 2, ...))
    }
    all <- run(max_rows = Inf)
    # Ranked by gain, ties in the order of the search, then back in that order.
    want <- all[sort(utils::head(order(-all$gain, seq_len(nrow(all))), 12)), ]
    rownames(want) <- NULL
    kept <- run(max_rows = 12)
    expect_identical(rows(kept), rows(want), label = engine)
    expect_identical(attr(kept, "parameters")$passed, nrow(all), label = engine)
    if (requireNamespace("future", quietly = TRUE)) {
      old <- future::plan(future::sequential)
      sharded <- run(max_rows = 12, shards = 3)
      future::plan(old)
      expect_identical(rows(sharded), rows(kept), label = paste(engine, "in shards"))
      expect_identical(attr(sharded, "parameters")$passed, nrow(all), label = engine)
    }
  }
})
