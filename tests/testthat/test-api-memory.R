# The memory estimate against the peak that the library's allocation counter
# measures, on shapes where different buffers dominate.

test_that("the memory estimate follows the measured peak of every engine", {
  set.seed(5)
  shapes <- data.frame(
    what = c("1D classes", "2D lanes of 8", "2D lanes of 4", "3D pair table",
             "3D rows per thread", "2D masks", "many thresholds", "large counters",
             "tuple report", "discretization", "3 classes, 2D masks", "3 classes, 3D masks",
             "3 classes, counters", "3 classes, lanes", "own class counts, 3D masks",
             "own class counts, counters", "3D pairs of focus variables",
             "3D binary measurements", "3D 0/1/2 measurements"),
    call = c(rep("rank_variables", 8), "gain_tuples", "discretize", rep("rank_variables", 9)),
    engine = c("scalar", "avx2", "avx", "bits", "bits", "bits", "scalar", "scalar",
               "scalar", "scalar", "bits", "bits", "scalar", "avx2", "bits", "scalar", "bits",
               "bits", "bits"),
    objects = c(2000, 1000, 1000, 500, 500, 3000, 100, 200, 300, 1000, 1000, 500, 500, 500,
                20000, 500, 500, 500, 500),
    variables = c(20, 10, 10, 30, 10, 40, 2, 6, 40, 10, 20, 30, 10, 10, 12, 10, 60, 40, 30),
    tuple_size = c(1, 2, 2, 3, 3, 2, 1, 2, 2, 0, 2, 3, 2, 2, 3, 2, 3, 3, 3),
    thresholds = c(1, 3, 3, 2, 2, 1, 2e5, 40, 1, 4, 1, 2, 3, 3, 3, 3, 2, 1, 1),
    discretizations = c(32, 16, 16, 8, 8, 16, 32, 8, 8, 16, 16, 8, 16, 16, 8, 16, 16, 32, 32),
    classes = c(rep(2, 10), 3, 3, 3, 3, 2, 3, 2, 2, 2),
    # Thresholds 1 to `thresholds` over the variables, one per variable.
    own = c(rep(FALSE, 14), TRUE, TRUE, rep(FALSE, 3)),
    # The first `focus` variables are focus variables: too few triples for
    # the table of all pairs, enough to keep the pairs of the focus variables.
    focus = c(rep(0, 16), 3, 0, 0),
    # Distinct values of each variable (0: continuous).
    values = c(rep(0, 17), 2, 3),
    stringsAsFactors = FALSE)
  supported <- zelvora:::processor_support()
  for (i in seq_len(nrow(shapes))) {
    s <- shapes[i, ]
    if (!supported[[s$engine]]) next
    x <- matrix(if (s$values == 0) runif(s$objects * s$variables) else
                  sample.int(s$values, s$objects * s$variables, replace = TRUE) - 1,
                s$objects, s$variables)
    y <- as.integer(if (s$values == 0) floor(x[, 1] * s$classes) else x[, 1] %% s$classes)
    thresholds <- if (s$own) rep_len(seq_len(s$thresholds), s$variables) else s$thresholds
    args <- list(x, y, tuple_size = s$tuple_size, thresholds = thresholds,
                 discretizations = s$discretizations, engine = s$engine, threads = 2,
                 seed = 1)
    if (s$call == "rank_variables") args$p_values <- "none"
    if (s$focus > 0) args$focus <- seq_len(s$focus)
    if (s$call == "discretize") args <- args[c(1, 4, 5, 8)]
    if (s$call == "discretize") args$threads <- 2
    before <- zelvora:::memory_counter(reset = TRUE)[["current"]]
    invisible(do.call(s$call, args))
    after <- zelvora:::memory_counter()
    peak <- after[["peak"]] - before
    # The core's own buffers; R allocates the result.
    # A build without OpenMP runs on one thread, whatever is asked.
    threads <- if (zelvora:::thread_counts()[["parallel"]]) 2 else 1
    estimate <- zelvora:::check_memory(s$objects, s$variables, s$discretizations,
                                       s$thresholds, s$tuple_size, threads, engine = s$engine,
                                       decision_classes = s$classes,
                                       unordered = s$own,
                                       classes = if (s$own) thresholds + 1L,
                                       walk_tuples = if (s$focus == 0) -1 else
                                         zelvora:::walk_total(s$variables, s$tuple_size,
                                                              seq_len(s$focus)),
                                       focus_variables = s$focus,
                                       few_values = zelvora:::few_values(x))
    core <- sum(estimate[c("classes", "cutting", "search")])
    expect_equal(after[["current"]], before, label = paste(s$what, "releases every buffer"))
    expect_gte(core / peak, 0.75, label = paste(s$what, ": estimate / peak"))
    expect_lte(core / peak, 2, label = paste(s$what, ": estimate / peak"))
  }
})

test_that("a search refused for its memory names the cutting threads' share", {
  # Every discretizing thread keeps all discretizations' thresholds of its
  # variable: 2e6 thresholds in 32 discretizations peaked at 2.2 GB on two
  # threads (the counter, in a run too long for a test), half of it per thread.
  one <- zelvora:::check_memory(100, 2, 32, 2e6, 1, 1)
  two <- zelvora:::check_memory(100, 2, 32, 2e6, 1, 2)
  expect_gt(sum(two), 2.2e9)
  expect_lt(sum(two), 4.4e9)
  expect_equal(two[["cutting"]] / one[["cutting"]], 2, tolerance = 0.01)
  expect_error(zelvora:::check_memory(100, 2, 32, 2e6, 1, 2, available = 1e9),
               "would take 2[.0-9]* GB of memory .* 2[.0-9]* GB for cutting them on 2 threads")
})
