# Which variables are relevant: p-values for the per-variable maxima of the
# search, their adjustment for many variables, and the selection built on them.

p_value_methods <- c("grouped", "permutation", "fit", "none")

# What the grouped p-values test: the gain averaged over discretizations
# whose cuts fall anywhere in the range, or the ranking's gain itself.
p_statistics <- c("averaged", "gain")

# The averaged statistic is the default up to this tuple size; beyond it,
# its own search would cost more than the shuffled ones.
max_averaged_tuple_size <- 2L

# The adjustments for many variables: those of p.adjust() and the step-down
# max-statistic adjustment of the grouped p-values.
p_adjust_methods <- c(stats::p.adjust.methods, "westfall_young")

# The smallest group of variables whose common null law the fit can estimate.
min_fitted_variables <- 20L

# Beyond this many variables the law is fitted to a weighted summary of their
# sorted statistics: the largest `summary_tail` values one by one, the rest
# as evenly spaced order statistics. This keeps the fit at a small, fixed cost.
summary_size <- 200L
summary_tail <- 80L

# Variables whose p-value after Bonferroni's adjustment falls below this are
# left out of the fit.
leave_out_level <- 0.01

# On noise the fitted scale stays below about 2; far above it, most variables
# gain more than variables without information do.
max_null_scale <- 3

# The statistic whose null law is modelled: 2 ln 2 times the gain, which for
# one tuple and one discretization is close to a chi-squared variable with
# (c - 1)(d - 1) c^(k - 1) degrees of freedom: c classes per member, d of
# the decision, k members.
gain_statistic <- function(gains) 2 * log(2) * gains

# Upper tail of the fitted null law, P(chi2_df <= x / scale)^tests, computed
# so that small p-values keep their precision.
null_upper_tail <- function(x, law) {
  q <- stats::pchisq(x / law$scale, law$df, lower.tail = FALSE)
  -expm1(law$tests * log1p(-pmin(q, 1 - 1e-16)))
}

null_log_cdf <- function(x, df, scale) {
  log1p(-pmin(stats::pchisq(x / scale, df, lower.tail = FALSE), 1 - 1e-16))
}

# Sorted values with weights (how many values each one stands for).
value_summary <- function(values) {
  values <- sort(values)
  n <- length(values)
  if (n <= summary_size) return(list(value = values, weight = rep(1, n)))
  bulk <- n - summary_tail
  points <- summary_size - summary_tail
  ends <- round(seq(0, bulk, length.out = points + 1L))
  middles <- ceiling((ends[-1] + ends[-length(ends)] + 1) / 2)
  list(value = c(values[middles], values[(bulk + 1):n]),
       weight = c(diff(ends), rep(1, summary_tail)))
}

# Maximum likelihood fit of the law P(chi2_df <= x / scale)^tests to the
# weighted values below `cut`, conditioned on lying below it, with at least
# one test and a scale of at least 1: the maximum of several statistics is
# never below any one of them, so its upper tail cannot fall faster than one
# chi-squared variable's. Values up to `low` count as censored (only known to
# lie below it): near-zero gains, which the lumped gains of discrete
# variables pile up at, would otherwise rule the likelihood. For given scale
# and degrees of freedom the best number of tests has a closed form, so only
# those two are searched. A solution on a bound of the search is reported as
# such, not as converged.
fit_max_chisq <- function(summary, cut, start, low = 0) {
  censored <- sum(summary$weight[summary$value <= low & summary$value < cut])
  below <- summary$value < cut & summary$value > low
  log_kept <- log(summary$value[below])
  kept <- summary$value[below]
  weight <- summary$weight[below]
  total <- sum(weight)
  profile <- function(par) {
    # Near df = 0 the law approaches its Gumbel limit; the bounds keep the
    # search away from underflow there.
    scale <- 1 + exp(min(par[1], 5))
    df <- exp(min(max(par[2], log(1e-4)), log(1e4)))
    log_cdf <- sum(weight * null_log_cdf(kept, df, scale))
    log_below <- if (is.finite(cut)) null_log_cdf(cut, df, scale) else 0
    log_low <- if (censored > 0) censored * null_log_cdf(low, df, scale) else 0
    tests <- max(1, -total / (log_cdf + log_low - (total + censored) * log_below))
    log_y <- log_kept - log(scale)
    log_density <- (df / 2 - 1) * log_y - exp(log_y) / 2 - df / 2 * log(2) - lgamma(df / 2)
    list(tests = tests, scale = scale, df = df,
         value = total * (log(tests) - log(scale)) - tests * (total + censored) * log_below +
           (tests - 1) * log_cdf + sum(weight * log_density) + tests * log_low)
  }
  negative_log_likelihood <- function(par) {
    value <- suppressWarnings(profile(par)$value)
    if (is.finite(value)) -value else .Machine$double.xmax
  }
  par <- c(log(max(start$scale - 1, 1e-3)), log(start$df))
  best <- stats::optim(par, negative_log_likelihood, control = list(maxit = 1000, reltol = 1e-7))
  law <- profile(best$par)[c("tests", "scale", "df")]
  # The lower bound of df stands for the Gumbel limit, a law of its own.
  law$boundary <- as.character(c(if (best$par[1] >= 5) "scale",
                                 if (best$par[2] >= log(1e4) - 1e-6) "df"))
  law$converged <- best$convergence == 0L && length(law$boundary) == 0L
  law
}

