# The tuple report: one row for every tuple member whose gain passes the
# threshold, in the order the search finds them.

gain_tuples <- function(x, ...) UseMethod("gain_tuples")

gain_tuples.default <- function(x, ..., checkpoint = NULL, max_rows = 10000) {
  if (missing(x) && !is.null(checkpoint)) {
    check_no_dots(...)
    return(checkpoint_result(checkpoint, output_type = 1L, check_max_rows(max_rows)))
  }
  if (missing(x)) fail("gain_tuples() needs the data in 'x'")
  as_measurements(x)
  fail("'x' must be a numeric matrix, a data frame or a formula")
}

gain_tuples.matrix <- function(x, y, tuple_size = 2, threshold = 0, thresholds = 1,
                               discretizations = 32, seed = NULL, spread = 0.5,
                               pseudo_count = 1, reduction = c("max", "mean"),
                               focus = NULL,
                               engine = "auto",
                               threads = NULL, max_rows = 10000,
                               na_action = c("fail", "omit", "level"), shards = 1, checkpoint = NULL,
                               progress = NULL, ...) {
  check_no_dots(...)
  if (missing(y)) fail("gain_tuples() needs the decision in 'y'")
  threshold <- check_number(threshold, "threshold")
  max_rows <- check_max_rows(max_rows)
  prepared <- prepare_search(x, y, tuple_size, thresholds, discretizations, seed, spread,
                             pseudo_count, reduction, focus, engine,
                             threads, na_action = na_action, report_rows = max_rows)
  prepared <- with_long_run(prepared, seed, shards, checkpoint, progress)
  # The search keeps only the rows returned, so that a long walk with a low
  # threshold needs no memory for the rest.
  if (is.finite(max_rows)) prepared$max_rows <- max_rows
  report <- run_search(prepared, output_type = 1L, gain_threshold = threshold)
  prepared$parameters$threshold <- threshold
  capped_tuple_table(report, prepared, max_rows)
}

# The report as a table, of at most max_rows rows: the largest gains, in the
# order of the search. `passed` counts every member that passed, kept or not.
capped_tuple_table <- function(report, prepared, max_rows) {
  passed <- if (is.null(report$passed)) length(report$gain) else report$passed
  if (passed <= .Machine$integer.max) passed <- as.integer(passed)
  prepared$parameters$passed <- passed
  if (passed > max_rows) {
    message(format(passed, scientific = FALSE), " tuple members passed the threshold; ",
            "returning the ",
            max_rows, " largest gains (max_rows = Inf returns all, a higher threshold ",
            "fewer)")
    keep <- sort(utils::head(order(-report$gain, seq_along(report$gain)), max_rows))
    report <- list(variable = report$variable[keep], gain = report$gain[keep],
                   members = report$members[keep, , drop = FALSE])
  }
  prepared$parameters$kept <- length(report$gain)
  tuple_table(report, prepared)
}

# max_rows: a whole number of 0 or more, or Inf.
check_max_rows <- function(max_rows) {
  if (identical(max_rows, Inf)) return(Inf)
  check_count(max_rows, "max_rows", lower = 0, upper = 2^31 - 1)
}

gain_tuples.data.frame <- gain_tuples.matrix
gain_tuples.sparseMatrix <- gain_tuples.matrix

