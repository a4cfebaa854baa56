# Per-variable ranking: every variable's largest information gain in any
# tuple of the requested size.

rank_variables <- function(x, ...) UseMethod("rank_variables")

rank_variables.default <- function(x, ...) {
  if (missing(x)) fail("rank_variables() needs the data in 'x'")
  as_measurements(x)
  fail("'x' must be a numeric matrix, a data frame or a formula")
}

rank_variables.matrix <- function(x, y, tuple_size = 1, thresholds = 1,
                                  discretizations = 32, seed = NULL, spread = 0.5,
                                  pseudo_count = 1, reduction = c("max", "mean"),
                                  focus = NULL,
                                  engine = c("auto", "scalar", "avx", "avx2", "bits"),
                                  threads = NULL, p_values = c("fit", "permutation", "none"),
                                  permutations = 100, p_adjust = "holm", ...) {
  check_no_dots(...)
  if (missing(y)) fail("rank_variables() needs the decision in 'y'")
  relevance <- check_p_value_arguments(p_values, permutations, p_adjust)
  prepared <- prepare_search(x, y, tuple_size, thresholds, discretizations, seed, spread,
                             pseudo_count, reduction, focus, engine,
                             threads)
  gains <- run_search(prepared, output_type = 0L)
  with_p_values(ranking(gains, prepared), gains, prepared, relevance)
}

rank_variables.data.frame <- rank_variables.matrix

rank_variables.formula <- function(x, data, ...) {
  parts <- formula_parts(x, data, "rank_variables")
  rank_variables.matrix(parts$x, parts$y, ...)
}

# The ranking as a data frame in column order, with the parameters attached.
ranking <- function(gains, prepared) {
  result <- data.frame(variable = prepared$labels, index = seq_along(gains), gain = gains,
                       rank = as.integer(rank(-gains, ties.method = "min")),
                       stringsAsFactors = FALSE)
  attr(result, "parameters") <- prepared$parameters
  class(result) <- c("zelvora_ranking", "data.frame")
  result
}

# The rows of the n largest gains, largest first (ties in column order).
top_variables <- function(x, n) {
  x <- as.data.frame(unclass_ranking(x))
  x[utils::head(order(-x$gain, x$index), n), , drop = FALSE]
}

unclass_ranking <- function(x) {
  class(x) <- setdiff(class(x), "zelvora_ranking")
  x
}

print.zelvora_ranking <- function(x, n = 10, digits = 4, ...) {
  p <- attr(x, "parameters")
  if (is.null(p) || !all(c("variable", "gain", "rank") %in% names(x))) {
    print(unclass_ranking(x), digits = digits, ...)
    return(invisible(x))
  }
  cat("Variables ranked by information gain, ", tuple_word(p$tuple_size),
      " (tuple size ", p$tuple_size, ")\n", sep = "")
  cat("Decision: ", decision_line(p$decision), "\n", parameter_line(p), "\n", sep = "")
  top <- top_variables(x, n)
  columns <- c("rank", "variable", "index", "gain", intersect(c("p_value", "adjusted_p"), names(top)))
  print(top[columns], row.names = FALSE, digits = digits, ...)
  rest <- nrow(x) - nrow(top)
  if (rest > 0L) {
    cat("... ", rest, " more variable", if (rest != 1L) "s",
        "; print(x, n = Inf) shows all\n", sep = "")
  }
  invisible(x)
}

plot.zelvora_ranking <- function(x, n = 20, col = "steelblue", main = NULL,
                                 xlab = "information gain (bits)", ...) {
  p <- attr(x, "parameters")
  top <- top_variables(x, n)
  if (is.null(main)) {
    main <- paste0("Top ", nrow(top), " variables",
                   if (!is.null(p)) paste0(", ", tuple_word(p$tuple_size)))
  }
  labels <- rev(top$variable)
  width <- max(nchar(labels), 3) * graphics::par("cin")[1] * 0.8
  old <- graphics::par(mai = c(1, width + 0.3, 0.8, 0.3))
  on.exit(graphics::par(old))
  graphics::barplot(rev(top$gain), names.arg = labels, horiz = TRUE, las = 1, col = col,
                    main = main, xlab = xlab, border = NA,
                    xlim = c(0, max(top$gain, 0) * 1.04 + 1e-9), ...)
  invisible(x)
}
