# The tuple report: one row for every tuple member whose gain passes the
# threshold, in the order the search finds them.

gain_tuples <- function(x, ...) UseMethod("gain_tuples")

gain_tuples.default <- function(x, ...) {
  if (missing(x)) fail("gain_tuples() needs the data in 'x'")
  as_measurements(x)
  fail("'x' must be a numeric matrix, a data frame or a formula")
}

gain_tuples.matrix <- function(x, y, tuple_size = 2, threshold = 0, thresholds = 1,
                               discretizations = 32, seed = NULL, spread = 0.5,
                               pseudo_count = 1, reduction = c("max", "mean"),
                               focus = NULL,
                               engine = c("auto", "scalar", "avx", "avx2", "bits"),
                               threads = NULL, ...) {
  check_no_dots(...)
  if (missing(y)) fail("gain_tuples() needs the decision in 'y'")
  threshold <- check_number(threshold, "threshold")
  prepared <- prepare_search(x, y, tuple_size, thresholds, discretizations, seed, spread,
                             pseudo_count, reduction, focus, engine,
                             threads)
  report <- run_search(prepared, output_type = 1L, gain_threshold = threshold)
  prepared$parameters$threshold <- threshold
  tuple_table(report, prepared)
}

gain_tuples.data.frame <- gain_tuples.matrix

gain_tuples.formula <- function(x, data, ...) {
  parts <- formula_parts(x, data, "gain_tuples")
  gain_tuples.matrix(parts$x, parts$y, ...)
}

# The report as a data frame: the member, its column, its gain, and the
# names of all members of its tuple.
tuple_table <- function(report, prepared) {
  labels <- prepared$labels
  members <- report$members
  result <- data.frame(variable = labels[report$variable], index = report$variable,
                       gain = report$gain, stringsAsFactors = FALSE)
  for (j in seq_len(ncol(members))) {
    result[[paste0("member_", j)]] <- labels[members[, j]]
  }
  colnames(members) <- paste0("member_", seq_len(ncol(members)))
  attr(result, "members") <- members
  attr(result, "parameters") <- prepared$parameters
  class(result) <- c("zelvora_tuples", "data.frame")
  result
}

print.zelvora_tuples <- function(x, n = 10, digits = 4, ...) {
  p <- attr(x, "parameters")
  plain <- x
  class(plain) <- setdiff(class(x), "zelvora_tuples")
  if (is.null(p) || !all(c("variable", "gain") %in% names(x))) {
    print(plain, digits = digits, ...)
    return(invisible(x))
  }
  cat("Tuple members with gain above ", format(p$threshold), ", ",
      tuple_word(p$tuple_size), " (tuple size ", p$tuple_size, "): ", nrow(x),
      " row", if (nrow(x) != 1L) "s", "\n", sep = "")
  cat("Decision: ", decision_line(p$decision), "\n", parameter_line(p), "\n", sep = "")
  if (nrow(x) == 0L) return(invisible(x))
  shown <- utils::head(order(-plain$gain, seq_len(nrow(plain))), n)
  if (length(shown) < nrow(x)) cat("The ", length(shown), " largest gains:\n", sep = "")
  print(as.data.frame(plain)[shown, , drop = FALSE], digits = digits, ...)
  if (length(shown) < nrow(x)) {
    cat("... ", nrow(x) - length(shown), " more; the data frame keeps the order of the ",
        "search, print(x, n = Inf) shows all\n", sep = "")
  }
  invisible(x)
}
