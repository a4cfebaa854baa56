# p-values, their adjustment and the selection of relevant variables.

noise_data <- function(objects, variables, seed) {
  set.seed(seed)
  list(x = matrix(runif(objects * variables), objects, variables,
                  dimnames = list(NULL, sprintf("n%03d", seq_len(variables)))),
       y = rbinom(objects, 1, 0.5))
}

# An exclusive-or pair and two variables that matter alone, among noise.
planted_data <- function(objects, noise, seed) {
  set.seed(seed)
  x <- matrix(runif(objects * (noise + 4)), objects, noise + 4,
              dimnames = list(NULL, c("xor_a", "xor_b", "alone_a", "alone_b",
                                      sprintf("n%03d", seq_len(noise)))))
  y <- (x[, "xor_a"] > 0.5) != (x[, "xor_b"] > 0.5)
  flipped <- sample.int(objects, round(0.05 * objects))
  y[flipped] <- !y[flipped]
  x[, "alone_a"] <- x[, "alone_a"] + 0.5 * y
  x[, "alone_b"] <- x[, "alone_b"] + 0.4 * y
  list(x = x, y = y, planted = c("xor_a", "xor_b", "alone_a", "alone_b"))
}

test_that("fitted p-values on noise are close to uniform, one at a time and in pairs", {
  for (k in 1:2) {
    p <- sapply(1:30, function(s) {
      d <- noise_data(200, 100, seed = 1000 + s)
      rank_variables(d$x, d$y, tuple_size = k, seed = s, threads = 2, p_values = "fit")$p_value
    })
    any_holm <- apply(p, 2, function(column) any(p.adjust(column, "holm") < 0.05))
    info <- paste0("tuple size ", k, ": share below 0.05 ", mean(p < 0.05),
                   ", data sets with a Holm discovery ", sum(any_holm))
    expect_gte(mean(p < 0.05), 0.02)
    expect_lte(mean(p < 0.05), 0.08)
    expect_lte(sum(any_holm), 2, label = info)
  }
})

test_that("planted variables are found in pairs and noise is rarely selected", {
  runs <- lapply(1:20, function(s) {
    d <- planted_data(500, 100, seed = 2000 + s)
    sel <- relevant_variables(d$x, d$y, tuple_size = 2, seed = s, threads = 2)
    c(planted = all(d$planted %in% selected_names(sel)),
      noise = sum(!selected_names(sel) %in% d$planted))
  })
  runs <- do.call(rbind, runs)
  expect_gte(mean(runs[, "planted"]), 0.9)
  expect_lte(sum(runs[, "noise"]) / (20 * 100), 0.05)
})

test_that("the fitted law agrees with permutations of the decision", {
  for (s in 1:3) {
    d <- noise_data(200, 100, seed = 3000 + s)
    # A weak signal, so that the top p-values lie where 100 permutations
    # resolve them.
    d$x[, 1] <- d$x[, 1] + 0.12 * d$y
    d$x[, 2] <- d$x[, 2] + 0.08 * d$y
    for (k in 1:2) {
      fit <- rank_variables(d$x, d$y, tuple_size = k, seed = s, threads = 2, p_values = "fit")
      set.seed(s)
      perm <- rank_variables(d$x, d$y, tuple_size = k, seed = s, threads = 2,
                             p_values = "permutation", permutations = 100)
      expect_identical(perm$gain, fit$gain)
      top <- order(fit$p_value)[1:5]
      ratio <- log10(fit$p_value[top]) - log10(perm$p_value[top])
      expect_true(all(abs(ratio) < 1),
                  label = paste0("data set ", s, ", tuple size ", k, ": fit ",
                                 paste(signif(fit$p_value[top], 2), collapse = " "),
                                 "; permutation ",
                                 paste(signif(perm$p_value[top], 2), collapse = " ")))
    }
  }
})

test_that("the bundled pair and the marginal variables are selected in pairs and triples", {
  expected <- c("x03", "x07", "x11", "x19", "x25")
  for (k in 2:3) {
    found <- vapply(1:10, function(s) {
      sel <- relevant_variables(class ~ ., data = planted_pair, tuple_size = k, seed = s,
                                threads = 2)
      identical(sort(selected_names(sel)), expected)
    }, logical(1))
    expect_gte(mean(found), 0.9)
  }
})

