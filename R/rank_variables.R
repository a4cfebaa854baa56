# Per-variable ranking: every variable's largest information gain in any
# tuple of the requested size.

rank_variables <- function(x, ...) UseMethod("rank_variables")

rank_variables.default <- function(x, ..., checkpoint = NULL) {
  if (missing(x) && !is.null(checkpoint)) {
    check_no_dots(...)
    return(checkpoint_result(checkpoint, output_type = 0L))
  }
  if (missing(x)) fail("rank_variables() needs the data in 'x'")
  as_measurements(x)
  fail("'x' must be a numeric matrix, a data frame or a formula")
}

rank_variables.matrix <- function(x, y, tuple_size = 1, thresholds = 1,
                                  discretizations = 32, seed = NULL, spread = 0.5,
                                  pseudo_count = 1, reduction = c("max", "mean"),
                                  focus = NULL,
                                  engine = "auto",
                                  threads = NULL,
                                  p_values = c("grouped", "permutation", "fit", "none"),
                                  permutations = NULL, p_adjust = "BH",
                                  p_statistic = NULL,
                                  na_action = c("fail", "omit", "level"), shards = 1,
                                  checkpoint = NULL, progress = NULL, ...) {
  check_no_dots(...)
  if (missing(y)) fail("rank_variables() needs the decision in 'y'")
  relevance <- check_p_value_arguments(p_values, permutations, p_adjust, p_statistic)
  prepared <- prepare_search(x, y, tuple_size, thresholds, discretizations, seed, spread,
                             pseudo_count, reduction, focus, engine,
                             threads, na_action = na_action, defer_missing = TRUE)
  prepared <- with_long_run(prepared, seed, shards, checkpoint, progress)
  observed <- ranking_search(prepared, relevance)
  ranking_with_p_values(observed$gains, prepared, relevance, observed)
}

rank_variables.data.frame <- rank_variables.matrix
rank_variables.sparseMatrix <- rank_variables.matrix

rank_variables.formula <- function(x, data, ..., na.action = NULL) {
  parts <- formula_parts(x, data, "rank_variables")
  do.call(rank_variables.matrix, c(list(parts$x, parts$y), formula_arguments(na.action, ...)))
}

# The ranking as a data frame in rank order (best first, ties in column
# order), with the parameters attached. Variables that a search one at a
# time with a focus did not search have NA.
ranking <- function(gains, prepared) {
  p <- prepared$parameters
  if (p$tuple_size == 1L && length(prepared$focus) > 0L) {
    gains[-prepared$focus] <- NA_real_
  }
  # A stable sort keeps tied gains in column order.
  order <- order(-gains, na.last = TRUE, method = "radix")
  sorted <- gains[order]
  # A data frame built as data.frame() would build it, without its checks.
  structure(list(variable = prepared$labels[order], index = order, gain = sorted,
                 mi = sorted / (p$objects + p$pseudo_count), rank = sorted_ranks(sorted)),
            row.names = c(NA_integer_, -length(order)), parameters = p,
            class = c("zelvora_ranking", "data.frame"))
}

# The ranks of gains sorted from the largest (NA last): each tied run takes
# the rank of its first row, as rank(ties.method = "min") gives them; NA
# stays NA.
sorted_ranks <- function(sorted) {
  n <- length(sorted)
  starts <- c(TRUE, sorted[-1L] != sorted[-n])
  starts[is.na(starts)] <- TRUE
  ranks <- cummax(seq_len(n) * starts)
  ranks[is.na(sorted)] <- NA_integer_
  ranks
}

# How many rows a print method shows: a whole number of 0 or more, or Inf.
check_shown <- function(n) {
  if (identical(n, Inf)) return(Inf)
  check_count(n, "n", lower = 0)
}

# The rows of the n largest gains, largest first (ties in column order);
# variables that were not searched come last.
top_variables <- function(x, n) {
  x <- as.data.frame(unclass_ranking(x))
  x[utils::head(order(-x$gain, x$index, na.last = TRUE), n), , drop = FALSE]
}

