# The mlr3 filter "zelvora" (only where mlr3 and mlr3filters are installed).

test_that("the filter is registered and scores features by their gains in pairs", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  # zelvora is loaded before mlr3filters here, so this also checks the load hook.
  expect_true(mlr3filters::mlr_filters$has("zelvora"))
  task <- mlr3::as_task_classif(planted_pair, target = "class")
  filter <- mlr3filters::flt("zelvora", tuple_size = 2, seed = 1, threads = 2)
  filter$calculate(task)
  scores <- filter$scores
  expect_setequal(names(scores), task$feature_names)
  expect_setequal(names(scores)[1:2], c("x07", "x19"))
  ranked <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1,
                           threads = 2, p_values = "none")
  expect_equal(unname(scores), ranked$gain[match(names(scores), ranked$variable)])
})

test_that("the filter selects features for a learner in a small pipeline", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  skip_if_not_installed("rpart")
  task <- mlr3::as_task_classif(planted_pair, target = "class")
  filter <- mlr3filters::flt("zelvora", tuple_size = 2, discretizations = 8, seed = 2,
                             threads = 2)
  filter$calculate(task)
  kept <- head(names(filter$scores), 2)
  task$select(kept)
  learner <- mlr3::lrn("classif.rpart")
  set.seed(1)  # the split, and so the accuracy, must not depend on earlier tests
  split <- mlr3::partition(task, ratio = 0.7)
  learner$train(task, row_ids = split$train)
  accuracy <- learner$predict(task, row_ids = split$test)$score(mlr3::msr("classif.acc"))
  # The exclusive-or of the two kept features gives the decision up to 5% noise.
  expect_gt(accuracy, 0.8)
})

test_that("the filter scores factor, ordered and character features as rank_variables() does", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  d <- planted_pair[c("class", "x03", "x07")]
  d$grade <- factor(ifelse(d$x03 > 0, "high", "low"), levels = c("low", "high"), ordered = TRUE)
  d$site <- factor(c("a", "b", "c")[1 + (d$class == "case") + (d$x07 > 0)])
  d$label <- ifelse(d$x07 > 0, "up", "down")
  task <- mlr3::as_task_classif(d, target = "class")
  filter <- mlr3filters::flt("zelvora", seed = 3, threads = 2)
  filter$calculate(task)
  ranked <- rank_variables(class ~ ., data = d[c("class", task$feature_names)], seed = 3,
                           threads = 2, p_values = "none")
  expect_equal(unname(filter$scores), ranked$gain[match(names(filter$scores), ranked$variable)])
})

test_that("the filter scores tasks of more than two classes as rank_variables() does", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  task <- mlr3::tsk("iris")
  filter <- mlr3filters::flt("zelvora", seed = 3, threads = 2)
  expect_true(all(c("twoclass", "multiclass") %in% filter$task_properties) ||
                length(filter$task_properties) == 0L)
  filter$calculate(task)
  ranked <- rank_variables(Species ~ ., data = iris[c("Species", task$feature_names)], seed = 3,
                           threads = 2, p_values = "none")
  expect_equal(unname(filter$scores), ranked$gain[match(names(filter$scores), ranked$variable)])
})

test_that("score = \"p_value\" scores -log10 of the adjusted p-values, so a cutoff selects by level", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  task <- mlr3::as_task_classif(planted_pair, target = "class")
  filter <- mlr3filters::flt("zelvora", score = "p_value", tuple_size = 2, p_adjust = "BH",
                             seed = 1, threads = 2)
  filter$calculate(task)
  ranked <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, p_adjust = "BH",
                           seed = 1, threads = 2)
  expect_equal(unname(filter$scores),
               -log10(ranked$adjusted_p[match(names(filter$scores), ranked$variable)]))
  expect_setequal(names(filter$scores)[filter$scores > -log10(0.05)],
                  c("x03", "x07", "x11", "x19", "x25"))
  # Permutation p-values pass through, and are never 0.
  shuffled <- mlr3filters::flt("zelvora", score = "p_value", p_values = "permutation",
                               permutations = 19, p_adjust = "none", seed = 1, threads = 2)
  shuffled$calculate(mlr3::as_task_classif(planted_pair[1:6], target = "class"))
  expect_true(all(is.finite(shuffled$scores)))
  expect_identical(names(shuffled$scores)[1], "x03")
  # Every adjustment of rank_variables() is a choice of the filter.
  max_statistic <- mlr3filters::flt("zelvora", score = "p_value", p_adjust = "westfall_young",
                                    seed = 1, threads = 2)
  max_statistic$calculate(mlr3::as_task_classif(planted_pair[1:6], target = "class"))
  ranked <- rank_variables(class ~ ., data = planted_pair[1:6], p_adjust = "westfall_young",
                           seed = 1, threads = 2)
  expect_equal(unname(max_statistic$scores),
               -log10(ranked$adjusted_p[match(names(max_statistic$scores), ranked$variable)]))
})

