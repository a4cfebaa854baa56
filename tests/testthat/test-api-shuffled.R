# Searches with shuffled decisions one variable at a time: counted together
# (as one decision of their joint classes, or against masks built once), they
# give exactly the gains and p-values of one search per shuffle. And missing values found by the search's own pass.

shuffle_data <- function(n = 150, classes = 2) {
  set.seed(4)
  x <- data.frame(a = runif(n), b = round(runif(n) * 3), c = rnorm(n),
                  f = factor(sample(letters[1:5], n, TRUE)), k = rep(1, n))
  y <- (x$a + runif(n) > 1) + if (classes > 2) (x$c > 0.5) else 0
  list(x = x, y = y)
}

# A drawer of shuffled decisions that starts again from `seed` each time it
# is made, so that every way of searching sees the same shuffles.
shuffle_draws <- function(prepared, seed) {
  function() {
    set.seed(seed)
    function() prepared$decision[sample.int(length(prepared$decision))]
  }
}

test_that("shuffled decisions counted together give the gains of one search each", {
  cases <- list(list(classes = 2, D = 1, thresholds = 1, focus = NULL),
                list(classes = 3, D = 3, thresholds = 2, focus = NULL),
                list(classes = 2, D = 5, thresholds = 1, focus = c("a", "f")),
                # Each variable's own class count, and missing values as a class.
                list(classes = 3, D = 3, thresholds = c(1, c = 3, f = 4), focus = NULL,
                     na_action = "level"),
                list(classes = 2, D = 32, thresholds = 1, focus = NULL))
  for (case in cases) {
    d <- shuffle_data(classes = case$classes)
    if (identical(case$na_action, "level")) d$x$c[3:9] <- d$x$f[5:8] <- NA
    prepared <- zelvora:::prepare_search(d$x, d$y, 1, case$thresholds, case$D, 3, 0.5, 1,
                                         "max", case$focus, "bits", 1,
                                         na_action = if (is.null(case$na_action)) "fail"
                                                     else case$na_action)
    draws <- shuffle_draws(prepared, 11)
    draw <- draws()
    one_each <- vapply(1:7, function(b) zelvora:::search_again(prepared, draw()),
                       numeric(ncol(d$x)))
    # Few shuffles are counted as one decision of their joint classes, many
    # against masks built once.
    for (count in c(1L, 4L, 7L)) {
      for (threads in c(1L, 3L)) {
        prepared$threads <- threads
        expect_identical(zelvora:::shuffled_searches(prepared, count, draws()),
                         one_each[, seq_len(count), drop = FALSE],
                         info = paste(case$classes, "classes, D", case$D, ",", count,
                                      "shuffles, threads", threads))
      }
    }
  }
})

test_that("shuffled decisions searched on masks built once give the gains of one search each", {
  d <- shuffle_data()
  d$x$g <- rbinom(nrow(d$x), 2, 0.3)
  cases <- list(list(k = 1, classes = 2, D = 3, focus = NULL),
                list(k = 2, classes = 2, D = 3, focus = NULL),
                list(k = 2, classes = 3, D = 2, focus = c("a", "g")),
                list(k = 3, classes = 2, D = 2, focus = NULL),
                list(k = 3, classes = 2, D = 2, focus = "f"))
  for (case in cases) {
    d <- shuffle_data(classes = case$classes)
    d$x$g <- rbinom(nrow(d$x), 2, 0.3)
    prepared <- zelvora:::prepare_search(d$x, d$y, case$k, 1, case$D, 3, 0.5, 1, "max",
                                         case$focus, "bits", 1)
    draws <- shuffle_draws(prepared, 12)
    draw <- draws()
    one_each <- vapply(1:5, function(b) zelvora:::search_again(prepared, draw()),
                       numeric(ncol(d$x)))
    masks <- zelvora:::shuffle_masks(prepared)
    for (threads in c(1L, 3L)) {
      prepared$threads <- threads
      info <- paste("tuple size", case$k, ",", case$classes, "classes, focus",
                    paste(case$focus, collapse = " "), ", threads", threads)
      expect_identical(zelvora:::shuffled_searches(prepared, 5L, draws(), masks = masks),
                       one_each, info = info)
      # The masks keep the last decision; the next call replaces it again.
      expect_identical(zelvora:::shuffled_searches(prepared, 2L, draws(), masks = masks),
                       one_each[, 1:2], info = info)
      if (case$k > 1) {
        expect_identical(zelvora:::shuffled_searches(prepared, 5L, draws()), one_each,
                         info = info)
      }
    }
    if (case$k > 1) {
      # The masks tell the variables that every cut leaves in one class, as
      # a search against a decision that singles out one object does.
      constant <- zelvora:::constant_after_cutting(prepared, one_each[, 1], masks = masks)
      expect_identical(constant, zelvora:::constant_after_cutting(prepared, one_each[, 1]),
                       info = paste("tuple size", case$k))
      expect_identical(names(d$x)[constant], "k")
    }
    observed <- zelvora:::observed_with_masks(prepared)
    expect_identical(observed$gains, zelvora:::search_again(prepared, prepared$decision))
    # Tied columns form small groups searched again, which the masks serve.
    expect_false(is.null(observed$masks))
  }
  # One at a time without ties, the few shuffled searches need no masks.
  continuous <- zelvora:::prepare_search(d$x[c("a", "c")], d$y, 1, 1, 3, 3, 0.5, 1, "max",
                                         NULL, "bits", 1)
  continuous$long_run <- list(shards = 1L, progress = FALSE)
  expect_null(zelvora:::observed_with_masks(continuous)$masks)
  expect_error(.Call(zelvora:::zelvora_masked_shuffled_gains, masks, 0L, 1L,
                     matrix(prepared$decision)), "ascending column numbers")
  expect_error(.Call(zelvora:::zelvora_masked_shuffled_gains, masks, integer(0), 1L,
                     matrix(rev(sort(prepared$decision))[-1])), "one row per object")
  expect_error(.Call(zelvora:::zelvora_masked_shuffled_gains, masks, integer(0), 1L,
                     matrix(pmin(prepared$decision + 1L, 1L))), "as many objects")
})