test_that("p-value columns follow the options and keep the ranking", {
  d <- planted_data(300, 40, seed = 7)
  plain <- rank_variables(d$x, d$y, seed = 3, p_values = "none", threads = 2)
  expect_false(any(c("p_value", "adjusted_p") %in% names(plain)))
  bh <- rank_variables(d$x, d$y, seed = 3, threads = 2)
  holm <- rank_variables(d$x, d$y, seed = 3, p_adjust = "holm", threads = 2)
  wy <- rank_variables(d$x, d$y, seed = 3, p_adjust = "westfall_young", threads = 2)
  expect_identical(bh$gain, plain$gain)
  expect_identical(holm$p_value, bh$p_value)
  expect_equal(holm$adjusted_p, p.adjust(holm$p_value, "holm"))
  expect_equal(bh$adjusted_p, p.adjust(bh$p_value, "BH"))
  expect_true(all(bh$p_value >= 0 & bh$p_value <= 1))
  details <- attr(bh, "p_values")
  expect_identical(details$method, "grouped")
  # The false discovery rate is the default, and the selection's.
  expect_identical(details$adjustment, "BH")
  expect_identical(attr(holm, "p_values")$adjustment, "holm")
  expect_identical(attr(wy, "p_values")$adjustment, "westfall_young")
  expect_setequal(selected_names(relevant_variables(d$x, d$y, seed = 3, threads = 2)),
                  bh$variable[bh$adjusted_p < 0.05])
  # The shuffles follow from the seed, and the gains do not depend on the
  # threads: the p-values are the same on one thread, and leave R's random
  # numbers alone.
  set.seed(5)
  before <- runif(1)
  set.seed(5)
  one <- rank_variables(d$x, d$y, seed = 3, threads = 1)
  expect_identical(runif(1), before)
  expect_identical(one$p_value, bh$p_value)
  expect_identical(rank_variables(d$x, d$y, seed = 3, threads = 3,
                                  p_adjust = "westfall_young")$adjusted_p, wy$adjusted_p)
  expect_output(print(bh), "p_value")
})

test_that("permutation p-values are repeatable with set.seed", {
  d <- planted_data(200, 30, seed = 8)
  run <- function() {
    set.seed(42)
    rank_variables(d$x, d$y, seed = 1, p_values = "permutation", permutations = 20,
                   threads = 2)
  }
  a <- run()
  b <- run()
  expect_identical(a$p_value, b$p_value)
  # Pooled over 34 variables and 20 permutations.
  expect_equal(min(a$p_value), 1 / (1 + 20 * 34))
  expect_identical(attr(a, "p_values")$permutations, 20L)
  # A checkpoint keeps the search of the real decision only.
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE))
  set.seed(42)
  kept <- rank_variables(d$x, d$y, seed = 1, p_values = "permutation", permutations = 20,
                         threads = 2, checkpoint = folder, progress = FALSE)
  expect_identical(kept$p_value, a$p_value)
})

test_that("focus variables and the variables outside it get their own null laws", {
  d <- planted_data(300, 60, seed = 9)
  focus <- colnames(d$x)[1:30]
  pairs <- rank_variables(d$x, d$y, tuple_size = 2, focus = focus, seed = 1, threads = 2,
                          p_values = "fit")
  expect_setequal(names(attr(pairs, "p_values")$laws), c("focus", "others"))
  expect_false(anyNA(pairs$p_value))
  single <- rank_variables(d$x, d$y, focus = focus, seed = 1, threads = 2, p_values = "fit")
  outside <- !single$variable %in% focus
  expect_true(all(is.na(single$p_value[outside])))
  expect_false(anyNA(single$p_value[!outside]))
})

