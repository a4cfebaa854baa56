# Data as people have it: tied and discrete values, factors, characters,
# logicals, missing values and formulas. Gains of tuple size 1 with no
# pseudo-count are N * I(Y; X) in bits for the classes of the best
# discretization, which is computed here independently from table().

# Rankings without p-values, which these small data sets cannot fit.
rank_quiet <- function(...) rank_variables(..., p_values = "none")

# The best N * I(Y; X) over every split of the values of x into two groups.
best_two_group_split <- function(x, y) {
  levels <- sort(unique(x))
  best <- 0
  for (size in seq_len(length(levels) - 1L)) {
    for (group in utils::combn(levels, size, simplify = FALSE)) {
      best <- max(best, n_information(x %in% group, y))
    }
  }
  best
}

# One variable's gain, searched alone on one thread with no pseudo-count.
alone <- function(x, y, ...) {
  r <- rank_quiet(data.frame(v = x), y, seed = 3, pseudo_count = 0, threads = 1, ...)
  r$gain
}

make_cases <- function() {
  set.seed(11)
  n <- 400
  y <- rbinom(n, 1, 0.4)
  mostly_one <- ifelse(runif(n) < 0.9, 1, 0)
  mostly_one[y == 1 & runif(n) < 0.5] <- 0
  counts <- rpois(n, 2 + 2 * y)
  three <- factor(sample(c("red", "green", "blue"), n, replace = TRUE))
  y3 <- as.integer(three == "green" | (three == "red" & runif(n) < 0.3))
  likert <- factor(pmin(5, pmax(1, round(3 + y + rnorm(n)))), levels = 1:5, ordered = TRUE)
  list(
    list(name = "binary with 90% ones", x = mostly_one, y = y,
         expected = n_information(mostly_one, y)),
    list(name = "its negation", x = 1 - mostly_one, y = y,
         expected = n_information(mostly_one, y)),
    list(name = "logical column", x = mostly_one == 1, y = y,
         expected = n_information(mostly_one, y)),
    list(name = "count variable", x = counts, y = y, expected = NULL),
    list(name = "negated count variable", x = -counts, y = y, expected = NULL),
    list(name = "3-level unordered factor", x = three, y = y3,
         expected = best_two_group_split(three, y3)),
    list(name = "character column", x = as.character(three), y = y3,
         expected = best_two_group_split(three, y3)),
    list(name = "ordered factor", x = likert, y = y, expected = NULL,
         same_as = as.integer(likert)),
    list(name = "one-level factor", x = factor(rep("only", n)), y = y, expected = 0)
  )
}

test_that("real-data cases give the gains of an independent computation", {
  for (case in make_cases()) {
    gain <- alone(case$x, case$y)
    classes <- discretize(data.frame(v = case$x), discretizations = 32, seed = 3, threads = 1)
    from_classes <- max(apply(classes[, 1, ], 2, n_information, y = case$y))
    # The search counts the classes that discretize() shows.
    expect_equal(gain, from_classes, tolerance = 1e-5, label = case$name)
    if (!is.null(case$expected)) {
      expect_equal(gain, case$expected, tolerance = 1e-5, label = case$name)
    }
    if (!is.null(case$same_as)) {
      expect_identical(gain, alone(case$same_as, case$y), label = case$name)
    }
    # Objects with the same value share their class in every discretization.
    for (k in 1:32) {
      per_value <- tapply(classes[, 1, k], as.character(case$x), function(c) length(unique(c)))
      expect_true(all(per_value == 1), label = paste(case$name, "discretization", k))
    }
  }
})

test_that("a discrete variable is split in every discretization, whichever way up", {
  set.seed(4)
  for (ones in c(0.02, 0.5, 0.89, 0.98)) {
    v <- as.numeric(runif(300) < ones)
    v[1:2] <- c(0, 1)
    counts <- rpois(300, 1)
    for (x in list(v, 1 - v, counts, -counts)) {
      for (thresholds in c(1, 3)) {
        classes <- discretize(data.frame(x), thresholds = thresholds, discretizations = 40,
                              seed = 9)
        used <- apply(classes[, 1, ], 2, function(c) length(unique(c)))
        expect_true(all(used >= 2), label = paste("share", ones, thresholds, "thresholds"))
      }
    }
  }
})

test_that("unordered factors are grouped at random into thresholds + 1 groups", {
  set.seed(5)
  f <- factor(sample(letters[1:6], 300, replace = TRUE))
  classes <- discretize(data.frame(f), thresholds = 2, discretizations = 50, seed = 1)
  groups <- apply(classes[, 1, ], 2, function(c) length(unique(c)))
  expect_true(all(groups == 3))
  # Different discretizations group the levels differently; the same seed
  # groups them the same way.
  expect_gt(length(unique(apply(classes[, 1, ], 2, paste, collapse = ""))), 10)
  expect_identical(discretize(data.frame(f), thresholds = 2, discretizations = 50, seed = 1),
                   classes)
  # Whatever the thread count, for factors, ties and numbers alike.
  mixed <- data.frame(f, g = rev(f), n = rpois(300, 2), u = runif(300))
  expect_identical(discretize(mixed, thresholds = 2, discretizations = 9, seed = 4, threads = 1),
                   discretize(mixed, thresholds = 2, discretizations = 9, seed = 4, threads = 2))
  # Unused levels are ignored: two used levels are always split.
  two <- factor(sample(c("a", "b"), 100, replace = TRUE), levels = c("a", "b", "z"))
  classes <- discretize(data.frame(two), discretizations = 10, seed = 2)
  expect_true(all(apply(classes[, 1, ], 2, function(c) length(unique(c))) == 2))
})

