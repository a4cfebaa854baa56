# The mlr3 filter "zelvora": features scored by their gains in
# rank_variables(), for classification tasks of two or more classes. It is added to
# mlr3filters' dictionary of filters when both packages are loaded.

# R6 methods find these in the object they belong to.
utils::globalVariables(c("self", "super"))

# The filter's class, built when mlr3filters is there (it is only suggested).
filter_zelvora_class <- function() {
  R6::R6Class(
    "FilterZelvora",
    inherit = mlr3filters::Filter,
    public = list(
      initialize = function() {
        param_set <- paradox::ps(
          tuple_size = paradox::p_int(lower = 1L, upper = 3L, default = 1L),
          discretizations = paradox::p_int(lower = 1L, default = 32L),
          thresholds = paradox::p_int(lower = 1L, default = 1L),
          reduction = paradox::p_fct(c("max", "mean"), default = "max"),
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
      .calculate = function(task, nfeat) {
        x <- as.data.frame(task$data(cols = task$feature_names))
        arguments <- c(list(x = x, y = task$truth(), p_values = "none"),
                       self$param_set$get_values())
        ranked <- do.call(rank_variables, arguments)
        stats::setNames(ranked$gain, ranked$variable)
      }
    )
  )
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
