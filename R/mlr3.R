# The mlr3 filter "zelvora": features scored by their gains in
# rank_variables(), or by their adjusted p-values, for classification tasks of
# two or more classes. It is added to
# mlr3filters' dictionary of filters when both packages are loaded.

# R6 methods find these in the object they belong to.
utils::globalVariables(c("self", "super"))

# The filter's class, built when mlr3filters is there (it is only suggested).
# Its field `log` keeps the notes of the last calculate(): what it changed in
# the search to fit the task.
filter_zelvora_class <- function() {
  R6::R6Class(
    "FilterZelvora",
    inherit = mlr3filters::Filter,
    public = list(
      log = character(0),
      initialize = function() {
        param_set <- paradox::ps(
          score = paradox::p_fct(c("gain", "p_value"), default = "gain"),
          tuple_size = paradox::p_int(lower = 1L, upper = 3L, default = 1L),
          discretizations = paradox::p_int(lower = 1L, default = 32L),
          thresholds = paradox::p_uty(default = 1L, custom_check = filter_thresholds_check),
          reduction = paradox::p_fct(c("max", "mean"), default = "max"),
          p_values = paradox::p_fct(p_value_methods),
          permutations = paradox::p_int(lower = 1L),
          # The default of rank_variables(), which the filter calls.
          p_adjust = paradox::p_fct(p_adjust_methods,
                                    default = formals(rank_variables.matrix)$p_adjust),
          p_statistic = paradox::p_fct(p_statistics),
          na_action = paradox::p_fct(na_actions, default = filter_na_action()),
          seed = paradox::p_dbl(lower = 0, upper = 4294967295),
          threads = paradox::p_int(lower = 1L, tags = "threads")
        )
        super$initialize(
          id = "zelvora", task_types = "classif", task_properties = character(0),
          param_set = param_set,
          feature_types = c("logical", "integer", "numeric", "factor", "ordered", "character"),
          packages = "zelvora", label = "Information Gain in Tuples of Variables",
          man = "zelvora::mlr_filters_zelvora")
      }
    ),
    private = list(
      .get_properties = function() "missings",
      .calculate = function(task, nfeat) {
        scored <- filter_scores(as.data.frame(task$data(cols = task$feature_names)),
                                task$truth(), self$param_set$get_values())
        self$log <- scored$log
        for (note in scored$log) lgr::get_logger("mlr3")$info("Filter 'zelvora': %s", note)
        scored$scores
      }
    )
  )
}

# The filter's check of `thresholds` when it is set: whole numbers of at
# least 1 (one, one per feature, or named by feature); the names are checked
# against the task's features in calculate().
filter_thresholds_check <- function(x) {
  if (is.numeric(x) && length(x) > 0L && !inherits(x, "integer64") &&
      all(is.finite(x) & x == round(x) & x >= 1)) {
    return(TRUE)
  }
  paste("must be whole numbers of at least 1: one for every feature, one per feature,",
        "or named by feature as in c(2, age = 4)")
}

# Named thresholds of features the task does not have (a pipeline may have
# dropped them) are left out, with a note; NULL when none are left.
task_thresholds <- function(thresholds, features) {
  given <- names(thresholds)
  absent <- if (is.null(given)) logical(length(thresholds))
            else !is.na(given) & given != "" & !(given %in% features)
  kept <- thresholds[!absent]
  note <- if (any(absent)) {
    paste0("thresholds of ", sum(absent), " feature", if (sum(absent) != 1L) "s",
           " not in the task left out: ", quoted(given[absent], 5L))
  }
  list(thresholds = if (length(kept) > 0L) kept, log = note)
}

# What the filter does with objects that have missing values when its
# na_action is not set: their own level where there is one, else leave them out.
filter_na_action <- function() if ("level" %in% na_actions) "level" else "omit"

# The filter's scores for features `x` and target `y` with the parameters
# set, and the notes of what it adapted to the task: the gains, or
# -log10 of the adjusted p-values, so that a cutoff of -log10(0.05) keeps the
# features relevant at level 0.05.
filter_scores <- function(x, y, values) {
  score <- if (is.null(values$score)) "gain" else values$score
  values$score <- NULL
  log <- character(0)
  if (is.null(values$na_action)) values$na_action <- filter_na_action()
  if (length(values$thresholds) > 1L || !is.null(names(values$thresholds))) {
    own <- task_thresholds(values$thresholds, names(x))
    values$thresholds <- own$thresholds
    log <- c(log, own$log)
  }
  tuple_size <- if (is.null(values$tuple_size)) 1L else values$tuple_size
  if (tuple_size > ncol(x)) {
    log <- c(log, paste0("the task has ", ncol(x), " feature", if (ncol(x) != 1L) "s",
                         ", fewer than tuple_size = ", tuple_size, "; searched in tuples of ",
                         ncol(x)))
    values$tuple_size <- ncol(x)
  }
  if (score == "p_value") {
    if (identical(values$p_values, "none")) {
      fail("the filter's score = \"p_value\" needs p-values; leave p_values unset (it is ",
           "\"grouped\" by default) or use score = \"gain\"")
    }
  } else if (is.null(values$p_values)) {
    values$p_values <- "none"
  }
  ranked <- do.call(rank_variables, c(list(x = x, y = y), values))
  omitted <- attr(ranked, "parameters")$omitted
  with_missing <- attr(ranked, "parameters")$missing_class
  if (length(with_missing) > 0L) {
    log <- c(log, paste0("missing values of ", length(with_missing), " feature",
                         if (length(with_missing) != 1L) "s", " counted as a class of their ",
                         "own (na_action = \"level\")"))
  }
  if (!is.null(omitted) && omitted > 0L) {
    log <- c(log, paste0(omitted, " of ", nrow(x), " objects with missing values left out ",
                         "(na_action = \"omit\")"))
  }
  scores <- ranked$gain
  if (score == "p_value") {
    if (anyNA(ranked$adjusted_p)) {
      fail("the filter's p-values are missing for ", sum(is.na(ranked$adjusted_p)),
           " features: the fitted p-values need at least ", min_fitted_variables,
           " features; leave p_values unset (it is \"grouped\" by default)")
    }
    # The smallest positive double keeps the score finite.
    scores <- -log10(pmax(ranked$adjusted_p, .Machine$double.xmin))
  }
  list(scores = stats::setNames(scores, ranked$variable), log = log)
}

register_mlr3_filter <- function(...) {
  filters <- mlr3filters::mlr_filters
  if (!filters$has("zelvora")) filters$add("zelvora", filter_zelvora_class())
  invisible()
}

# Registers the filter now if mlr3filters is loaded, and whenever it loads.
hook_mlr3_filter <- function() {
  if (isNamespaceLoaded("mlr3filters")) register_mlr3_filter()
  setHook(packageEvent("mlr3filters", "onLoad"), register_mlr3_filter, action = "append")
}

unhook_mlr3_filter <- function() {
  hooks <- getHook(packageEvent("mlr3filters", "onLoad"))
  ours <- vapply(hooks, identical, logical(1), register_mlr3_filter)
  setHook(packageEvent("mlr3filters", "onLoad"), hooks[!ours], action = "replace")
  if (isNamespaceLoaded("mlr3filters") && mlr3filters::mlr_filters$has("zelvora")) {
    mlr3filters::mlr_filters$remove("zelvora")
  }
}
