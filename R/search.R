# The steps shared by rank_variables() and gain_tuples(): checking the
# arguments, running the search and describing what ran.

# Checks every argument and returns what the search needs, plus the record
# of parameters that the result carries.
prepare_search <- function(x, y, tuple_size, thresholds, discretizations, seed, spread,
                           pseudo_count, reduction, focus, engine, threads,
                           na_action = "fail", report_rows = 0, defer_missing = FALSE) {
  if (is.null(y)) fail("'y' (the decision) is missing")
  complete <- prepare_data(x, y, na_action, defer_missing = defer_missing)
  data <- complete$data
  labels <- variable_names(data)
  decision <- complete$decision
  tuple_size <- check_count(tuple_size, "tuple_size", lower = 1)
  if (tuple_size > ncol(data)) {
    fail("'tuple_size' is ", tuple_size, " but 'x' has only ", ncol(data), " variable",
         if (ncol(data) != 1L) "s", "; a tuple holds distinct variables")
  }
  thresholds <- check_thresholds(thresholds, labels)
  classes <- variable_classes(data, thresholds)
  discretizations <- check_count(discretizations, "discretizations", lower = 1)
  spread <- check_number(spread, "spread", lower = 0, upper = 1)
  reduction <- check_choice(reduction, c("max", "mean"), "reduction")
  engine <- check_choice(engine, c("auto", engine_names()), "engine")
  pseudo_count <- check_number(pseudo_count, "pseudo_count", lower = 0, upper = 2^53)
  focus <- focus_columns(focus, labels)
  threads_named <- !is.null(threads)
  threads <- check_threads(threads)
  # Counters are sized for the variable of most classes (the bits engine's
  # masks for each variable's own).
  engine <- choose_engine(engine, discretizations, max(classes, 2L) - 1L, tuple_size,
                          length(decision$labels))
  check_memory(nrow(data), ncol(data), discretizations, max(classes, 2L) - 1L, tuple_size,
               threads,
               engine = engine, report_rows = report_rows,
               unordered = any(attr(data, "unordered_levels") > 0) ||
                 !is.null(attr(data, "missing_class")) || any(classes != max(classes)),
               decision_classes = length(decision$labels),
               walk_tuples = walk_total(ncol(data), tuple_size, focus),
               classes = classes, focus_variables = length(focus),
               few_values = if (engine == "bits" && tuple_size == 3) few_values(data) else
                 c(0L, 0L))
  seed <- check_seed(seed)
  parameters <- list(tuple_size = tuple_size, thresholds = thresholds,
                     classes = stats::setNames(classes, labels),
                     missing_class = labels[which(attr(data, "missing_class") != 0L)],
                     discretizations = discretizations, seed = seed, spread = spread,
                     pseudo_count = pseudo_count, reduction = reduction,
                     focus = labels[focus], engine = engine,
                     threads = threads,
                     decision = decision$labels, objects = nrow(data),
                     omitted = complete$omitted)
  list(data = data, decision = decision$code, focus = focus, labels = labels,
       parameters = parameters, threads = threads, threads_named = threads_named,
       missing_unchecked = complete$missing_unchecked)
}

# The threshold count of every variable: one whole number for all, one per
# variable in column order, or a vector named by column, whose one unnamed
# entry (if any) is that of the columns it does not name. One number stays
# one number; otherwise an integer vector named by `labels`.
check_thresholds <- function(thresholds, labels) {
  refuse_integer64(thresholds, "thresholds")
  if (!is.numeric(thresholds) || length(thresholds) == 0L) {
    fail("'thresholds' must be one whole number, one per variable or a vector named by ",
         "variable, not ", describe_value(thresholds))
  }
  named <- if (is.null(names(thresholds))) rep(FALSE, length(thresholds))
           else !is.na(names(thresholds)) & names(thresholds) != ""
  if (length(thresholds) == 1L && !named) return(check_count(thresholds, "thresholds", lower = 1))
  entry <- ifelse(named, paste0("'", names(thresholds), "'"), paste0("entry ", seq_along(thresholds)))
  bad <- !is.finite(thresholds) | thresholds != round(thresholds) | thresholds < 1 |
    thresholds > .Machine$integer.max
  if (any(bad)) {
    fail("'thresholds' must hold whole numbers of at least 1; ",
         paste0(utils::head(entry[bad], 5L), " is ", format(utils::head(thresholds[bad], 5L)),
                collapse = ", "))
  }
  values <- as.integer(thresholds)
  if (!any(named)) {
    if (length(values) != length(labels)) {
      fail("'thresholds' has ", length(values), " values but 'x' has ", length(labels),
           " variable", if (length(labels) != 1L) "s", "; give one number for all, one per ",
           "variable in column order, or name the variables, as in c(", labels[1], " = 4)")
    }
    return(stats::setNames(values, labels))
  }
  given <- names(thresholds)[named]
  unknown <- setdiff(given, labels)
  if (length(unknown) > 0L) {
    fail("'thresholds' names ", if (length(unknown) > 1L) "variables" else "a variable",
         " that 'x' does not have: ", quoted(unknown), "; its variables are ", quoted(labels))
  }
  repeated <- unique(c(given[duplicated(given)], intersect(given, labels[duplicated(labels)])))
  if (length(repeated) > 0L) {
    fail("'thresholds' names ", quoted(repeated), " more than once, or a name that several ",
         "columns share; give each variable one value (by column order if names repeat)")
  }
  if (sum(!named) > 1L) {
    fail("'thresholds' has ", sum(!named), " unnamed values among named ones; at most one ",
         "unnamed value may stand for the variables that are not named")
  }
  others <- setdiff(labels, given)
  if (length(others) > 0L && all(named)) {
    fail("'thresholds' names ", length(given), " of the ", length(labels), " variables; ",
         "give a value for ", quoted(others), " too, or add one unnamed value for the ",
         "others, as in c(1, ", given[1], " = ", values[named][1], ")")
  }
  result <- rep(if (any(!named)) values[!named] else 1L, length(labels))
  result[match(given, labels)] <- values[named]
  stats::setNames(result, labels)
}