# Fits the null law to one group of variables, robust to the relevant ones.
# A first fit sees only the lower four fifths of the values. Then the values
# that the fitted law calls significant at 1% after Bonferroni are left out,
# the law is refitted to the others (conditioned on lying below the smallest
# value left out), and so on until that set is stable. On noise nothing is
# left out, so every variable informs the tail; strong relevant variables
# cannot widen the law, and weak ones left in only make the p-values
# conservative.
fit_null_law <- function(statistic, nominal_df) {
  usable <- statistic > 0
  summary <- value_summary(statistic[usable])
  values <- summary$value
  first_cut <- sort(statistic[usable])[ceiling(0.8 * sum(usable))]
  # The lowest tenth is censored.
  low <- sort(statistic[usable])[max(1, floor(0.1 * sum(usable)))]
  law <- fit_max_chisq(summary, first_cut, list(scale = 1.1, df = nominal_df), low)
  # At most half of the values are left out.
  lowest_cut <- stats::median(statistic[usable])
  cut <- NA_real_
  tried <- numeric(0)
  for (round in 1:20) {
    flagged <- values[null_upper_tail(values, law) < leave_out_level / length(statistic)]
    next_cut <- if (length(flagged) > 0L) max(min(flagged), lowest_cut) else Inf
    if (identical(next_cut, cut) || next_cut %in% tried) break
    cut <- next_cut
    tried <- c(tried, cut)
    law <- fit_max_chisq(summary, cut, law, low)
  }
  law$left_out <- sum(statistic >= cut)
  law$variables <- length(statistic)
  p_value <- rep(1, length(statistic))
  p_value[usable] <- null_upper_tail(statistic[usable], law)
  list(p_value = p_value, law = law)
}

# The groups of variables that share a null law: with focus variables,
# those outside the focus take part in fewer tuples than those inside.
null_groups <- function(variables, focus) {
  if (length(focus) == 0L) return(list(all = seq_len(variables)))
  list(focus = focus, others = setdiff(seq_len(variables), focus))
}

# The groups split by their members' class counts where these differ, each
# part named after its group and count.
groups_by_classes <- function(groups, classes) {
  if (length(unique(classes)) <= 1L) return(groups)
  parts <- list()
  for (name in names(groups)) {
    members <- groups[[name]]
    for (count in sort(unique(classes[members]))) {
      parts[[paste0(name, ", ", count, " classes")]] <- members[classes[members] == count]
    }
  }
  parts
}

# p-values by fitting the null law to the bulk of every group; nominal_df is
# one start for all groups or one per group.
p_values_by_fit <- function(gains, groups, nominal_df) {
  p_value <- rep(NA_real_, length(gains))
  laws <- list()
  too_few <- character(0)
  for (name in names(groups)) {
    members <- groups[[name]]
    members <- members[!is.na(gains[members])]
    if (length(members) == 0L) next
    # A variable that never gains (a constant one) carries no information.
    p_value[members[gains[members] <= 0]] <- 1
    if (sum(gains[members] > 0) < min_fitted_variables) {
      # The others' p-values stay NA; relevant_variables() says why.
      too_few <- c(too_few, name)
      next
    }
    start <- if (length(nominal_df) > 1L) nominal_df[[name]] else nominal_df
    fitted <- fit_null_law(gain_statistic(gains[members]), start)
    if (fitted$law$scale > max_null_scale) {
      warning("most variables", if (startsWith(name, "others")) " outside the focus",
              " gain more than variables without information would (fitted scale ",
              format(signif(fitted$law$scale, 2)), ", about 1 to 2 on noise), so their ",
              "fitted p-values are too large; use p_values = \"grouped\"", call. = FALSE)
    }
    if (length(fitted$law$boundary) > 0L) {
      warning("the law fitted to the gains", if (startsWith(name, "others")) " outside the focus",
              " lies on the bound of its ", paste(unique(fitted$law$boundary), collapse = " and "),
              ", so its p-values are unreliable; use p_values = \"grouped\"", call. = FALSE)
    }
    p_value[members] <- fitted$p_value
    laws[[name]] <- fitted$law[c("df", "scale", "tests", "left_out", "variables", "converged",
                                 "boundary")]
  }
  list(p_value = p_value,
       details = list(method = "fit", nominal_df = nominal_df, laws = laws, too_few = too_few))
}