test_that("too few variables for the fit give NA p-values, and the selection says why", {
  d <- planted_data(100, 6, seed = 10)
  expect_silent(r <- rank_variables(d$x, d$y, seed = 1, threads = 2, p_values = "fit"))
  expect_true(all(is.na(r$p_value)))
  expect_identical(attr(r, "p_values")$too_few, "all")
  expect_output(print(r), "(NA: the fit needs at least 20 variables; p_values = \"grouped\"",
                fixed = TRUE)
  expect_error(relevant_variables(d$x, d$y, seed = 1, threads = 2, p_values = "fit"),
               "at least 20 variables.*p_values = \"grouped\"")
  set.seed(1)
  expect_silent(sel <- relevant_variables(d$x, d$y, seed = 1, threads = 2,
                                          p_values = "permutation", permutations = 50))
  expect_true(all(c("alone_a", "alone_b") %in% selected_names(sel)))
  # Enough focus variables, too few others.
  d <- planted_data(200, 30, seed = 11)
  expect_warning(sel <- relevant_variables(d$x, d$y, tuple_size = 2, focus = 1:30, seed = 1,
                                           threads = 2, p_values = "fit"),
                 "outside the focus")
  expect_true(all(is.na(sel$p_value[!sel$variable %in% colnames(d$x)[1:30]])))
  # Constant variables get the p-value 1 and do not count towards the fit.
  x <- cbind(planted_data(100, 15, seed = 12)$x, matrix(1, 100, 10))
  y <- rbinom(100, 1, 0.5)
  r <- rank_variables(x, y, seed = 1, threads = 2, p_values = "fit")
  expect_identical(r$p_value[r$index > 19], rep(1, 10))
  expect_true(all(is.na(r$p_value[r$index <= 19])))
  expect_identical(attr(r, "p_values")$too_few, "all")
  r <- rank_variables(matrix(1, 100, 30), y, seed = 1, threads = 2, p_values = "fit")
  expect_identical(r$p_value, rep(1, 30))
})

test_that("a selection names its variables, gives a formula and prints a summary", {
  sel <- relevant_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1,
                            threads = 2, level = 0.05, p_adjust = "BH")
  expect_s3_class(sel, "zelvora_selection")
  expect_s3_class(sel, "zelvora_ranking")
  expect_true(all(sel$adjusted_p < 0.05))
  expect_identical(sel$gain, sort(sel$gain, decreasing = TRUE))
  expect_identical(selected_names(sel), sel$variable)
  f <- formula(sel)
  expect_identical(deparse(f[[2]]), "class")
  expect_setequal(all.vars(f[[3]]), sel$variable)
  fitted <- glm(f, data = planted_pair, family = binomial)
  expect_s3_class(fitted, "glm")
  expect_output(print(sel), paste0(nrow(sel), " of 40 variables relevant at level 0.05"))
  expect_output(print(sel), "Benjamini-Hochberg")
  expect_warning(none <- relevant_variables(as.matrix(planted_pair[-1]), planted_pair$class,
                                            seed = 1, level = 1e-300, threads = 2),
                 "no shuffling of the decision can give a p-value below 1.4e-89")
  expect_identical(nrow(none), 0L)
  expect_output(print(none), "0 of 40")
  expect_identical(deparse(formula(none)), "y ~ 1")
  odd <- data.frame(y = planted_pair$class, `a b` = planted_pair$x03, check.names = FALSE)
  odd <- cbind(odd, planted_pair[-c(1, 4)])
  sel <- relevant_variables(y ~ ., data = odd, seed = 1, threads = 2)
  expect_true("a b" %in% selected_names(sel))
  expect_no_error(model.frame(formula(sel), data = odd))
  # The formula method leaves out objects with missing values when asked to.
  holes <- planted_pair
  holes$x03[1:3] <- NA
  sel <- relevant_variables(class ~ ., data = holes, tuple_size = 2, seed = 1, threads = 2,
                            na.action = na.omit)
  expect_true(all(c("x07", "x19") %in% selected_names(sel)))
  expect_identical(attr(sel, "parameters")$objects, nrow(holes) - 3L)
  expect_output(print(sel), "gain: bits summed over 297 objects + pseudo-count 1", fixed = TRUE)
  expect_output(print(sel), "3 objects with missing values left out")
})

