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