# p-values from searches with the decision shuffled: the same discretizations
# (same seed), every variable's gain recorded, pooled within each group.
p_values_by_permutation <- function(gains, prepared, groups, permutations) {
  exceed <- numeric(length(gains))
  pool_size <- numeric(length(gains))
  decision <- prepared$decision
  bar <- NULL
  if (!is.null(prepared$long_run)) {
    bar <- progress_bar(prepared$long_run$progress, permutations,
                        "Searching with shuffled decisions", environment())
  }
  for (b in seq_len(permutations)) {
    null_gains <- with_bar(bar, search_again(prepared, decision[sample.int(length(decision))],
                                             long_run = TRUE))
    if (!is.null(bar)) bar(b)
    for (members in groups) {
      members <- members[!is.na(gains[members])]
      pooled <- sort(null_gains[members])
      # Null gains at least as large as each observed one.
      exceed[members] <- exceed[members] + length(pooled) -
        findInterval(gains[members], pooled, left.open = TRUE)
      pool_size[members] <- pool_size[members] + length(pooled)
    }
  }
  p_value <- (1 + exceed) / (1 + pool_size)
  p_value[is.na(gains)] <- NA_real_
  list(p_value = p_value,
       details = list(method = "permutation", permutations = permutations))
}

# The p-value columns of a ranking, the gains they belong to (constant
# variables gain 0 with the grouped p-values) and the record of how they
# were made.
relevance_columns <- function(gains, prepared, options, observed = NULL) {
  p <- prepared$parameters
  method <- options$p_values
  if (p$tuple_size == 1L && length(prepared$focus) > 0L) {
    # One at a time, variables outside the focus are not searched.
    gains[-prepared$focus] <- NA_real_
  }
  if (method == "grouped") {
    null_sample <- options$permutations
    if (is.null(null_sample)) null_sample <- default_null_sample(p$tuple_size)
    statistic <- tested_statistic(prepared, options)
    tested <- tested_search(prepared, statistic)
    tested_gains <- gains
    masks <- observed$masks
    patterns <- observed$patterns
    if (!is.null(tested)) {
      # As long as the search: it shows its own bar, but a checkpoint folder
      # holds the ranking's search only.
      if (!is.null(tested$long_run)) tested$long_run$checkpoint <- NULL
      observed <- observed_with_masks(tested, pairs = TRUE)
      tested_gains <- if (is.null(observed$gains)) numeric(length(gains)) else observed$gains
      masks <- observed$masks
      patterns <- observed$patterns
      tested_gains[is.na(gains)] <- NA_real_
    }
    # The shuffles follow from the search's seed, so a seed repeats them.
    result <- with_seed(p$seed, p_values_by_groups(
      tested_gains, if (is.null(tested)) prepared else tested, null_sample,
      max_statistic = options$p_adjust == "westfall_young", masks = masks, patterns = patterns,
      observed = is.null(tested) || !is.null(observed$gains)))
    if (!is.null(tested)) result <- with_ranking_gains(result, gains, prepared)
    result$details$statistic <- statistic
  } else {
    # Constant variables gain 0, get the p-value 1 and join no law.
    constant <- !is.na(gains) & constant_after_cutting(prepared, gains)
    gains[constant] <- 0
    groups <- lapply(null_groups(length(gains), prepared$focus), setdiff, which(constant))
    if (p$tuple_size == 1L && length(prepared$focus) > 0L) groups$others <- NULL
    # Variables of different class counts follow different laws: they are
    # pooled only with their own count.
    classes <- variable_classes(prepared$data, p$thresholds)
    groups <- groups_by_classes(groups, classes)
    # A member's cells: its classes against the decision's, in each cell of
    # its partners' classes (at most the largest count).
    decision_classes <- sum(tabulate(prepared$decision + 1L) > 0L)
    nominal_df <- vapply(groups, function(members) {
      own <- if (length(members) > 0L) classes[members[1]] else max(classes)
      (own - 1) * (decision_classes - 1) * max(classes)^(p$tuple_size - 1)
    }, numeric(1))
    if (length(unique(nominal_df)) <= 1L) nominal_df <- unname(nominal_df[1])
    permutations <- if (is.null(options$permutations)) 100L else options$permutations
    result <- if (method == "fit") p_values_by_fit(gains, groups, nominal_df)
              else p_values_by_permutation(gains, prepared, groups, permutations)
    result$p_value[constant] <- 1
    result$gains <- gains
  }
  result$adjusted_p <- if (options$p_adjust == "westfall_young") {
    max_statistic_adjustment(result$empirical_p, result$null_p, result$p_value)
  } else stats::p.adjust(result$p_value, method = options$p_adjust)
  result$details$adjustment <- options$p_adjust
  result
}