gain_tuples.formula <- function(x, data, ..., na.action = NULL) {
  parts <- formula_parts(x, data, "gain_tuples")
  do.call(gain_tuples.matrix, c(list(parts$x, parts$y), formula_arguments(na.action, ...)))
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
  n <- check_shown(n)
  p <- attr(x, "parameters")
  plain <- x
  class(plain) <- setdiff(class(x), "zelvora_tuples")
  if (is.null(p) || !all(c("variable", "gain") %in% names(x))) {
    print(plain, digits = digits, ...)
    return(invisible(x))
  }
  passed <- if (is.null(p$passed)) nrow(x) else p$passed
  kept <- if (is.null(p$kept)) passed else p$kept
  # Rows taken out by the user (head(), [) are not the largest gains.
  rows <- if (nrow(x) != kept) paste0(", ", nrow(x), " of them shown in this subset")
          else if (kept < passed) paste0(", the ", kept, " largest kept (max_rows)")
  cat("Tuple members with gain above ", format(p$threshold), ", ",
      tuple_word(p$tuple_size), " (tuple size ", p$tuple_size, "): ", passed, " passed",
      rows, "\n", sep = "")
  if (!is.null(p$objects)) cat("gain: ", gain_unit(p), "\n", sep = "")
  cat("Decision: ", decision_line(p$decision), "\n", objects_line(p), parameter_line(p),
      "\n", sep = "")
  if (nrow(x) == 0L) return(invisible(x))
  shown <- utils::head(order(-plain$gain, seq_len(nrow(plain))), n)
  if (length(shown) > 0L && length(shown) < nrow(x)) {
    cat("The ", length(shown), " largest gains:\n", sep = "")
  }
  if (length(shown) > 0L) print(as.data.frame(plain)[shown, , drop = FALSE], digits = digits, ...)
  if (length(shown) < nrow(x)) {
    cat("... ", nrow(x) - length(shown), " more; the data frame keeps the order of the ",
        "search, print(x, n = Inf) shows all\n", sep = "")
  }
  invisible(x)
}

# The pair map: the n variables with the largest gains in the report, best
# first, on both axes of a symmetric matrix. The cell of a and b shows what
# the two add beyond the better of them alone: in a pair, a's gain is what a
# adds to b, so the smaller of the two members' gains is the pair's gain less
# the larger single gain; in larger tuples, the largest such smaller gain of
# a and b over the tuples that hold both. An exclusive-or pair lights up, a
# strong single variable with noise partners does not. Tuples of one are
# drawn as bars.
plot.zelvora_tuples <- function(x, n = 25, col = NULL, main = NULL, ...) {
  p <- attr(x, "parameters")
  members <- attr(x, "members")
  if (nrow(x) == 0L) fail("no tuple passed the threshold, so there is nothing to plot")
  unit <- if (!is.null(p$objects)) gain_unit(p) else "bits"
  if (is.null(members) || ncol(members) < 2L) {
    best <- tapply(x$gain, x$variable, max)
    best <- utils::head(sort(best, decreasing = TRUE), n)
    horizontal_bars(rev(unname(best)), rev(names(best)), col = if (is.null(col)) "steelblue"
                    else col, main = if (is.null(main)) "Largest gains" else main,
                    xlab = paste0("information gain (", unit, ")"), ...)
    return(invisible(x))
  }
  best <- tapply(x$gain, x$index, max)
  chosen <- as.integer(names(best))[utils::head(order(-best, as.integer(names(best))), n)]
  heat <- pair_synergy(x$index, x$gain, members, chosen)
  names_of <- x$variable[match(chosen, x$index)]
  if (is.null(col)) col <- grDevices::hcl.colors(64, "YlOrRd", rev = TRUE)
  if (is.null(main)) {
    main <- paste0("What pairs add, ", tuple_word(p$tuple_size), ": top ", length(chosen),
                   " variables")
  }
  # Rows left out by max_rows have gains up to the smallest one kept.
  limit <- if (is.null(p$threshold)) 0 else p$threshold
  if (!is.null(p$kept) && !is.null(p$passed) && p$kept < p$passed) limit <- min(x$gain)
  heatmap_plot(heat, names_of, col = col, main = main,
               caption = paste0("colour: gain of the pair beyond its better member alone ",
                                "(the smaller of the two members' gains",
                                if (ncol(members) > 2L) " in their best tuple", "), ",
                                unit, "; white: not in the report (at most ",
                                format(signif(limit, 3)), ")"),
               scale_label = "pair adds", ...)
  invisible(x)
}