test_that("the averaged statistic is tested against its own shuffled searches, and the ranking keeps its gains", {
  set.seed(21)
  x <- cbind(matrix(runif(120 * 12), 120, 12), constant = 1, zero = 0,
             lone = c(-1, rep(0, 119)))
  y <- rbinom(120, 1, 0.4)
  x[, 1] <- x[, 1] + 0.3 * y
  cases <- expand.grid(tuple_size = 1:2, p_adjust = c("holm", "westfall_young"),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    info <- paste0("tuple size ", cases$tuple_size[i], ", ", cases$p_adjust[i])
    rank <- function(...) {
      r <- rank_variables(x, y, tuple_size = cases$tuple_size[i], seed = 4,
                          p_adjust = cases$p_adjust[i], ...)
      r[order(r$index), ]
    }
    averaged <- rank(threads = 2)
    # Its p-values are those of a search that averages over cuts anywhere
    # in the range, tested as its own gain: the same statistic, the same
    # shuffles.
    own <- rank(reduction = "mean", spread = 1, p_statistic = "gain", threads = 1)
    plain <- rank_variables(x, y, tuple_size = cases$tuple_size[i], seed = 4, p_values = "none",
                            threads = 1)
    plain <- plain[order(plain$index), ]
    constant <- 13:14
    lone <- 15
    expect_identical(averaged$p_value[-constant], own$p_value[-constant], label = info)
    expect_identical(averaged$adjusted_p[-constant], own$adjusted_p[-constant], label = info)
    expect_identical(averaged$gain[-constant], plain$gain[-constant], label = info)
    # What every cut of the ranking leaves in one class gains 0 there and
    # gets the p-value 1; a lone value that the cuts split off is no such
    # variable, even where it gains what a constant column would.
    expect_identical(averaged$gain[constant], c(0, 0), label = info)
    expect_gt(averaged$gain[lone], 0, label = info)
    expect_identical(attr(averaged, "p_values")$constant, constant, label = info)
    expect_identical(averaged$p_value[constant], c(1, 1), label = info)
    expect_identical(attr(averaged, "p_values")$statistic, "averaged", label = info)
    one_thread <- rank(threads = 1)
    expect_identical(one_thread[c("gain", "p_value", "adjusted_p")],
                     averaged[c("gain", "p_value", "adjusted_p")], label = info)
  }
  # In triples the gain itself is tested unless asked otherwise.
  triples <- rank_variables(x[, 1:6], y, tuple_size = 3, seed = 4, threads = 2)
  expect_identical(attr(triples, "p_values")$statistic, "gain")
  gain <- rank_variables(x, y, seed = 4, p_statistic = "gain", threads = 2)
  expect_identical(attr(gain, "p_values")$statistic, "gain")
  expect_output(print(averaged), "p-values of the gain averaged over cuts, from shuffled decisions")
})

test_that("p-value arguments are checked", {
  x <- as.matrix(planted_pair[-1])
  y <- planted_pair$class
  expect_error(rank_variables(x, y, p_values = "exact"), "'p_values' must be one of")
  expect_error(rank_variables(x, y, p_adjust = "tukey"), "'p_adjust' must be one of")
  expect_error(rank_variables(x, y, permutations = 0), "'permutations' must be at least 1")
  expect_error(rank_variables(x, y, p_statistic = "mean"), "'p_statistic' must be one of")
  expect_error(rank_variables(x, y, p_values = "fit", p_statistic = "averaged"),
               "use p_values = \"grouped\" with it")
  expect_error(relevant_variables(x, y, level = 2), "'level' is too large: 2 is more than its limit of 1")
  expect_error(relevant_variables(x, y, p_values = "none"), "needs p-values")
  expect_error(selected_names(rank_variables(x, y, threads = 2)), "relevant_variables")
})

test_that("constant variables gain 0 and get the p-value 1 at every tuple size and pseudo-count", {
  set.seed(13)
  x <- cbind(matrix(runif(60 * 4), 60, 4), constant = 2, zero = 0)
  y <- rbinom(60, 1, 0.5)
  x[, 1] <- x[, 1] + 0.8 * y
  cases <- expand.grid(tuple_size = 1:3, pseudo_count = c(0, 1, 5))
  for (i in seq_len(nrow(cases))) {
    r <- rank_variables(x, y, tuple_size = cases$tuple_size[i],
                        pseudo_count = cases$pseudo_count[i], seed = 1, threads = 2)
    info <- paste0("tuple size ", cases$tuple_size[i], ", pseudo-count ", cases$pseudo_count[i])
    constant <- r$index %in% 5:6
    expect_identical(r$gain[constant], c(0, 0), label = info)
    expect_identical(r$p_value[constant], c(1, 1), label = info)
    expect_identical(r$rank[constant], c(5L, 5L), label = info)
    details <- attr(r, "p_values")
    expect_identical(details$constant, 5:6, label = info)
    # They take no part in any null law.
    expect_identical(details$groups$group, "continuous", label = info)
    expect_identical(details$groups$variables, 4L, label = info)
    expect_lt(r$p_value[r$index == 1], 0.01, label = info)
  }
  expect_output(print(r), "2 constant after cutting: gain 0, p-value 1")
})