# The statistic that the grouped p-values test: `options$p_statistic`, or by
# default the gains averaged over the discretizations up to
# max_averaged_tuple_size, the ranking's gains beyond.
tested_statistic <- function(prepared, options) {
  if (!is.null(options$p_statistic)) return(options$p_statistic)
  if (prepared$parameters$tuple_size <= max_averaged_tuple_size) "averaged" else "gain"
}

# The ranking's search: list(gains, masks, patterns). Where the grouped
# p-values of tuples test its own gains, it is counted on the masks that their
# shuffled searches count against (observed_with_masks()), so the values are
# cut once for all; a checkpoint, shards, missing values or sparse data keep
# it a search of its own (masks and patterns NULL).
ranking_search <- function(prepared, relevance) {
  long_run <- prepared$long_run
  on_masks <- relevance$p_values == "grouped" && prepared$parameters$tuple_size > 1L &&
    is.null(tested_search(prepared, tested_statistic(prepared, relevance))) &&
    is.matrix(prepared$data) && is.null(long_run$checkpoint) &&
    (is.null(long_run$shards) || long_run$shards <= 1L) &&
    !(isTRUE(prepared$missing_unchecked) && anyNA(prepared$data))
  if (!on_masks) return(list(gains = run_search(prepared, output_type = 0L)))
  observed_with_masks(prepared)
}

# The search whose gains the grouped p-values test, where they are not the
# ranking's: the same thresholds, discretizations, seed and pseudo-count, the
# gains averaged over the discretizations, and cuts anywhere in the range.
# NULL where the ranking's own gains are that statistic, or are tested.
tested_search <- function(prepared, statistic) {
  p <- prepared$parameters
  if (statistic == "gain" || (p$reduction == "mean" && p$spread == 1)) return(NULL)
  prepared$parameters$reduction <- "mean"
  prepared$parameters$spread <- 1
  prepared
}

# The variables that every cut of the ranking's search leaves with one class.
# One at a time, such a variable gains exactly what a constant column does;
# the few that do are searched again, against a decision that singles out
# one object, as constant_after_cutting() does in larger tuples.
ranking_constants <- function(prepared, gains) {
  if (prepared$parameters$tuple_size > 1L) return(constant_after_cutting(prepared, gains))
  candidates <- which(constant_after_cutting(prepared, gains, matrix(0, length(gains), 0L)))
  constant <- logical(length(gains))
  if (length(candidates) == 0L) return(constant)
  lone <- integer(nrow(prepared$data))
  lone[1L] <- 1L
  split <- search_again(prepared, lone, focus = candidates, pseudo_count = 0)
  constant[candidates] <- split[candidates] <= 0
  constant
}

# The grouped p-values of another statistic, with the ranking's `gains`: a
# variable that every cut of the ranking leaves with one class gains 0 and
# gets the p-value 1 there too.
with_ranking_gains <- function(result, gains, prepared) {
  constant <- !is.na(gains) & ranking_constants(prepared, gains)
  gains[constant] <- 0
  result$gains <- gains
  result$p_value[constant] <- 1
  if (!is.null(result$null_p)) {
    result$null_p[constant, ] <- 1
    result$empirical_p[constant] <- 1
  }
  result$details$constant <- sort(union(result$details$constant, which(constant)))
  result
}