unclass_ranking <- function(x) {
  class(x) <- setdiff(class(x), "zelvora_ranking")
  x
}

# What a gain counts: bits summed over the objects and the pseudo-count.
gain_unit <- function(p) {
  paste0("bits summed over ", p$objects, " objects",
         if (p$pseudo_count > 0) paste0(" + pseudo-count ", format(p$pseudo_count)))
}

# A line saying which objects were searched.
objects_line <- function(p) {
  missing <- if (length(p$missing_class) > 0L) {
    paste0("Missing values as a class of their own in ", quoted(p$missing_class, max = 3L), "\n")
  }
  if (is.null(p$omitted) || p$omitted == 0L) return(missing)
  paste0(p$omitted, " object", if (p$omitted != 1L) "s", " with missing values left out\n",
         missing)
}

print.zelvora_ranking <- function(x, n = 10, digits = 4, ...) {
  n <- check_shown(n)
  p <- attr(x, "parameters")
  if (is.null(p) || is.null(p$objects) || !all(c("variable", "gain", "rank") %in% names(x))) {
    print(unclass_ranking(x), digits = digits, ...)
    return(invisible(x))
  }
  cat("Variables ranked by information gain, ", tuple_word(p$tuple_size),
      " (tuple size ", p$tuple_size, ")\n", sep = "")
  cat("gain: ", gain_unit(p), "; mi = gain / ", format(p$objects + p$pseudo_count),
      " (bits per object)\n", sep = "")
  cat("Decision: ", decision_line(p$decision), "\n", objects_line(p), parameter_line(p),
      "\n", sep = "")
  searched <- !is.na(x$gain)
  if (p$tuple_size == 1L && length(p$focus) > 0L) {
    cat("Only the focus variables were searched; the other ", sum(!searched),
        " have NA\n", sep = "")
  }
  details <- attr(x, "p_values")
  if (!is.null(details)) {
    cat(p_value_words(details), ", ", adjustment_words(details$adjustment), "\n", sep = "")
  }
  top <- top_variables(x, n)
  columns <- intersect(c("rank", "variable", "index", "gain", "mi", "p_value", "adjusted_p"),
                       names(top))
  if (nrow(top) > 0L) print(top[columns], row.names = FALSE, digits = digits, ...)
  rest <- nrow(x) - nrow(top)
  if (rest > 0L) {
    cat("... ", rest, " more variable", if (rest != 1L) "s",
        "; print(x, n = Inf) shows all\n", sep = "")
  }
  invisible(x)
}

# Bars of the top gains, scaled to the largest one shown; with more than
# `curve_above` variables, the sorted gains as a curve. Variables whose
# adjusted p-value is below `level` are marked.
plot.zelvora_ranking <- function(x, n = 20, col = "steelblue", main = NULL, xlab = NULL,
                                 level = 0.05, ...) {
  level <- check_number(level, "level", lower = 0, upper = 1)
  p <- attr(x, "parameters")
  top <- top_variables(x, n)
  top <- top[!is.na(top$gain), , drop = FALSE]
  if (nrow(top) == 0L) fail("the ranking has no searched variable to plot")
  if (is.null(main)) {
    main <- paste0("Top ", nrow(top), if (nrow(top) == 1L) " variable" else " variables",
                   if (!is.null(p)) paste0(", ", tuple_word(p$tuple_size)))
  }
  unit <- if (!is.null(p$objects)) paste0("information gain (", gain_unit(p), ")")
          else "information gain (bits)"
  passing <- if (!is.null(top$adjusted_p)) !is.na(top$adjusted_p) & top$adjusted_p < level
  key <- if (!is.null(passing)) {
    paste0("adjusted p < ", format(level), ": ", sum(passing), " of ", nrow(top), " shown")
  }
  if (nrow(top) > curve_above) {
    gain_curve(top$gain, top$variable, passing, col = col, main = main,
               ylab = if (is.null(xlab)) unit else xlab, key = key, ...)
  } else {
    colours <- if (is.null(passing)) col else ifelse(passing, col, "grey75")
    horizontal_bars(rev(top$gain), rev(top$variable), col = rev(colours), main = main,
                    xlab = if (is.null(xlab)) unit else xlab, ...)
    if (!is.null(key)) {
      graphics::legend("bottomright", legend = c(key, "not passing"), fill = c(col, "grey75"),
                       border = NA, bty = "n", cex = 0.8, inset = c(0.01, 0.01))
    }
  }
  invisible(x)
}