test_that("values are cut as the doubles they are", {
  set.seed(6)
  seconds <- sample(0:10000, 200)
  y <- as.integer(seconds > 5000 & seconds < 8000)
  cases <- list(list(name = "Unix time stamps", x = 1.7e9 + seconds),
                list(name = "values near 1e-46", x = 1e-46 * (1 + seconds)),
                list(name = "dates and times",
                     x = as.POSIXct(1.7e9 + seconds, origin = "1970-01-01", tz = "UTC")))
  reference <- alone(seconds, y, thresholds = 2)
  for (case in cases) {
    expect_identical(alone(case$x, y, thresholds = 2), reference, label = case$name)
  }
  # Infinite values are the ends of the order.
  extremes <- replace(seconds, which.max(seconds), Inf)
  extremes[which.min(seconds)] <- -Inf
  expect_identical(alone(extremes, y, thresholds = 2), reference)
})

test_that("a mixed data frame ranks every column, in rank order with mi", {
  cases <- make_cases()
  df <- data.frame(binary = cases[[1]]$x, counts = cases[[4]]$x, likert = cases[[8]]$x,
                   flag = cases[[3]]$x, colour = as.character(cases[[6]]$x),
                   stringsAsFactors = FALSE)
  y <- cases[[1]]$y
  r <- rank_quiet(df, y, seed = 3, pseudo_count = 1, threads = 2)
  expect_identical(r$gain, sort(r$gain, decreasing = TRUE))
  expect_identical(r$variable, names(df)[r$index])
  expect_equal(r$mi, r$gain / (nrow(df) + 1))
  # binary and flag are the same values: equal gains, listed in column order.
  tied <- r[r$variable %in% c("binary", "flag"), ]
  expect_identical(tied$variable, c("binary", "flag"))
  expect_identical(tied$rank[1], tied$rank[2])
  expect_output(print(r), "gain: bits summed over 400 objects \\+ pseudo-count 1; mi = gain / 401")
})

test_that("missing values are refused with their counts, or left out", {
  set.seed(7)
  df <- data.frame(a = runif(60), b = factor(sample(c("u", "v"), 60, TRUE)), c = runif(60))
  y <- rbinom(60, 1, 0.5)
  df$a[c(3, 9)] <- NA
  df$b[9] <- NA
  y[20] <- NA
  expect_error(rank_quiet(df, y, seed = 1),
               "in 2 columns: 'a' \\(2\\), 'b' \\(1\\) and 'y' has 1 missing value.* 3 objects")
  omitted <- rank_quiet(df, y, seed = 1, na_action = "omit", threads = 1)
  complete <- stats::complete.cases(df, y)
  expected <- rank_quiet(df[complete, ], y[complete], seed = 1, threads = 1)
  expect_identical(omitted$gain, expected$gain)
  expect_identical(attr(omitted, "parameters")$omitted, 3L)
  expect_identical(attr(omitted, "parameters")$objects, 57L)
  expect_output(print(omitted), "3 objects with missing values left out")
  # Formula methods take na.action as model.frame() does.
  df$y <- y
  expect_error(rank_quiet(y ~ ., data = df, seed = 1), "na_action = \"omit\"")
  for (na in list(stats::na.omit, "na.omit", stats::na.exclude)) {
    expect_identical(rank_quiet(y ~ ., data = df, seed = 1, threads = 1, na.action = na)$gain,
                     expected$gain)
  }
  expect_error(rank_quiet(y ~ ., data = df, na.action = stats::na.fail), "missing values")
  expect_identical(discretize(df[1:3], na_action = "omit", seed = 1)[, , 1],
                   discretize(df[stats::complete.cases(df[1:3]), 1:3], seed = 1)[, , 1])
})

test_that("formulas take their variables from the terms", {
  set.seed(8)
  df <- data.frame(id = 1:80, a = runif(80), b = runif(80), c = runif(80),
                   Class = factor(sample(c("no", "yes"), 80, TRUE)))
  variables_of <- function(f) sort(rank_quiet(f, data = df, seed = 1, threads = 1)$variable)
  cases <- list(
    list(Class ~ ., c("a", "b", "c", "id")),
    list(Class ~ . - id, c("a", "b", "c")),
    list(Class ~ . - id - b, c("a", "c")),
    list(Class ~ b, "b"),
    list(Class ~ c + a, c("a", "c"))
  )
  for (case in cases) {
    expect_identical(variables_of(case[[1]]), case[[2]], label = deparse(case[[1]]))
  }
  # `.` with extra columns: the same gains as the columns alone.
  expect_identical(
    rank_quiet(Class ~ . - id, data = df, seed = 1, threads = 1)$gain,
    rank_quiet(df[c("a", "b", "c")], df$Class, seed = 1, threads = 1)$gain)
  expect_error(rank_quiet(Class ~ a * b, data = df), "interaction term 'a:b'")
  expect_error(rank_quiet(Class ~ I(a^2) + b, data = df), "not transform them: 'I\\(a\\^2\\)'")
  # A two-level character decision is a factor decision.
  df$Label <- as.character(df$Class)
  expect_identical(rank_quiet(Label ~ a + b, data = df, seed = 1, threads = 1)$gain,
                   rank_quiet(Class ~ a + b, data = df, seed = 1, threads = 1)$gain)
})