test_that("p-values are the same however the shuffled searches are grouped into calls", {
  d <- shuffle_data(n = 120)
  set.seed(2)
  # Rounded, binary and genotype-like columns form small groups, searched
  # again in rounds; the informative binary one until its group (with a
  # reordered copy of it, which stops earlier) is full. With 500 variables,
  # two full searches.
  informative <- ifelse(runif(120) < 0.8, d$y, 1 - d$y)
  x <- cbind(d$x[1:4], matrix(runif(120 * 500), 120),
             matrix(rbinom(120 * 6, 2, rep(c(0.1, 0.2, 0.3), each = 240)), 120),
             informative = informative, copy = informative[order(d$x$c)])
  # In pairs, 40 variables: many full searches fill the continuous group,
  # and the tied columns are searched again in rounds.
  pairs <- x[c(1:44, 505:512)]
  rank <- function(what) {
    if (what == "pairs") {
      return(rank_variables(pairs, d$y, tuple_size = 2, seed = 5, discretizations = 2,
                            threads = 2))
    }
    # Continuous columns alone: the observed gains counted beside the
    # shuffled decisions.
    if (what == "continuous") {
      return(rank_variables(x[5:504], d$y, seed = 5, discretizations = 3, threads = 2))
    }
    rank_variables(x, d$y, seed = 5, discretizations = 3, p_adjust = what, threads = 2)
  }
  reference <- list(holm = rank("holm"), westfall_young = rank("westfall_young"),
                    pairs = rank("pairs"), continuous = rank("continuous"))
  expect_gt(attr(reference$pairs, "p_values")$rounds, 10)
  expect_identical(attr(reference$holm, "parameters")$engine, "bits")
  details <- attr(reference$holm, "p_values")
  expect_gt(details$rounds, 10)
  expect_true(any(details$groups$variables == 2L))
  bits_alone <- function(prepared, ...) {
    prepared$parameters$tuple_size == 1L && identical(prepared$parameters$engine, "bits")
  }
  variants <- list(one_by_one = list(shuffles_together = function(prepared, ...) FALSE),
                   observed_apart = list(observed_with_shuffles = function(...) FALSE),
                   # The runs of ties found apart from the shuffled searches, or
                   # with them even where columns are tied.
                   runs_apart = list(runs_with_shuffles = function(...) FALSE),
                   runs_with_shuffles = list(ties_unlikely = function(...) TRUE),
                   always_together = list(shuffles_together = bits_alone),
                   # One round a call, as each search restricted to the short groups.
                   round_by_round = list(ahead_gain_entries = 1, min_rounds_ahead = 1L),
                   # In pairs, all rounds left in one call.
                   all_ahead = list(min_rounds_ahead = 1000L),
                   # Small groups counted as the large ones are.
                   small_groups_sorted = list(small_group = 1L))
  for (name in names(variants)) {
    originals <- lapply(names(variants[[name]]), get, envir = asNamespace("zelvora"))
    names(originals) <- names(variants[[name]])
    for (n in names(originals)) assignInNamespace(n, variants[[name]][[n]], "zelvora")
    results <- lapply(names(reference), rank)
    for (n in names(originals)) assignInNamespace(n, originals[[n]], "zelvora")
    for (i in seq_along(reference)) {
      expect_identical(as.data.frame(results[[i]]), as.data.frame(reference[[i]]),
                       info = paste(name, names(reference)[i]))
      expect_identical(attr(results[[i]], "p_values"), attr(reference[[i]], "p_values"),
                       info = paste(name, names(reference)[i]))
    }
  }
})