# Beyond this many variables, bars would be thinner than a pixel.
curve_above <- 200L

# Gains sorted from the largest, as a curve over their ranks, with the top
# names written beside their points and the variables that pass the level
# drawn in `col` up to a dashed line after the last of them.
gain_curve <- function(gains, labels, passing, col, main, ylab, key, ...) {
  size <- graphics::par("fin")
  old <- graphics::par(mai = c(0.9, 0.9, 0.8, 0.3))
  on.exit(graphics::par(old))
  rank <- seq_along(gains)
  graphics::plot(rank, gains, type = "l", col = "grey40", log = "x", xlab = "rank",
                 ylab = ylab, main = fit_title(main, size[1]),
                 ylim = c(0, max(gains, 0) * 1.04 + 1e-9), yaxs = "i", ...)
  if (!is.null(passing) && any(passing)) {
    graphics::points(rank[passing], gains[passing], pch = 19, cex = 0.5, col = col)
    graphics::abline(v = max(rank[passing]) + 0.5, lty = 2, col = col)
    graphics::legend("topright", legend = key, pch = 19, col = col, bty = "n", cex = 0.8)
  }
  named <- utils::head(rank, 5L)
  graphics::text(named, gains[named], labels[named], pos = 4, cex = 0.7, xpd = NA)
}

# A horizontal bar chart whose labels fit the device: the text shrinks to the
# height of a bar, and labels wider than 40% of the device are cut short.
horizontal_bars <- function(values, labels, col, main, xlab, ...) {
  size <- graphics::par("fin")
  bar_height <- max(size[2] - 1.6, 0.5) / length(values)
  cex <- min(1, max(0.3, 0.85 * bar_height / graphics::par("csi")))
  labels <- shorten_labels(labels, 0.35 * size[1], cex)
  width <- max(graphics::strwidth(labels, units = "inches", cex = cex))
  old <- graphics::par(mai = c(0.9, width + 0.45, 0.8, 0.3))
  on.exit(graphics::par(old))
  graphics::barplot(values, names.arg = labels, horiz = TRUE, las = 1, col = col,
                    main = fit_title(main, size[1]), xlab = xlab, border = NA,
                    cex.names = cex, xlim = c(0, max(values, 0) * 1.04 + 1e-9), ...)
}

# Labels cut short (with "...") to at most `limit` inches, keeping a third of
# their start and more of their end, which often tells them apart.
shorten_labels <- function(labels, limit, cex) {
  for (i in seq_along(labels)) {
    full <- labels[i]
    keep <- nchar(full)
    while (keep > 6L && graphics::strwidth(labels[i], units = "inches", cex = cex) > limit) {
      keep <- keep - 2L
      head <- ceiling(keep / 3)
      labels[i] <- paste0(substr(full, 1L, head), "...",
                          substr(full, nchar(full) - (keep - head) + 1L, nchar(full)))
    }
  }
  labels
}

# A title that fits the device's width, on two lines if need be.
fit_title <- function(main, width) {
  if (graphics::strwidth(main, units = "inches", cex = 1.2) <= width - 0.4) return(main)
  paste(strwrap(main, width = max(20, nchar(main) / 2 + 5)), collapse = "\n")
}
