# Every check runs in R with a message that says what to fix.

test_that("each invalid argument stops with a message that names it", {
  d <- xor_data(n = 40, p = 3)
  x <- d$x
  y <- d$y
  with_value <- function(i, j, value) { m <- x; m[i, j] <- value; m }
  frame <- data.frame(y = y, a = x[, 1], b = x[, 2])
  a_file <- tempfile()
  writeLines("not a folder", a_file)
  on.exit(unlink(a_file))
  cases <- list(
    list(quote(rank_variables(x[, 1], y)), "must be a matrix or a data frame"),
    list(quote(rank_variables(list(1, 2), y)), "numeric matrix or a data frame, not a list"),
    list(quote(rank_variables(matrix("a", 40, 2), y)), "not a character matrix.*as.data.frame"),
    list(quote(rank_variables(data.frame(a = x[, 1], g = I(as.list(y))), y)),
         "'g \\(AsIs\\)' is not"),
    list(quote(rank_variables(table(y, y > 0), y)), "2-way table of counts"),
    list(quote(rank_variables(structure(list(a = structure(1:40 + 0, class = "integer64")),
                                        class = "data.frame", row.names = 1:40), y)),
         "'a \\(integer64\\)' is not"),
    list(quote(rank_variables(x[0, ], y[0])), "has 0 rows and 3 columns"),
    list(quote(rank_variables(x[, 0], y)), "has 40 rows and 0 columns"),
    list(quote(rank_variables(x, y[-1])), "'y' has 39 values but 'x' has 40 rows"),
    list(quote(rank_variables(with_value(5, 2, NA), y)),
         "missing values \\(NA, NaN\\) in column 'V2' \\(1\\).* na_action = \"omit\" to leave out the 1 object that"),
    list(quote(rank_variables(with_value(7, 3, NaN), y)), "in column 'V3'"),
    list(quote(rank_variables(replace(x, c(1, 41, 42), NA), y)),
         "in 2 columns: 'V1' \\(1\\), 'V2' \\(2\\).* the 2 objects"),
    list(quote(rank_variables(x, replace(y, 3, NA))), "'y' has 1 missing value \\(first at position 3"),
    list(quote(rank_variables(x, y, na_action = "drop")), "'na_action' must be one of \"fail\", \"omit\""),
    list(quote(rank_variables(replace(x, 1:40, NA), y, na_action = "omit")), "every object has a missing value"),
    list(quote(rank_variables(x, y + 0.5)),
         "'y' must hold class codes \\(whole numbers\\).*include '0.5', '1.5'"),
    list(quote(rank_variables(x, y, p_adjust = "bogus")),
         "'p_adjust' must be one of .* not \"bogus\""),
    list(quote(rank_variables(y ~ a + zz + qq, data = frame)),
         "variables that are not columns of 'data': 'zz', 'qq'; its columns are 'y', 'a', 'b'"),
    list(quote(rank_variables(Class ~ a, data = frame)),
         "decision 'Class' is not a column of 'data'"),
    list(quote(rank_variables(x, y, checkpoint = a_file)), "'checkpoint' is the file '.*', not a folder"),
    list(quote(rank_variables(x, y, checkpoint = file.path(a_file, "run"))),
         "'checkpoint' cannot be made at .* is a file, not a folder"),
    list(quote(rank_variables(x, structure(as.double(y), class = "integer64"))),
         "not of class 'integer64' \\(use as.integer\\(y\\)\\)"),
    list(quote(rank_variables(x, rep(1, 40))), "'y' is constant: all 40 objects have the decision '1'"),
    list(quote(rank_variables(x, factor(rep("a", 40), levels = c("a", "b")))),
         "constant.*'a'"),
    list(quote(rank_variables(x, y, tuple_size = 4)), "'tuple_size' is 4 but 'x' has only 3 variables"),
    list(quote(rank_variables(x, y, tuple_size = 0)), "'tuple_size' must be at least 1, not 0"),
    list(quote(rank_variables(x, y, tuple_size = 1.5)), "'tuple_size' must be one whole number"),
    list(quote(rank_variables(x, y, thresholds = 0)), "'thresholds' must be at least 1"),
    list(quote(rank_variables(x, y, discretizations = "8")), "'discretizations' must be one whole number"),
    list(quote(rank_variables(x, y, spread = 2)), "'spread' is too large: 2 is more than its limit of 1"),
    list(quote(rank_variables(x, y, pseudo_count = -1)), "'pseudo_count' must be at least 0"),
    list(quote(rank_variables(x, y, pseudo_count = NA)), "'pseudo_count' must be one finite number"),
    list(quote(rank_variables(x, y, focus = "zz")), "unknown focus variable: 'zz'"),
    list(quote(rank_variables(x, y, focus = c("V1", "q", "r"))), "unknown focus variables: 'q', 'r'"),
    list(quote(rank_variables(x, y, focus = c(1, 7))), "must lie in 1 to 3 .* got 7"),
    list(quote(rank_variables(x, y, focus = character(0))), "'focus' is empty"),
    list(quote(rank_variables(x, y, seed = -1)), "'seed' must be a whole number from 0 to 4294967295"),
    list(quote(rank_variables(x, y, seed = 2^32)), "'seed' must be a whole number"),
    list(quote(rank_variables(x, y, threads = 0)), "'threads' must be at least 1"),
    list(quote(rank_variables(x, y, reduction = "median")),
         "'reduction' must be one of \"max\", \"mean\", not \"median\""),
    list(quote(rank_variables(x, y, engine = c("avx", "scalar"))),
         "'engine' must be one of .* not a character of length 2"),
    list(quote(rank_variables(x, replace(as.double(y), 1:2, c(Inf, 2.5)))), "include '2.5', 'Inf'"),
    list(quote(rank_variables(x, y, tuplesize = 2)), "unknown argument: 'tuplesize'"),
    list(quote(rank_variables(x, y, thresholds = 60000, tuple_size = 2)),
         "counters of tuple_size = 2 with thresholds = 60000 do not fit: 2 decisions x 60001\\^2 = 3.6e\\+09 cells"),
    list(quote(rank_variables(x, y, thresholds = 2^31)),
         "'thresholds' is too large: 2147483648 is more than its limit of 2147483647"),
    list(quote(rank_variables(x, y, discretizations = 2^31)), "'discretizations' is too large"),
    list(quote(rank_variables(y ~ ., data = x)), "needs a data frame in 'data'"),
    list(quote(rank_variables(~ ., data = as.data.frame(x))), "decision on its left side"),
    list(quote(gain_tuples(x, y, threshold = NA)), "'threshold' must be one finite number"),
    list(quote(gain_tuples(x, y, tuple_size = 5)), "'tuple_size' is 5"),
    list(quote(discretize(x, thresholds = 0)), "'thresholds' must be at least 1"),
    list(quote(discretize(with_value(1, 1, NA))), "missing values \\(NA, NaN\\)"),
    list(quote(gain_tuples(x, y, max_rows = -1)), "'max_rows' must be at least 0"),
    list(quote(rank_variables(y ~ a:b, data = data.frame(y = y, a = x[, 1], b = x[, 2]))),
         "interaction term 'a:b'"),
    list(quote(rank_variables(y ~ log(a), data = data.frame(y = y, a = x[, 1]))),
         "not transform them: 'log\\(a\\)'"),
    list(quote(rank_variables(y ~ ., data = data.frame(y = y, a = x[, 1]), na.action = na.pass)),
         "'na.action' must be na.omit or na.fail")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  }
})