test_that("variables share a null law only with variables of the same tie pattern and focus side", {
  set.seed(14)
  n <- 80
  x <- data.frame(a = runif(n), b = rnorm(n), c = rexp(n),
                  binary_1 = rep(0:1, c(60, 20)), binary_2 = rep(c(5, 9), c(60, 20)),
                  binary_3 = rep(0:1, c(50, 30)),
                  rounded = round(runif(n), 1),
                  factor = factor(rep(c("u", "v", "w"), length.out = n)))
  x[4:6] <- lapply(x[4:6], sample)
  y <- rbinom(n, 1, 0.5)
  groups <- attr(rank_variables(x, y, seed = 1, threads = 2), "p_values")$groups
  expected <- c(continuous = 3L, "ties 60 20" = 2L, "ties 50 30" = 1L,
                "unordered ties 27 27 26" = 1L)
  expect_identical(groups$variables[match(names(expected), groups$group)], unname(expected))
  expect_identical(sum(groups$variables), 8L)
  expect_true(any(startsWith(groups$group, "ties ") & groups$variables == 1L &
                    groups$group != "ties 50 30"))
  # In pairs with a focus, variables outside it search fewer tuples.
  pairs <- rank_variables(x[1:3], y, tuple_size = 2, focus = "a", seed = 1, threads = 2)
  expect_setequal(attr(pairs, "p_values")$groups$group,
                  c("focus: continuous", "others: continuous"))
  expect_false(anyNA(pairs$p_value))
  # One at a time, only the focus is searched, and it gets p-values.
  single <- rank_variables(x[1:3], y, focus = c("a", "b"), seed = 1, threads = 2)
  expect_identical(is.na(single$p_value), !single$variable %in% c("a", "b"))
})

test_that("small data sets get p-values, and a selection says when none can pass", {
  set.seed(15)
  n <- 40
  y <- rep(0:1, n / 2)
  signal <- cbind(strong = y + runif(n, 0, 0.8))
  r <- rank_variables(signal, y, seed = 1, threads = 2)
  expect_lt(r$p_value, 0.01)
  sel <- relevant_variables(cbind(signal, noise = runif(n)), y, tuple_size = 2, seed = 1,
                            threads = 2)
  expect_identical(selected_names(sel), "strong")
  # Six objects, three of a class, have 20 orders of the decision.
  expect_warning(sel <- relevant_variables(signal[1:6, , drop = FALSE], y[1:6], seed = 1,
                                           threads = 2),
                 "no shuffling of the decision can give a p-value below 0.05")
  expect_identical(nrow(sel), 0L)
  expect_gte(min(rank_variables(signal[1:6, , drop = FALSE], y[1:6], seed = 1,
                                threads = 2)$p_value), 0.05)
})

test_that("the max-statistic adjustment is monotone, at least the raw p-value and holds on noise", {
  d <- planted_data(200, 30, seed = 16)
  r <- rank_variables(d$x, d$y, tuple_size = 2, seed = 1, threads = 2,
                      p_adjust = "westfall_young")
  by_p <- order(r$p_value)
  expect_true(all(diff(r$adjusted_p[by_p]) >= 0))
  expect_true(all(r$adjusted_p >= r$p_value))
  expect_true(all(c("xor_a", "xor_b", "alone_a") %in% r$variable[r$adjusted_p < 0.05]))
  expect_identical(attr(r, "p_values")$full_searches, 100L)
  # A table of null p-values by hand: three variables, four searches.
  null_p <- cbind(c(0.5, 0.2, 0.9), c(0.01, 0.6, 0.3), c(0.7, 0.04, 0.8), c(0.3, 0.3, 0.02))
  adjusted <- zelvora:::max_statistic_adjustment(c(0.03, 0.35, 0.5), null_p)
  # The smallest against the minima of all three per search (0.2, 0.01, 0.04,
  # 0.02), the next against those of the last two (0.2, 0.3, 0.04, 0.02), the
  # largest against its own, but never below the one before.
  expect_equal(adjusted, c((1 + 2) / 5, (1 + 4) / 5, (1 + 4) / 5))
  expect_error(rank_variables(d$x, d$y, p_values = "fit", p_adjust = "westfall_young"),
               "use p_values = \"grouped\"")
})

test_that("the fit leaves constant variables out and reports a solution on a bound", {
  set.seed(17)
  x <- cbind(matrix(runif(300 * 100), 300, 100), 1, 1, 1)
  y <- rbinom(300, 1, 0.5)
  x[, 1] <- x[, 1] + 0.5 * y
  r <- rank_variables(x, y, tuple_size = 2, seed = 1, threads = 2, p_values = "fit")
  expect_lt(r$p_value[r$index == 1], 1e-10)
  expect_identical(r$p_value[r$index > 100], rep(1, 3))
  expect_identical(r$gain[r$index > 100], rep(0, 3))
  law <- attr(r, "p_values")$laws$all
  expect_identical(law$variables, 100L)
  expect_true(law$converged)
  # Gains far wider than any maximum of chi-squared tests of scale up to 150.
  wide <- sort(1000 * rchisq(500, 1))
  fitted <- zelvora:::fit_max_chisq(list(value = wide, weight = rep(1, 500)), Inf,
                                    list(scale = 1.1, df = 1))
  expect_identical(fitted$boundary, "scale")
  expect_false(fitted$converged)
})

