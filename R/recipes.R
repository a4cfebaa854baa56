# The recipes step step_select_zelvora(): keeps the predictors that the search
# on the training data ranks high. recipes is only suggested, so the step's
# methods of recipes' and generics' generics are registered when those
# packages load (see register_s3_method()).

step_select_zelvora <- function(recipe, ..., outcome = NULL, role = "predictor",
                                trained = FALSE, top_p = NA, threshold = NA, p_value = NA,
                                tuple_size = 1, seed = sample.int(10^5, 1), options = list(),
                                removals = NULL, results = NULL, skip = FALSE,
                                id = NULL) {
  if (!requireNamespace("recipes", quietly = TRUE)) {
    fail("step_select_zelvora() is a step of the package 'recipes'; ",
         "install.packages(\"recipes\")")
  }
  check_step_arguments(outcome, top_p, threshold, p_value, tuple_size, seed, options)
  if (is.null(id)) id <- recipes::rand_id("select_zelvora")
  recipes::add_step(recipe, step_select_zelvora_new(
    terms = rlang::enquos(...), outcome = outcome, role = role, trained = trained,
    top_p = top_p, threshold = threshold, p_value = p_value, tuple_size = tuple_size,
    seed = seed, options = options, removals = removals, results = results, skip = skip,
    id = id))
}

step_select_zelvora_new <- function(terms, outcome, role, trained, top_p, threshold, p_value,
                                    tuple_size, seed, options, removals, results, skip, id) {
  recipes::step(subclass = "select_zelvora", terms = terms, outcome = outcome, role = role,
                trained = trained, top_p = top_p, threshold = threshold, p_value = p_value,
                tuple_size = tuple_size, seed = seed, options = options, removals = removals,
                results = results, skip = skip, id = id)
}

# The arguments of the step, checked when the recipe is written, so that a
# mistake shows before any training.
check_step_arguments <- function(outcome, top_p, threshold, p_value, tuple_size, seed,
                                 options) {
  if (!is.character(outcome) || length(outcome) != 1L || is.na(outcome)) {
    fail("step_select_zelvora() needs the name of the outcome column, as in ",
         "outcome = \"Class\"")
  }
  given <- !is.na(c(top_p = top_p, threshold = threshold, p_value = p_value))
  if (!any(given)) {
    fail("step_select_zelvora() needs at least one of 'top_p' (how many predictors to ",
         "keep), 'threshold' (the smallest gain kept) or 'p_value' (the level of the ",
         "adjusted p-values)")
  }
  if (given[["top_p"]]) check_count(top_p, "top_p", lower = 1)
  if (given[["threshold"]]) check_number(threshold, "threshold")
  if (given[["p_value"]]) check_number(p_value, "p_value", lower = 0, upper = 1)
  check_count(tuple_size, "tuple_size", lower = 1)
  check_seed(seed)
  if (!is.list(options) || (length(options) > 0L &&
                            (is.null(names(options)) || any(names(options) == "")))) {
    fail("'options' must be a named list of arguments of rank_variables(), as in ",
         "options = list(discretizations = 64)")
  }
  taken <- intersect(names(options), c("x", "y", "tuple_size", "seed"))
  if (length(taken) > 0L) {
    fail("'options' may not set ", quoted(taken), ": the step sets ",
         if (length(taken) > 1L) "them" else "it", " itself")
  }
  unknown <- setdiff(names(options), names(formals(rank_variables.matrix)))
  if (length(unknown) > 0L) {
    fail("unknown option", if (length(unknown) > 1L) "s", " ", quoted(unknown),
         " for rank_variables(); see ?rank_variables")
  }
  invisible()
}