test_that("a search that cannot fit in memory says how much it would take", {
  skip_if(is.na(zelvora:::available_memory()), "available memory unknown here")
  d <- xor_data(n = 40, p = 3)
  expect_error(rank_variables(d$x, d$y, discretizations = 2e9, engine = "scalar"),
               "would take [0-9.]+ TB of memory \\(960 GB for 2000000000 discretizations of 40 x 3")
  expect_error(discretize(d$x, discretizations = 2e9), "[0-9.]+ TB .* 960 GB for the result")
})

test_that("an engine that cannot search every discretization is refused", {
  d <- xor_data(n = 40, p = 3)
  supported <- zelvora:::processor_support()
  for (engine in c("avx", "avx2")) {
    expected <- if (supported[[engine]]) "must be a multiple of" else "needs a processor"
    expect_error(rank_variables(d$x, d$y, discretizations = 6, engine = engine), expected)
  }
})

test_that("the .Call entry refuses malformed arguments without crashing", {
  d <- xor_data(n = 20, p = 3)
  ok <- list(data = d$x, decision = d$y, focus = integer(0), output_type = 0L,
             implementation = 0L, tuple_size = 1L, thresholds = 1L, discretizations = 2L,
             seed = 1, spread = 0.5, pseudo_count = 0, reduction = 0L, gain_threshold = 0,
             threads = 0L)
  call_with <- function(...) {
    args <- modifyList(ok, list(...))
    .Call("zelvora_search", args$data, args$decision, args$focus, args$output_type,
          args$implementation, args$tuple_size, args$thresholds, args$discretizations,
          args$seed, args$spread, args$pseudo_count, args$reduction, args$gain_threshold,
          args$threads, args$range, args$progress, args$max_rows, args$refuse_missing,
          PACKAGE = "zelvora")
  }
  expect_length(call_with(), 3)
  cases <- list(
    list(list(data = as.vector(d$x)), "'data' must be a double matrix"),
    list(list(data = d$x > 0.5), "'data' must be a double matrix"),
    list(list(decision = d$y[-1]), "'decision' must be an integer vector with one value per row"),
    list(list(range = c(-1, 2)), "'range' must be NULL or c\\(first tuple, count\\)"),
    list(list(range = c(0, -2)), "'range' must be NULL or c\\(first tuple, count\\)"),
    list(list(range = c(0.5, 2)), "'range' must be NULL or c\\(first tuple, count\\)"),
    list(list(range = 1), "'range' must be NULL or c\\(first tuple, count\\)"),
    list(list(progress = 1), "'progress' must be NULL or a function"),
    list(list(max_rows = -1), "'maxRows' must be NULL, Inf or a whole double of 0 or more"),
    list(list(max_rows = 2L), "'maxRows' must be NULL, Inf or a whole double of 0 or more"),
    list(list(decision = as.double(d$y)), "'decision' must be an integer vector"),
    list(list(decision = replace(d$y, 2, -1L)), "every decision must be 0 or 1, but object 1 has -1"),
    list(list(focus = 1), "'focus' must be an integer vector"),
    list(list(focus = c(1L, 9L)), "focus variable 1 is 8"),
    list(list(focus = c(2L, 1L)), "strictly ascending"),
    list(list(output_type = 2L), "'outputType' must be 0 or 1"),
    list(list(implementation = 4L), "'implementation' must be 0 to 3"),
    list(list(tuple_size = NA_integer_), "'tupleSize' must be one whole number"),
    list(list(tuple_size = 1:2), "'tupleSize' must be one whole number"),
    list(list(seed = -1), "'seed' must be one whole number from 0"),
    list(list(seed = 1L), "'seed' must be one whole number from 0"),
    list(list(spread = "a"), "'spread' must be one double value"),
    list(list(pseudo_count = NaN), "'pseudoCount' must be a finite number"),
    list(list(reduction = 2L), "'gainReduction' must be 0"),
    list(list(threads = -1L), "'threads' must be 0"),
    list(list(discretizations = 2e9), "not enough memory")
  )
  for (case in cases) {
    expect_error(do.call(call_with, case[[1]]), case[[2]], label = case[[2]])
  }
  expect_error(.Call("zelvora_discretize", d$x, 1L, 0L, 1, 0.5, 0L, PACKAGE = "zelvora"),
               "at least 1")
  expect_error(.Call("zelvora_discretize", d$x, -1L, 2L, 1, 0.5, 0L, PACKAGE = "zelvora"),
               "'thresholdCount' must be 0 or more")
  expect_length(call_with(), 3)
})