# Checks the p-value arguments of rank_variables() and relevant_variables().
check_p_value_arguments <- function(p_values, permutations, p_adjust, p_statistic = NULL) {
  p_values <- check_choice(p_values, p_value_methods, "p_values")
  if (!is.null(p_statistic)) {
    p_statistic <- check_choice(p_statistic, p_statistics, "p_statistic")
    if (p_statistic == "averaged" && p_values != "grouped") {
      fail("p_statistic = \"averaged\" is tested by the grouped p-values; use ",
           "p_values = \"grouped\" with it")
    }
  }
  if (!is.null(permutations)) {
    permutations <- check_count(permutations, "permutations", lower = 1)
  }
  if (!is.character(p_adjust) || length(p_adjust) != 1L || !(p_adjust %in% p_adjust_methods)) {
    fail("'p_adjust' must be one of ", paste0("\"", p_adjust_methods, "\"", collapse = ", "),
         " (see ?p.adjust and ?rank_variables), not ", describe_value(p_adjust))
  }
  if (p_adjust == "westfall_young" && p_values != "grouped") {
    fail("p_adjust = \"westfall_young\" adjusts the grouped p-values; use ",
         "p_values = \"grouped\" with it")
  }
  list(p_values = p_values, permutations = permutations, p_adjust = p_adjust,
       p_statistic = p_statistic)
}

# The ranking made from `gains` (in column order), with the p-value columns;
# `observed`, from ranking_search(), may hold the masks its search counted.
ranking_with_p_values <- function(gains, prepared, options, observed = NULL) {
  if (options$p_values == "none") return(ranking(gains, prepared))
  columns <- relevance_columns(gains, prepared, options, observed)
  result <- ranking(columns$gains, prepared)
  result$p_value <- columns$p_value[result$index]
  result$adjusted_p <- columns$adjusted_p[result$index]
  attr(result, "p_values") <- columns$details
  result
}

# The selection -----------------------------------------------------------

relevant_variables <- function(x, ...) UseMethod("relevant_variables")

relevant_variables.default <- function(x, ...) {
  if (missing(x)) fail("relevant_variables() needs the data in 'x'")
  as_measurements(x)
  fail("'x' must be a numeric matrix, a data frame or a formula")
}

relevant_variables.matrix <- function(x, y, ..., level = 0.05, p_values = "grouped",
                                      permutations = NULL, p_adjust = "BH") {
  level <- check_number(level, "level", lower = 0, upper = 1)
  if (identical(p_values, "none")) {
    fail("relevant_variables() needs p-values; use p_values = \"grouped\", \"permutation\" ",
         "or \"fit\"")
  }
  if (missing(y)) fail("relevant_variables() needs the decision in 'y'")
  ranked <- rank_variables(x, y, ..., p_values = p_values, permutations = permutations,
                           p_adjust = p_adjust)
  details <- attr(ranked, "p_values")
  too_few <- details$too_few
  if (length(too_few) > 0L) {
    message <- paste0("the fitted p-values need at least ", min_fitted_variables, " variables",
                      if (all(startsWith(too_few, "others"))) " outside the focus",
                      " to fit their law to; use p_values = \"grouped\"")
    if (all(is.na(ranked$p_value))) fail(message)
    warning(message, "; variables without a p-value are not selected", call. = FALSE)
  }
  if (!is.null(details$smallest_p) && details$smallest_p * (1 + 1e-9) >= level) {
    p <- attr(ranked, "parameters")
    warning("with ", p$objects, " objects, of which ", smallest_class_words(ranked), ", no ",
            "shuffling of the decision can give a p-value below ",
            format(signif(details$smallest_p, 2)), ", so no variable can be relevant at ",
            "level ", format(level), call. = FALSE)
  }
  selection(ranked, level)
}

# The smallest class of a ranking's decision, as "3 are \"yes\"".
smallest_class_words <- function(ranked) {
  smallest <- attr(ranked, "p_values")$smallest_class
  label <- attr(ranked, "parameters")$decision[[as.character(smallest$code)]]
  paste0(smallest$objects, " ", if (smallest$objects == 1) "is" else "are", " \"", label, "\"")
}

relevant_variables.data.frame <- relevant_variables.matrix
relevant_variables.sparseMatrix <- relevant_variables.matrix

relevant_variables.formula <- function(x, data, ..., na.action = NULL) {
  parts <- formula_parts(x, data, "relevant_variables")
  selected <- do.call(relevant_variables.matrix,
                      c(list(parts$x, parts$y), formula_arguments(na.action, ...)))
  attr(selected, "response") <- deparse(x[[2L]])
  selected
}