# The ranking of the training data's predictors, and which are kept: every
# criterion given must hold.
prep.step_select_zelvora <- function(x, training, info = NULL, ...) {
  if (!x$outcome %in% names(training)) {
    fail("step_select_zelvora(): the outcome '", x$outcome, "' is not a column of the ",
         "training data")
  }
  columns <- setdiff(recipes::recipes_eval_select(x$terms, training, info), x$outcome)
  removals <- character(0)
  results <- step_results(character(0), double(0), double(0), logical(0))
  if (length(columns) > 0L) {
    arguments <- x$options
    if (is.null(arguments$p_values)) arguments$p_values <- if (is.na(x$p_value)) "none"
    ranked <- do.call(rank_variables, c(
      list(x = as.data.frame(training)[columns], y = training[[x$outcome]],
           tuple_size = min(x$tuple_size, length(columns)), seed = x$seed),
      arguments))
    p <- if (is.null(ranked$adjusted_p)) rep(NA_real_, nrow(ranked)) else ranked$adjusted_p
    kept <- !is.na(ranked$gain)
    if (!is.na(x$top_p)) kept <- kept & seq_len(nrow(ranked)) <= x$top_p
    if (!is.na(x$threshold)) kept <- kept & ranked$gain >= x$threshold
    if (!is.na(x$p_value)) {
      if (anyNA(p[!is.na(ranked$gain)])) {
        warning("step_select_zelvora(): ", sum(is.na(p[!is.na(ranked$gain)])), " predictors ",
                "have no p-value and are not kept: the fitted p-values need at least ",
                min_fitted_variables, " predictors; ",
                "leave p_values out of options (it is \"grouped\" by default)", call. = FALSE)
      }
      kept <- kept & !is.na(p) & p < x$p_value
    }
    results <- step_results(ranked$variable, ranked$gain, p, kept)
    removals <- ranked$variable[!kept]
  }
  step_select_zelvora_new(
    terms = x$terms, outcome = x$outcome, role = x$role, trained = TRUE, top_p = x$top_p,
    threshold = x$threshold, p_value = x$p_value, tuple_size = x$tuple_size, seed = x$seed,
    options = x$options, removals = removals, results = results, skip = x$skip, id = x$id)
}

step_results <- function(terms, gain, p_value, kept) {
  data.frame(terms = terms, gain = gain, p_value = p_value, kept = kept,
             stringsAsFactors = FALSE)
}

bake.step_select_zelvora <- function(object, new_data, ...) {
  new_data[setdiff(names(new_data), object$removals)]
}

print.step_select_zelvora <- function(x, width = max(20, getOption("width") - 36), ...) {
  title <- "Predictors kept by information gain (zelvora)"
  kept <- if (x$trained) x$results$terms[x$results$kept]
  recipes::print_step(kept, x$terms, x$trained, title, width)
  invisible(x)
}

# One row per searched predictor, in rank order: its gain, its adjusted
# p-value (NA when none was computed) and whether it was kept; before
# training, the selectors.
tidy.step_select_zelvora <- function(x, ...) {
  result <- if (x$trained) x$results
            else step_results(vapply(x$terms, rlang::as_label, character(1)), NA_real_,
                              NA_real_, NA)
  result$id <- rep(x$id, nrow(result))
  tibble::as_tibble(result)
}

required_pkgs.step_select_zelvora <- function(x, ...) "zelvora"

# Methods of generics that live in suggested packages, registered in their
# package when it loads (now, if it already has), as vctrs::s3_register()
# does.
suggested_methods <- function() {
  list(list("recipes", "prep", "step_select_zelvora", prep.step_select_zelvora),
       list("recipes", "bake", "step_select_zelvora", bake.step_select_zelvora),
       list("generics", "tidy", "step_select_zelvora", tidy.step_select_zelvora),
       list("generics", "required_pkgs", "step_select_zelvora",
            required_pkgs.step_select_zelvora))
}

register_suggested_methods <- function() {
  for (method in suggested_methods()) {
    register <- local({
      m <- method
      function(...) registerS3method(m[[2]], m[[3]], m[[4]], envir = asNamespace(m[[1]]))
    })
    attr(register, "zelvora_method") <- TRUE
    if (isNamespaceLoaded(method[[1]])) register()
    setHook(packageEvent(method[[1]], "onLoad"), register, action = "append")
  }
}

unregister_suggested_methods <- function() {
  for (package in unique(vapply(suggested_methods(), `[[`, "", 1L))) {
    hooks <- getHook(packageEvent(package, "onLoad"))
    ours <- vapply(hooks, function(h) isTRUE(attr(h, "zelvora_method")), logical(1))
    setHook(packageEvent(package, "onLoad"), hooks[!ours], action = "replace")
  }
}