# The symmetric matrix of what each pair of the `chosen` columns adds, from
# the rows of a report (member index, gain, members of its tuple); NA where
# the report lacks a member's gain.
pair_synergy <- function(index, gain, members, chosen) {
  size <- ncol(members)
  tuple <- match(do.call(paste, as.data.frame(members)),
                 unique(do.call(paste, as.data.frame(members))))
  first <- !duplicated(tuple)
  tuple_members <- members[first, , drop = FALSE][order(tuple[first]), , drop = FALSE]
  # The gain of every member of every tuple, by its position in the tuple.
  position <- max.col(members == index, ties.method = "first")
  gains <- matrix(NA_real_, nrow(tuple_members), size)
  gains[cbind(tuple, position)] <- gain
  k <- length(chosen)
  heat <- matrix(NA_real_, k, k)
  for (a in seq_len(size - 1L)) {
    for (b in (a + 1L):size) {
      i <- match(tuple_members[, a], chosen)
      j <- match(tuple_members[, b], chosen)
      value <- pmin(gains[, a], gains[, b])
      ok <- !is.na(i) & !is.na(j) & !is.na(value)
      if (!any(ok)) next
      cell <- stats::aggregate(value[ok], list(i = i[ok], j = j[ok]), max)
      heat[cbind(cell$i, cell$j)] <- pmax(heat[cbind(cell$i, cell$j)], cell$x, na.rm = TRUE)
    }
  }
  upper <- upper.tri(heat)
  heat[upper] <- pmax(heat[upper], t(heat)[upper], na.rm = TRUE)
  heat[lower.tri(heat)] <- t(heat)[lower.tri(heat)]
  heat
}

# A square heatmap with labelled axes and a colour scale from 0, fitted to the
# device; heat[i, j] is drawn in column i, row j from the top, the diagonal in
# grey.
heatmap_plot <- function(heat, labels, col, main, caption, scale_label, ...) {
  size <- graphics::par("fin")
  k <- length(labels)
  cex <- min(1, max(0.3, 0.85 * (min(size) - 2) / k / graphics::par("csi")))
  labels <- shorten_labels(labels, 0.3 * min(size), cex)
  width <- max(graphics::strwidth(labels, units = "inches", cex = cex)) + 0.45
  old <- graphics::par(mai = c(width + 0.5, width, 0.8, 1.1))
  on.exit(graphics::par(old))
  range <- c(0, max(heat, 0, na.rm = TRUE))
  if (range[1] == range[2]) range[2] <- 1
  diagonal <- matrix(NA_real_, k, k)
  diag(diagonal) <- 1
  graphics::image(seq_len(k), seq_len(k), diagonal[, rev(seq_len(k)), drop = FALSE],
                  col = "grey85", axes = FALSE, xlab = "", ylab = "",
                  main = fit_title(main, size[1]))
  graphics::image(seq_len(k), seq_len(k), heat[, rev(seq_len(k)), drop = FALSE], col = col,
                  zlim = range, add = TRUE, ...)
  graphics::axis(1, at = seq_len(k), labels = labels, las = 2, cex.axis = cex, tick = FALSE)
  graphics::axis(2, at = rev(seq_len(k)), labels = labels, las = 1, cex.axis = cex,
                 tick = FALSE)
  graphics::box()
  graphics::mtext(paste(strwrap(caption, width = max(30, 12 * size[1])), collapse = "\n"),
                  side = 1, line = (width + 0.1) / graphics::par("csi"), cex = 0.8,
                  padj = 0)
  # Colour scale in the right margin, with its label above it.
  usr <- graphics::par("usr")
  left <- usr[2] + 0.03 * (usr[2] - usr[1])
  right <- usr[2] + 0.07 * (usr[2] - usr[1])
  steps <- seq(usr[3], usr[4], length.out = length(col) + 1L)
  graphics::rect(left, utils::head(steps, -1L), right, steps[-1L], col = col, border = NA,
                 xpd = NA)
  graphics::text(right, c(usr[3], usr[4]), vapply(signif(range, 3), format, ""), pos = 4,
                 xpd = NA, cex = 0.8)
  graphics::text((left + right) / 2, usr[4] + 0.02 * (usr[4] - usr[3]), scale_label,
                 pos = 3, xpd = NA, cex = 0.8)
}