# The rows of a ranking whose adjusted p-value is below `level`, by rank.
selection <- function(ranked, level) {
  passed <- !is.na(ranked$adjusted_p) & ranked$adjusted_p < level
  order_by_rank <- order(-ranked$gain, ranked$index)
  rows <- order_by_rank[passed[order_by_rank]]
  selected <- ranked[rows, , drop = FALSE]
  rownames(selected) <- NULL
  attr(selected, "parameters") <- attr(ranked, "parameters")
  attr(selected, "p_values") <- attr(ranked, "p_values")
  attr(selected, "selection") <- list(level = level, variables = nrow(ranked),
                                      tested = sum(!is.na(ranked$adjusted_p)))
  class(selected) <- c("zelvora_selection", class(ranked))
  selected
}

selected_names <- function(x) {
  if (!inherits(x, "zelvora_selection")) {
    fail("selected_names() takes the result of relevant_variables()")
  }
  x$variable
}

formula.zelvora_selection <- function(x, ...) {
  response <- attr(x, "response")
  if (is.null(response)) response <- "y"
  terms <- if (nrow(x) == 0L) "1" else vapply(x$variable, as_term, character(1))
  stats::as.formula(paste(response, "~", paste(terms, collapse = " + ")),
                    env = parent.frame())
}

# A variable name as it must be written in a formula.
as_term <- function(name) {
  if (make.names(name) == name) name else paste0("`", gsub("`", "\\\\`", name), "`")
}

adjustment_words <- function(method) {
  switch(method,
         holm = "Holm's adjustment (family-wise error)",
         bonferroni = "Bonferroni's adjustment (family-wise error)",
         hochberg = "Hochberg's adjustment (family-wise error)",
         hommel = "Hommel's adjustment (family-wise error)",
         BH = , fdr = "Benjamini-Hochberg adjustment (false discovery rate)",
         BY = "Benjamini-Yekutieli adjustment (false discovery rate)",
         westfall_young = "step-down max-statistic adjustment (family-wise error)",
         none = "no adjustment for many variables")
}

p_value_words <- function(details) {
  if (details$method == "grouped") {
    return(paste0("p-values ", if (identical(details$statistic, "averaged")) {
                    "of the gain averaged over cuts, "
                  }, "from shuffled decisions, pooled in ", nrow(details$groups),
                  " group", if (nrow(details$groups) != 1L) "s",
                  " of variables with the same null law",
                  if (length(details$constant) > 0L) {
                    paste0(" (", length(details$constant), " constant after cutting: gain 0,",
                           " p-value 1)")
                  }))
  }
  if (details$method != "fit") {
    return(paste0("p-values from ", details$permutations, " permutations of the decision"))
  }
  paste0("p-values from the null law fitted to the bulk",
         if (length(details$too_few) > 0L) {
           paste0(" (NA", if (all(startsWith(details$too_few, "others"))) " outside the focus",
                  ": the fit needs at least ", min_fitted_variables, " variables; ",
                  "p_values = \"grouped\" gives them)")
         })
}

print.zelvora_selection <- function(x, n = 20, digits = 4, ...) {
  n <- check_shown(n)
  s <- attr(x, "selection")
  p <- attr(x, "parameters")
  details <- attr(x, "p_values")
  if (is.null(s) || is.null(p) || is.null(details)) {
    print(unclass_ranking(x), digits = digits, ...)
    return(invisible(x))
  }
  cat(nrow(x), " of ", s$variables, " variable", if (s$variables != 1L) "s",
      " relevant at level ", format(s$level), ", ", tuple_word(p$tuple_size),
      " (tuple size ", p$tuple_size, "),\n", adjustment_words(details$adjustment), ", ",
      p_value_words(details), sep = "")
  if (s$tested < s$variables) cat(" (", s$variables - s$tested, " without a p-value)", sep = "")
  cat("\n")
  if (!is.null(p$objects)) cat("gain: ", gain_unit(p), "\n", sep = "")
  cat("Decision: ", decision_line(p$decision), "\n", objects_line(p), parameter_line(p), "\n",
      sep = "")
  if (nrow(x) == 0L) return(invisible(x))
  plain <- x
  class(plain) <- "data.frame"
  shown <- utils::head(plain, n)
  columns <- intersect(c("variable", "index", "gain", "p_value", "adjusted_p"), names(shown))
  if (nrow(shown) > 0L) print(shown[columns], row.names = FALSE, digits = digits, ...)
  if (nrow(x) > nrow(shown)) {
    cat("... ", nrow(x) - nrow(shown), " more; print(x, n = Inf) shows all\n", sep = "")
  }
  invisible(x)
}