test_that("tied columns and their runs are found as anyDuplicated and rle(sort()) find them", {
  tiny <- 4.9e-324
  columns <- list(distinct = c(3, 1, 2, 5), zeros = c(0, -0, 1, 2), repeated = c(1, 7, 2, 7),
                  one_missing = c(NA, 1, 2, 3), two_missing = c(NA, 1, NA, 3),
                  missing_and_nan = c(NA, NaN, 1, 2), two_nan = c(NaN, 1, NaN, 2),
                  smallest = c(tiny, NA, NaN, 0), smallest_twice = c(tiny, 2, tiny, 0),
                  infinite = c(Inf, -Inf, Inf, 1), all_missing = c(NA, NA, NA, NA),
                  rounds_to_whole = c(-3, tiny, -3, 2), genotypes = c(2, 0, NA, 0))
  # Longer columns, where probes wrap around the table.
  set.seed(3)
  long <- list(distinct = runif(5000), last_repeats = c(runif(4999), 0.5),
               counts = rpois(5000, 3) + 0)
  long$last_repeats[5000] <- long$last_repeats[17]
  # Columns whose table is left as sparse as possible, each holding the
  # values of the one before it: a value left in the table by an earlier
  # column (one stopped at its repeat too) must not count as a repeat.
  medium <- list(distinct = runif(2000))
  medium$stopped <- c(medium$distinct[1:10], medium$distinct[1:1990])
  medium$same_values <- rev(medium$distinct)
  medium$again <- medium$distinct
  # The runs found by the first shuffled searches as they cut the values: a
  # few shuffles counted as one decision of their joint classes, many
  # against masks; the gains those without the runs.
  shuffled <- function(x, count, threads, runs) {
    y <- rep(0:1, length.out = nrow(x))
    .Call(zelvora:::zelvora_shuffled_gains, x, y, integer(0),
          as.integer(zelvora:::engine_index("bits")), 1L, 1L, 2L, 1, 1, 1, 1L, threads,
          matrix(rep(y, count), nrow(x)), runs)
  }
  for (table in list(columns, long, medium)) {
    expected <- lapply(table, function(values) {
      if (anyDuplicated(values)) rle(sort(values))$lengths
    })
    x <- do.call(cbind, table)
    for (threads in c(1L, 3L)) {
      expect_identical(setNames(.Call(zelvora:::zelvora_tie_runs, x, threads), names(table)),
                       expected)
      for (count in c(2L, 30L)) {
        found <- shuffled(x, count, threads, TRUE)
        info <- paste(count, "shuffles, threads", threads)
        expect_identical(setNames(found[[2L]], names(table)), expected, info = info)
        expect_identical(found[[1L]], shuffled(x, count, threads, FALSE), info = info)
      }
    }
  }
  expect_error(shuffled(x, 2L, 1L, NA), "'tieRuns' must be TRUE or FALSE")
})

test_that("missing values found by the search are refused as the data check refuses them", {
  set.seed(6)
  x <- matrix(runif(200 * 4), 200, dimnames = list(NULL, c("p", "q", "r", "s")))
  x[c(5, 9), 3] <- NA
  x[7, 1] <- NaN
  y <- rbinom(200, 1, 0.5)
  expected <- tryCatch(zelvora:::prepare_data(x, y), error = conditionMessage)
  expect_match(expected, "2 columns: 'p' \\(1\\), 'r' \\(2\\).*3 objects")
  calls <- list(list(tuple_size = 1), list(tuple_size = 2), list(tuple_size = 1, engine = "scalar"),
                list(tuple_size = 1, shards = 2), list(tuple_size = 1, p_values = "grouped"))
  for (call in calls) {
    args <- c(list(x, y, seed = 1, p_values = "none", progress = FALSE), call)
    args <- args[!duplicated(names(args), fromLast = TRUE) | names(args) == ""]
    got <- tryCatch(do.call(rank_variables, args), error = conditionMessage)
    expect_identical(got, expected, info = paste(names(call), call, collapse = ", "))
  }
  complete <- stats::complete.cases(x)
  expect_identical(rank_variables(x, y, seed = 1, na_action = "omit", p_values = "none")$gain,
                   rank_variables(x[complete, ], y[complete], seed = 1, p_values = "none")$gain)
})