test_that("the fit starts from the chi-squared degrees of freedom of a member's cells", {
  # (c - 1)(d - 1) c^(k - 1): c classes per member, d of the decision, k members.
  rows <- list(list(decision = 2, thresholds = 1, k = 1, df = 1),
               list(decision = 3, thresholds = 1, k = 1, df = 2),
               list(decision = 5, thresholds = 1, k = 2, df = 8),
               list(decision = 3, thresholds = 2, k = 2, df = 12))
  d <- noise_data(90, 30, seed = 7)
  for (row in rows) {
    y <- rep_len(seq_len(row$decision), 90)
    # The law found from there is not the point here; its warnings are not either.
    r <- suppressWarnings(rank_variables(d$x, y, tuple_size = row$k, thresholds = row$thresholds,
                                         seed = 1, threads = 2, p_values = "fit"))
    expect_identical(attr(r, "p_values")$nominal_df, row$df,
                     label = paste(row$decision, "classes,", row$thresholds, "thresholds, k =",
                                   row$k))
  }
})

test_that("the pooled methods pool variables only with others of their class count", {
  set.seed(3)
  numbers <- as.data.frame(matrix(runif(120 * 30), 120))
  factors <- as.data.frame(lapply(1:30, function(i) factor(sample(letters[1:5], 120, TRUE))))
  names(factors) <- paste0("f", 1:30)
  x <- cbind(numbers, factors)
  y <- rep(0:1, 60)
  # The factors are counted by their own 5 levels, the numbers in 2 classes.
  thresholds <- c(1, setNames(rep(4, 30), names(factors)))
  fit <- suppressWarnings(rank_variables(x, y, thresholds = thresholds, seed = 1, threads = 2,
                                         p_values = "fit"))
  expect_setequal(names(attr(fit, "p_values")$laws), c("all, 2 classes", "all, 5 classes"))
  expect_identical(attr(fit, "p_values")$nominal_df,
                   c(`all, 2 classes` = 1, `all, 5 classes` = 4))
  # With one cut, a number's null gain is about chi-squared of 1 degree of
  # freedom and a factor's of 4: pooled together, the factors' p-values come
  # out small (mean 0.30 here) and the numbers' large (0.71); each pooled
  # with its own kind, both are near a half.
  perm <- rank_variables(x, y, thresholds = thresholds, seed = 1, threads = 2,
                         discretizations = 1, p_values = "permutation", permutations = 20)
  mean_p <- tapply(perm$p_value, perm$variable %in% names(numbers), mean)
  expect_true(all(abs(mean_p - 0.5) < 0.12), label = paste(format(mean_p), collapse = ", "))
})

test_that("p-values from the fitted tail of few null gains are not too small far out", {
  # Pools of 100 null gains with an exponential or a lighter tail; for each
  # pool, the exact chance that one more draw gets a p-value below `level`
  # from the tail fitted to it. Averaged over pools it is the rate a
  # variable sees; the tail fitted without its uncertainty gives about 1.5
  # times the level here.
  set.seed(21)
  rate <- function(draw, upper, level) {
    mean(vapply(1:300, function(i) {
      pool <- draw(100)
      tail <- zelvora:::fit_pareto_tail(pool)
      cut <- stats::uniroot(function(x) log(zelvora:::pareto_upper_tail(x, tail)) - log(level),
                            c(tail$threshold, tail$threshold + 1e4 * tail$scale))$root
      upper(cut)
    }, numeric(1)))
  }
  for (level in c(1e-3, 1e-4)) {
    exponential <- rate(stats::rexp, function(x) stats::pexp(x, lower.tail = FALSE), level)
    normal <- rate(stats::rnorm, function(x) stats::pnorm(x, lower.tail = FALSE), level)
    expect_lte(exponential, 1.1 * level, label = paste("exponential tail at", level))
    expect_lte(normal, 1.1 * level, label = paste("normal tail at", level))
    expect_gte(exponential, 0.3 * level, label = paste("exponential tail at", level))
  }
})
