#' zelvora: exhaustive search for informative variables and their interactions
#'
#' The raw entry point is `.C("Zelvora", ..., PACKAGE = "zelvora")`.
#' @keywords internal
"_PACKAGE"