# The class count of every variable under its thresholds: its cut classes
# (thresholds + 1), or for an unordered variable its levels where they are no
# more (else that many random groups of them), and one more where its missing
# values form a class of their own.
variable_classes <- function(data, thresholds) {
  variables <- ncol(data)
  t <- rep_len(as.integer(thresholds), variables)
  levels <- attr(data, "unordered_levels")
  if (is.null(levels)) levels <- integer(variables)
  classes <- t + 1L
  coded <- levels > 0L
  if (any(coded)) classes[coded] <- pmin(classes[coded], as.integer(levels[coded]))
  missing <- attr(data, "missing_class")
  if (!is.null(missing)) classes <- classes + (missing != 0L)
  classes
}

# What besides its tie pattern sets the null law of a variable's gain: its
# class count where these differ, and its number of missing values where they
# form a class. "" for every variable when neither applies.
class_keys <- function(prepared) {
  data <- prepared$data
  classes <- variable_classes(data, prepared$parameters$thresholds)
  missing <- attr(data, "missing_class")
  key <- character(ncol(data))
  if (any(classes != classes[1])) key <- paste0(key, classes, " classes ")
  else if (is.null(missing)) return(key)
  if (!is.null(missing)) {
    counts <- if (is_sparse(data)) tabulate(stored_columns(data)[is.na(data@x)], ncol(data))
              else colSums(is.na(data))
    key <- paste0(key, ifelse(counts > 0, paste0(counts, " missing "), ""))
  }
  ifelse(nzchar(key), paste0(key, ": "), "")
}

# A constant column cut as each variable of the prepared search is: one for
# all when their classes are counted alike, else one per variable.
constant_columns <- function(prepared) {
  data <- prepared$data
  classes <- variable_classes(data, prepared$parameters$thresholds)
  thresholds <- prepared$parameters$thresholds
  if (length(thresholds) == 1L && all(classes == thresholds + 1L)) {
    return(matrix(0, nrow(data), 1L))
  }
  # As sparse as the data, so a wide sparse matrix is not matched by a dense one.
  columns <- if (is_sparse(data)) Matrix::sparseMatrix(integer(0), integer(0), x = double(0),
                                                       dims = dim(data))
             else matrix(0, nrow(data), ncol(data))
  attr(columns, "unordered_levels") <- attr(data, "unordered_levels")
  attr(columns, "missing_class") <- attr(data, "missing_class")
  columns
}

# Runs the prepared search; output type 0 gives the per-variable maxima, 1
# the tuple report (at most prepared$max_rows rows of largest gain, with the
# count that passed). Gains that are only the rounding noise of the double
# sums come back as 0. A failure is reported as one of the function that the
# user called.
# Where the check for missing values was deferred, the search refuses them
# in its pass over the values, and the error names them as prepare_data()
# would have.
run_search <- function(prepared, output_type, gain_threshold = 0) {
  if (!isTRUE(prepared$missing_unchecked)) {
    return(run_long_search(prepared, output_type, gain_threshold, prepared$long_run))
  }
  withCallingHandlers(run_long_search(prepared, output_type, gain_threshold, prepared$long_run),
                      error = function(e) refuse_deferred_missing(prepared))
}

# Evaluates `expr`; an error it raises is raised again as one of the user's
# call into the package, with its message and class unchanged.
as_user_error <- function(expr) {
  withCallingHandlers(expr, error = function(e) {
    e$call <- user_call()
    stop(e)
  })
}

# The outermost call of a function of this package on the call stack: the
# one the user made.
user_call <- function() {
  package <- topenv(environment(user_call))
  for (i in seq_len(sys.nframe())) {
    if (identical(topenv(environment(sys.function(i))), package)) return(sys.call(i))
  }
  NULL
}