test_that("gain_tuples returns the largest max_rows gains and says how many passed", {
  d <- xor_data(n = 80, p = 8)
  all_rows <- gain_tuples(d$x, d$y, seed = 1, threads = 1, max_rows = Inf)
  expect_gt(nrow(all_rows), 20)
  expect_message(few <- gain_tuples(d$x, d$y, seed = 1, threads = 1, max_rows = 10),
                 paste0(nrow(all_rows), " tuple members passed the threshold; returning the 10"))
  expect_identical(nrow(few), 10L)
  expect_identical(sort(few$gain, decreasing = TRUE),
                   utils::head(sort(all_rows$gain, decreasing = TRUE), 10))
  expect_output(print(few), paste0(nrow(all_rows), " passed, the 10 largest kept"))
  # Rows the user takes out are not the largest that max_rows kept.
  first <- utils::capture.output(print(utils::head(all_rows, 3)))[1]
  expect_match(first, paste0(nrow(all_rows), " passed, 3 of them shown in this subset"))
  expect_no_match(utils::capture.output(print(utils::head(few, 3)))[1], "largest kept")
  expect_silent(gain_tuples(d$x, d$y, seed = 1, threads = 1))
})

test_that("plots of rankings and tuples draw 60 long names", {
  set.seed(9)
  x <- matrix(runif(60 * 100), 100)
  colnames(x) <- paste0("a_rather_long_measurement_name_number_", 1:60, "_of_the_panel")
  y <- as.integer((x[, 1] > 0.5) != (x[, 2] > 0.5))
  r <- rank_quiet(x, y, seed = 1, threads = 2)
  t <- gain_tuples(x[, 1:12], y, seed = 1, threads = 2)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 700, height = 900)
  expect_identical(plot(r, n = Inf), r)
  expect_identical(plot(t), t)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
})

test_that("a failed search names the function the user called", {
  # Functions that belong to the package: an entry point and its helper.
  package <- new.env(parent = asNamespace("zelvora"))
  local(envir = package, {
    helper <- function() as_user_error(stop("zelvora: interrupted by the user"))
    entry <- function(x) helper()
  })
  failure <- tryCatch(package$entry(1), error = identity)
  expect_identical(conditionCall(failure), quote(package$entry(1)))
  expect_identical(conditionMessage(failure), "zelvora: interrupted by the user")
})

test_that("every engine counts the same classes of factors and ties", {
  cases <- make_cases()
  df <- data.frame(binary = cases[[1]]$x, counts = cases[[4]]$x, likert = cases[[8]]$x,
                   colour = cases[[6]]$x)
  y <- cases[[1]]$y
  table <- zelvora:::engine_table()
  reference <- rank_quiet(df, y, tuple_size = 2, discretizations = 8, seed = 2,
                          engine = "scalar", threads = 1)
  for (engine in table$name[table$supported]) {
    r <- rank_quiet(df, y, tuple_size = 2, discretizations = 8, seed = 2, engine = engine,
                    threads = 2)
    expect_equal(column_gains(r), column_gains(reference), tolerance = 1e-5, label = engine)
  }
})

test_that("a double matrix is searched in place, without a copy", {
  skip_if_not(capabilities("profmem"), "R built without memory profiling")
  d <- xor_data(n = 200, p = 5)
  x <- d$x
  copies <- capture.output({
    tracemem(x)
    rank_quiet(x, d$y, tuple_size = 2, seed = 1, threads = 1)
    gain_tuples(x, d$y, seed = 1, threads = 1)
    discretize(x, seed = 1)
    untracemem(x)
  })
  expect_identical(grep("tracemem", copies, value = TRUE), character(0))
})

test_that("a constant variable gains exactly nothing", {
  set.seed(3)
  x <- cbind(constant = rep(0, 120), a = rnorm(120))
  y <- as.integer(x[, "a"] + rnorm(120) > 0)
  for (engine in c("scalar", "bits")) {
    r <- rank_variables(x, y, seed = 1, engine = engine, p_values = "none")
    expect_identical(r$gain[r$variable == "constant"], 0, label = engine)
  }
})

test_that("a decision factor keeps only the levels it has", {
  d <- subset(iris, Species != "setosa")
  r <- rank_variables(Species ~ ., data = d, seed = 1, p_values = "none")
  expect_identical(unname(attr(r, "parameters")$decision), c("versicolor", "virginica"))
})
