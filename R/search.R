# The steps shared by rank_variables() and gain_tuples(): checking the
# arguments, running the search and describing what ran.

# Checks every argument and returns what the search needs, plus the record
# of parameters that the result carries.
prepare_search <- function(x, y, tuple_size, thresholds, discretizations, seed, spread,
                           pseudo_count, reduction, focus, engine, threads) {
  data <- as_measurements(x)
  check_finite(data)
  labels <- variable_names(data)
  decision <- as_decision(y, nrow(data))
  tuple_size <- check_count(tuple_size, "tuple_size", lower = 1)
  if (tuple_size > ncol(data)) {
    fail("'tuple_size' is ", tuple_size, " but 'x' has only ", ncol(data), " variable",
         if (ncol(data) != 1L) "s", "; a tuple holds distinct variables")
  }
  thresholds <- check_count(thresholds, "thresholds", lower = 1)
  discretizations <- check_count(discretizations, "discretizations", lower = 1)
  spread <- check_number(spread, "spread", lower = 0, upper = 1)
  reduction <- check_choice(reduction, c("max", "mean"), "reduction")
  engine <- check_choice(engine, c("auto", engine_names()), "engine")
  pseudo_count <- check_number(pseudo_count, "pseudo_count", lower = 0)
  focus <- focus_columns(focus, labels)
  threads <- check_threads(threads)
  engine <- choose_engine(engine, discretizations, thresholds, tuple_size)
  check_memory(nrow(data), ncol(data), discretizations, thresholds, tuple_size,
               if (threads > 0L) threads else openmp_threads(),
               lanes = engine_lanes(engine), packed = engine == "bits")
  seed <- check_seed(seed)
  parameters <- list(tuple_size = tuple_size, thresholds = thresholds,
                     discretizations = discretizations, seed = seed, spread = spread,
                     pseudo_count = pseudo_count, reduction = reduction,
                     focus = labels[focus], engine = engine,
                     threads = if (threads > 0L) threads else NULL,
                     decision = decision$labels)
  list(data = data, decision = decision$code, focus = focus, labels = labels,
       parameters = parameters, threads = threads)
}

# Runs the prepared search; output type 0 gives the per-variable maxima, 1
# the tuple report.
run_search <- function(prepared, output_type, gain_threshold = 0) {
  p <- prepared$parameters
  search_call(prepared$data, prepared$decision, prepared$focus, output_type,
              engine_index(p$engine), p$tuple_size, p$thresholds, p$discretizations, p$seed,
              p$spread, p$pseudo_count, match(p$reduction, c("max", "mean")) - 1L,
              gain_threshold, prepared$threads)
}

# Splits formula and data into measurements and decision.
formula_parts <- function(formula, data, fun) {
  if (missing(data) || !is.data.frame(data)) {
    fail(fun, "() with a formula needs a data frame in 'data', as in ",
         fun, "(Class ~ ., data = df)")
  }
  if (length(formula) != 3L) {
    fail("the formula needs the decision on its left side, as in Class ~ .")
  }
  frame <- stats::model.frame(formula, data = data, na.action = stats::na.pass,
                              drop.unused.levels = FALSE)
  response <- attr(attr(frame, "terms"), "response")
  x <- frame[-response]
  attr(x, "terms") <- NULL
  if (ncol(x) == 0L) fail("the formula selects no variables besides the decision")
  list(x = x, y = frame[[response]])
}

# A line describing the decision's coding, as 0 = "a", 1 = "b".
decision_line <- function(labels) {
  paste0("0 = \"", labels[["0"]], "\", 1 = \"", labels[["1"]], "\"")
}

# A line describing the search parameters of a result.
parameter_line <- function(p) {
  paste0(p$thresholds, " threshold", if (p$thresholds != 1L) "s", ", ",
         p$discretizations, " discretization", if (p$discretizations != 1L) "s",
         " (", if (p$reduction == "max") "maximum" else "mean", " gain)",
         ", seed ", format(p$seed, scientific = FALSE), ", engine ", p$engine,
         if (length(p$focus) > 0L) paste0(", focus ", quoted(p$focus, max = 3L)))
}

# How a result's tuples are named: "one at a time", "in pairs", ...
tuple_word <- function(k) {
  words <- c("one at a time", "in pairs", "in triples")
  if (k <= length(words)) words[k] else paste0("in tuples of ", k)
}
