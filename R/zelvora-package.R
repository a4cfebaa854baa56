# zelvora: exhaustive search for informative variables and their interactions.
# The user-level functions are rank_variables(), gain_tuples() and
# discretize(); the library's own entry point is .C("Zelvora", ...).

.onLoad <- function(libname, pkgname) {
  hook_mlr3_filter()
  register_suggested_methods()
}

.onUnload <- function(libpath) {
  unhook_mlr3_filter()
  unregister_suggested_methods()
}

# Bindings that R6 gives the methods of the mlr3 filter (R/mlr3.R).
utils::globalVariables(c("self", "super"))