test_that("score = \"p_value\" gives finite scores for Sonar's 60 features", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  skip_if_not_installed("mlbench")
  data(Sonar, package = "mlbench", envir = environment())
  filter <- mlr3filters::flt("zelvora", score = "p_value", p_values = "permutation",
                             permutations = 20, seed = 1, threads = 2)
  filter$calculate(mlr3::as_task_classif(Sonar, target = "Class"))
  expect_length(filter$scores, 60)
  expect_true(all(is.finite(filter$scores)))
})

test_that("the filter adapts to small tasks and missing values, and notes it in its log", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  logger <- lgr::get_logger("mlr3")
  threshold <- logger$threshold
  logger$set_threshold("warn")
  on.exit(logger$set_threshold(threshold))
  holes <- planted_pair[c("class", "x03", "x07", "x11", "x19")]
  holes$x03[1:7] <- NA
  holes$x11[5:9] <- NA
  cases <- list(
    list(data = holes, tuple_size = 2, na_action = NULL,
         log = "missing values of 2 features counted as a class of their own",
         same = quote(rank_variables(class ~ ., data = holes, tuple_size = 2,
                                     na_action = "level", seed = 1, threads = 2,
                                     p_values = "none"))),
    list(data = holes, tuple_size = 2, na_action = "omit",
         log = "9 of 300 objects with missing values left out",
         same = quote(rank_variables(class ~ ., data = holes, tuple_size = 2,
                                     na_action = "omit", seed = 1, threads = 2,
                                     p_values = "none"))),
    list(data = planted_pair[c("class", "x07", "x19")], tuple_size = 3, na_action = NULL,
         log = "2 features, fewer than tuple_size = 3; searched in tuples of 2",
         same = quote(rank_variables(class ~ x07 + x19, data = planted_pair, tuple_size = 2,
                                     seed = 1, threads = 2, p_values = "none")))
  )
  for (case in cases) {
    filter <- do.call(mlr3filters::flt, c(list("zelvora", tuple_size = case$tuple_size,
                                               seed = 1, threads = 2),
                                          if (!is.null(case$na_action)) list(na_action = case$na_action)))
    expect_no_error(filter$calculate(mlr3::as_task_classif(case$data, target = "class")))
    expect_match(filter$log, case$log, fixed = TRUE, all = FALSE)
    ranked <- eval(case$same)
    expect_equal(unname(filter$scores), ranked$gain[match(names(filter$scores), ranked$variable)])
  }
  filter <- mlr3filters::flt("zelvora", na_action = "fail", seed = 1, threads = 2)
  expect_error(filter$calculate(mlr3::as_task_classif(holes, target = "class")),
               "missing values")
})

test_that("the filter says why it cannot score by p-value", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  task <- mlr3::as_task_classif(planted_pair[1:6], target = "class")
  cases <- list(
    list(list(score = "p_value", p_values = "none"), "needs p-values"),
    list(list(score = "p_value", p_values = "fit"),
         "need at least 20 features; leave p_values unset (it is \"grouped\" by default)")
  )
  for (case in cases) {
    filter <- do.call(mlr3filters::flt, c(list("zelvora", seed = 1, threads = 2), case[[1]]))
    expect_error(filter$calculate(task), case[[2]], fixed = TRUE)
  }
})

test_that("the filter takes thresholds per feature as rank_variables() does", {
  skip_if_not_installed("mlr3")
  skip_if_not_installed("mlr3filters")
  d <- planted_pair[c("class", "x03", "x07", "x19")]
  set.seed(4)
  d$job <- factor(sample(letters[1:9], nrow(d), replace = TRUE))
  task <- mlr3::as_task_classif(d, target = "class")
  gains_of <- function(thresholds) {
    filter <- mlr3filters::flt("zelvora", thresholds = thresholds, seed = 3, threads = 2)
    filter$calculate(task)
    list(scores = filter$scores[task$feature_names], log = filter$log)
  }
  ranked <- function(thresholds) {
    r <- rank_variables(class ~ ., data = d[c("class", task$feature_names)],
                        thresholds = thresholds, seed = 3, threads = 2, p_values = "none")
    stats::setNames(r$gain, r$variable)[task$feature_names]
  }
  cases <- list(named = c(1, job = 8, x07 = 3), in_feature_order = c(2, 8, 1, 1))
  for (name in names(cases)) {
    expect_equal(gains_of(cases[[name]])$scores, ranked(cases[[name]]), info = name)
  }
  # A factor of 9 levels with 8 thresholds or more is counted by its levels,
  # with no random grouping left to the discretizations.
  expect_equal(gains_of(c(1, job = 8))$scores[["job"]], gains_of(c(job = 12, 1))$scores[["job"]])
  expect_gt(gains_of(c(1, job = 8))$scores[["job"]], gains_of(1)$scores[["job"]])
  # Thresholds of features a pipeline has dropped are left out, with a note.
  dropped <- gains_of(c(1, job = 8, gone = 4))
  expect_equal(dropped$scores, ranked(c(1, job = 8)))
  expect_match(dropped$log, "thresholds of 1 feature not in the task left out: 'gone'",
               all = FALSE)
  expect_error(mlr3filters::flt("zelvora", thresholds = c(a = 0.5)), "whole numbers of at least 1")
  expect_error(gains_of(c(1, 2)), "'thresholds' has 2 values but 'x' has 4 variables")
})