# Splits formula and data into measurements and decision. The variables are
# the formula's terms (`.` for all other columns, `- v` to leave one out);
# each term must name a column, since the search finds interactions itself.
formula_parts <- function(formula, data, fun) {
  if (missing(data) || !is.data.frame(data)) {
    fail(fun, "() with a formula needs a data frame in 'data', as in ",
         fun, "(Class ~ ., data = df)")
  }
  if (length(formula) != 3L) {
    fail("the formula needs the decision on its left side, as in Class ~ .")
  }
  terms <- tryCatch(stats::terms(formula, data = data),
                    error = function(e) fail("cannot read the formula: ", conditionMessage(e)))
  labels <- attr(terms, "term.labels")
  interactions <- labels[attr(terms, "order") > 1L]
  if (length(interactions) > 0L) {
    fail("the formula has the interaction term", if (length(interactions) > 1L) "s", " ",
         quoted(interactions), ", which ", fun, "() does not take: name each variable ",
         "with + and set tuple_size = 2 (or more) to search interactions")
  }
  if (!is.null(attr(terms, "offset"))) fail("the formula has an offset(), which ", fun,
                                            "() does not take")
  terms_expr <- lapply(labels, str2lang)
  plain <- vapply(terms_expr, is.name, logical(1))
  if (!all(plain)) {
    fail("the formula may only name variables, not transform them: ",
         quoted(labels[!plain]), "; add the transformed values to 'data' as columns")
  }
  if (length(labels) == 0L) fail("the formula selects no variables besides the decision")
  env <- environment(formula)
  if (is.null(env)) env <- parent.frame()
  term_names <- vapply(terms_expr, as.character, character(1))
  unknown <- term_names[!known_names(term_names, data, env)]
  if (length(unknown) > 0L) {
    fail("the formula names ", if (length(unknown) > 1L) "variables" else "a variable",
         " that ", if (length(unknown) > 1L) "are not columns" else "is not a column",
         " of 'data': ", quoted(unknown), "; its columns are ", quoted(names(data)))
  }
  response <- formula[[2L]]
  if (is.name(response) && !known_names(as.character(response), data, env)) {
    fail("the formula's decision '", as.character(response), "' is not a column of 'data'; ",
         "its columns are ", quoted(names(data)))
  }
  x <- lapply(terms_expr, eval, data, env)
  names(x) <- vapply(terms_expr, as.character, character(1))
  lengths <- vapply(x, NROW, numeric(1))
  if (any(lengths != nrow(data))) {
    fail("the formula's variable ", quoted(names(x)[lengths != nrow(data)]),
         " is not a column of 'data' with one value per row")
  }
  x <- structure(x, class = "data.frame", row.names = attr(data, "row.names"))
  list(x = x, y = eval(formula[[2L]], data, env))
}

# Which of `names` a formula can find: columns of `data`, or objects seen
# from the formula's environment.
known_names <- function(names, data, env) {
  names %in% names(data) | vapply(names, exists, logical(1), envir = env)
}

# The arguments of a formula method for the matrix method: `...` with
# na_action set from na.action when that is given.
formula_arguments <- function(na.action, ...) {
  args <- list(...)
  args$na_action <- na_action_of(na.action,
                                 if (is.null(args$na_action)) "fail" else args$na_action)
  args
}

# The na_action that a formula method's na.action argument stands for.
na_action_of <- function(na.action, na_action) {
  if (is.null(na.action)) return(na_action)
  name <- if (is.character(na.action)) na.action else
    if (identical(na.action, stats::na.omit)) "na.omit" else
    if (identical(na.action, stats::na.exclude)) "na.exclude" else
    if (identical(na.action, stats::na.fail)) "na.fail" else ""
  switch(name, na.omit = , na.exclude = "omit", na.fail = "fail",
         fail("'na.action' must be na.omit or na.fail (objects with missing values left ",
              "out or refused); the search cannot use missing values"))
}

# A line describing the decision's coding: 0 = "a", 1 = "b" for two classes,
# else the count and the classes, as 3 classes: a, b, c.
decision_line <- function(labels) {
  if (length(labels) == 2L) {
    return(paste0("0 = \"", labels[["0"]], "\", 1 = \"", labels[["1"]], "\""))
  }
  shown <- utils::head(labels, 12L)
  paste0(length(labels), " classes: ", paste(shown, collapse = ", "),
         if (length(labels) > length(shown)) paste0(" and ", length(labels) - length(shown),
                                                    " more"))
}

# A line describing the search parameters of a result.
parameter_line <- function(p) {
  paste0(thresholds_words(p$thresholds), ", ",
         p$discretizations, " discretization", if (p$discretizations != 1L) "s",
         " (", if (p$reduction == "max") "maximum" else "mean", " gain)",
         ", seed ", format(p$seed, scientific = FALSE), ", engine ", p$engine,
         if (length(p$focus) > 0L) paste0(", focus ", quoted(p$focus, max = 3L)))
}

# The thresholds in words: "1 threshold", "4 thresholds", or for thresholds
# per variable their range, as "1 to 8 thresholds per variable".
thresholds_words <- function(thresholds) {
  range <- unique(range(thresholds))
  paste0(paste(range, collapse = " to "), " threshold", if (max(range) != 1L) "s",
         if (length(thresholds) > 1L) " per variable")
}

# How a result's tuples are named: "one at a time", "in pairs", ...
tuple_word <- function(k) {
  words <- c("one at a time", "in pairs", "in triples")
  if (k <= length(words)) words[k] else paste0("in tuples of ", k)
}
