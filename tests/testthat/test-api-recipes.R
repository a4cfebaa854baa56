# The recipes step step_select_zelvora() (only where recipes is installed).

# Loading recipes asks for the system's time zone, which warns where
# timedatectl cannot answer; that is no warning of this package.
suppressWarnings(requireNamespace("recipes", quietly = TRUE))

planted_recipe <- function(...) {
  step_select_zelvora(recipes::recipe(class ~ ., data = planted_pair),
                      recipes::all_predictors(), outcome = "class", seed = 1,
                      options = list(threads = 2), ...)
}

test_that("the step keeps Sonar's ten best predictors and tidy() lists every term", {
  skip_if_not_installed("recipes")
  skip_if_not_installed("mlbench")
  data(Sonar, package = "mlbench", envir = environment())
  rec <- step_select_zelvora(recipes::recipe(Class ~ ., data = Sonar),
                             recipes::all_predictors(), outcome = "Class", top_p = 10,
                             seed = 1, options = list(threads = 2))
  expect_match(recipes::tidy(rec, number = 1)$terms, "all_predictors()", fixed = TRUE)
  prepped <- recipes::prep(rec, training = Sonar)
  baked <- recipes::bake(prepped, new_data = NULL)
  ranked <- rank_variables(Class ~ ., data = Sonar, seed = 1, threads = 2, p_values = "none")
  expect_setequal(names(baked), c(ranked$variable[1:10], "Class"))
  tidied <- recipes::tidy(prepped, number = 1)
  expect_s3_class(tidied, "tbl_df")
  expect_identical(names(tidied), c("terms", "gain", "p_value", "kept", "id"))
  expect_identical(tidied$terms, ranked$variable)
  expect_identical(tidied$gain, ranked$gain)
  expect_identical(tidied$kept, seq_len(60) <= 10)
  # recipes prints through cli, to the output or as messages.
  printed <- utils::capture.output(messages <- utils::capture.output(print(prepped),
                                                                      type = "message"))
  expect_match(paste(c(printed, messages), collapse = "\n"),
               "kept by information gain \\(zelvora\\): V11, V12")
})

test_that("each criterion keeps the predictors that pass it, and all that are given must hold", {
  skip_if_not_installed("recipes")
  cases <- list(
    list(args = list(top_p = 2, tuple_size = 2), kept = c("x07", "x19")),
    list(args = list(top_p = 3), kept = c("x03", "x11", "x25")),
    list(args = list(threshold = 80), kept = c("x03", "x11")),
    list(args = list(p_value = 0.05, tuple_size = 2),
         kept = c("x03", "x07", "x11", "x19", "x25")),
    list(args = list(p_value = 0.05, top_p = 10), kept = c("x03", "x11", "x25")),
    list(args = list(threshold = 80, top_p = 1), kept = "x03")
  )
  for (case in cases) {
    prepped <- recipes::prep(do.call(planted_recipe, case$args))
    baked <- recipes::bake(prepped, new_data = planted_pair[1:4, ])
    expect_setequal(setdiff(names(baked), "class"), case$kept)
    expect_identical(nrow(baked), 4L)
  }
})

test_that("prep() searches the training rows only, and bake() applies that selection", {
  skip_if_not_installed("recipes")
  training <- planted_pair[1:150, ]
  prepped <- recipes::prep(planted_recipe(top_p = 2, tuple_size = 2), training = training)
  ranked <- rank_variables(class ~ ., data = training, tuple_size = 2, seed = 1, threads = 2,
                           p_values = "none")
  expect_identical(recipes::tidy(prepped, number = 1)$gain, ranked$gain)
  # A column the selection dropped stays dropped in other rows.
  later <- recipes::bake(prepped, new_data = planted_pair[151:300, ])
  expect_setequal(names(later), c(ranked$variable[1:2], "class"))
  # Fewer predictors than tuple_size: the search runs in tuples of all of them.
  two <- step_select_zelvora(recipes::recipe(class ~ x07 + x19, data = planted_pair),
                             recipes::all_predictors(), outcome = "class", tuple_size = 3,
                             top_p = 1, seed = 1, options = list(threads = 2))
  expect_identical(nrow(recipes::tidy(recipes::prep(two), number = 1)), 2L)
})

test_that("the step selects anew in each fold of a workflow's cross-validation", {
  skip_if_not_installed("recipes")
  skip_if_not_installed("workflows")
  skip_if_not_installed("rsample")
  skip_if_not_installed("parsnip")
  skip_if_not_installed("rpart")
  set.seed(2)
  folds <- rsample::vfold_cv(planted_pair, v = 3)
  flow <- workflows::add_model(
    workflows::add_recipe(workflows::workflow(), planted_recipe(top_p = 2, tuple_size = 2)),
    parsnip::decision_tree(mode = "classification"))
  for (split in folds$splits) {
    fitted <- parsnip::fit(flow, rsample::analysis(split))
    steps <- workflows::extract_recipe(fitted)
    alone <- recipes::prep(planted_recipe(top_p = 2, tuple_size = 2),
                           training = rsample::analysis(split))
    expect_identical(recipes::tidy(steps, number = 1)[1:4], recipes::tidy(alone, number = 1)[1:4])
    expect_setequal(names(workflows::extract_mold(fitted)$predictors), c("x07", "x19"))
    held_out <- rsample::assessment(split)
    predicted <- predict(fitted, held_out)$.pred_class
    # A tree on the exclusive-or pair gets most of the held-out decisions.
    expect_gt(mean(predicted == held_out$class), 0.8)
  }
})

test_that("the step's arguments are checked when the recipe is written", {
  skip_if_not_installed("recipes")
  rec <- recipes::recipe(class ~ ., data = planted_pair)
  add <- function(...) step_select_zelvora(rec, recipes::all_predictors(), ...)
  cases <- list(
    list(quote(add(top_p = 3)), "needs the name of the outcome column"),
    list(quote(add(outcome = "class")), "needs at least one of 'top_p'"),
    list(quote(add(outcome = "class", top_p = 0)), "'top_p' must be at least 1"),
    list(quote(add(outcome = "class", p_value = 2)), "'p_value' is too large"),
    list(quote(add(outcome = "class", top_p = 2, tuple_size = 0)),
         "'tuple_size' must be at least 1"),
    list(quote(add(outcome = "class", top_p = 2, options = list(64))),
         "'options' must be a named list"),
    list(quote(add(outcome = "class", top_p = 2, options = list(seed = 3))),
         "'options' may not set 'seed'"),
    list(quote(add(outcome = "class", top_p = 2, options = list(discretisations = 3))),
         "unknown option 'discretisations'")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  missing <- step_select_zelvora(rec, recipes::all_predictors(), outcome = "Class", top_p = 2)
  expect_error(recipes::prep(missing), "the outcome 'Class' is not a column")
  few <- step_select_zelvora(recipes::recipe(class ~ x03 + x07, data = planted_pair),
                             recipes::all_predictors(), outcome = "class", p_value = 0.05,
                             options = list(threads = 2, p_values = "fit"))
  expect_warning(prepped <- recipes::prep(few), "2 predictors have no p-value and are not kept")
  expect_identical(names(recipes::bake(prepped, new_data = NULL)), "class")
})
