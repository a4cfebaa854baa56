# Decisions of more than two classes.

# Real data sets of 3, 6 and 4 classes, as their packages ship them.
multiclass_sets <- function() {
  sets <- list(iris = list(data = iris, class = "Species"))
  if (requireNamespace("mlbench", quietly = TRUE)) {
    env <- new.env()
    utils::data("Glass", "Vehicle", package = "mlbench", envir = env)
    sets$Glass <- list(data = env$Glass, class = "Type")
    sets$Vehicle <- list(data = env$Vehicle, class = "Class")
  }
  sets
}

test_that("each variable's gain is N x I(Y; X) of the classes that discretize() gives", {
  for (name in names(multiclass_sets())) {
    set <- multiclass_sets()[[name]]
    x <- set$data[setdiff(names(set$data), set$class)]
    y <- set$data[[set$class]]
    classes <- discretize(x, thresholds = 2, seed = 4)
    expected <- vapply(seq_along(x), function(v) n_information(classes[, v, 1], y), 0)
    for (engine in c("scalar", "bits")) {
      r <- rank_variables(reformulate(".", set$class), data = set$data, thresholds = 2,
                          discretizations = 1, seed = 4, pseudo_count = 0, engine = engine,
                          p_values = "none")
      expect_equal(r$gain[order(r$index)], expected, tolerance = 1e-6,
                   label = paste(name, engine))
    }
  }
})

test_that("every engine gives the same gains for many classes, at every tuple size", {
  set <- multiclass_sets()[[if (requireNamespace("mlbench", quietly = TRUE)) "Glass" else "iris"]]
  x <- as.matrix(set$data[setdiff(names(set$data), set$class)])
  y <- set$data[[set$class]]
  table <- zelvora:::engine_table()
  engines <- table$name[table$supported]
  for (tuple_size in 1:3) {
    for (pseudo_count in c(0, 1)) {
      run <- function(engine) {
        rank_variables(x, y, tuple_size = tuple_size, thresholds = 2, discretizations = 8,
                       seed = 6, pseudo_count = pseudo_count, engine = engine,
                       p_values = "none")
      }
      reference <- run("scalar")
      for (engine in engines[-1]) {
        expect_equal(run(engine)$gain, reference$gain, tolerance = 1e-9,
                     label = paste(engine, tuple_size, pseudo_count))
      }
    }
  }
})

test_that("a class that two variables decide together, each saying nothing alone, tops the pairs", {
  set.seed(5)
  n <- 600
  x <- data.frame(matrix(sample(0:2, n * 8, replace = TRUE), n, 8))
  y <- factor(c("a", "b", "c")[(x$X3 + x$X6) %% 3 + 1])
  alone <- rank_variables(x, y, thresholds = 2, seed = 1, p_values = "none")
  expect_lt(max(alone$gain), 0.05 * n)
  pairs <- gain_tuples(x, y, tuple_size = 2, thresholds = 2, seed = 1)
  top <- pairs[which.max(pairs$gain), ]
  expect_setequal(c(top$member_1, top$member_2), c("X3", "X6"))
  expect_equal(top$gain, n * log2(3), tolerance = 0.02)
})

test_that("every form of a many-class decision gives the same search", {
  set.seed(2)
  x <- matrix(rnorm(90 * 3), 90, 3)
  codes <- sample(0:3, 90, replace = TRUE)
  labels <- c("a_low", "b_mid", "c_high", "d_top")
  forms <- list(integer = codes, double = codes + 10, character = labels[codes + 1],
                factor = factor(labels[codes + 1], levels = labels),
                unused_level = factor(labels[codes + 1], levels = c(labels, "none")))
  gains <- lapply(forms, function(y) rank_variables(x, y, seed = 3, p_values = "none")$gain)
  for (form in names(forms)) expect_identical(gains[[form]], gains$integer, label = form)
})

test_that("results name the classes", {
  r <- rank_variables(Species ~ ., data = iris, seed = 1, p_values = "none")
  expect_identical(attr(r, "parameters")$decision,
                   c("0" = "setosa", "1" = "versicolor", "2" = "virginica"))
  expect_output(print(r), "Decision: 3 classes: setosa, versicolor, virginica", fixed = TRUE)
  t <- gain_tuples(Species ~ ., data = iris, tuple_size = 2, seed = 1)
  expect_output(print(t), "Decision: 3 classes: setosa, versicolor, virginica", fixed = TRUE)
  many <- rank_variables(iris[1:4], rep(letters, length.out = 150), seed = 1,
                         p_values = "none")
  expect_output(print(many), "26 classes: a, b, c, d, e, f, g, h, i, j, k, l and 14 more",
                fixed = TRUE)
})

test_that("decisions that are no classes are refused, saying why", {
  x <- matrix(rnorm(300 * 2), 300, 2)
  cases <- list(
    list(y = seq_len(300) %% 257, error = "257 classes, more than the 256"),
    list(y = rep(c(0.5, 1, 2), 100), error = "include '0.5'; cut a numeric outcome"),
    list(y = factor(rep("a", 300), levels = c("a", "b", "c")),
         error = "constant.*at least two classes")
  )
  for (case in cases) {
    expect_error(rank_variables(x, case$y, p_values = "none"), case$error)
  }
  expect_equal(nrow(rank_variables(x, seq_len(300) %% 256, p_values = "none")), 2)
})

test_that("the raw entry still takes two classes only", {
  x <- matrix(rnorm(40), 20, 2)
  y <- rep(0:2, length.out = 20)
  expect_error(zelvora_c(x, y), "every decision must be 0 or 1, but object 2 has 2")
})

test_that("the memory estimate counts the parts of many classes", {
  # One million objects: the bit-sliced engine's tables of every class's
  # counts take about 4 GB at 256 classes, 30 MB at 2.
  estimate <- function(classes, engine) {
    sum(zelvora:::check_memory(1e6, 10, 1L, 1L, 2L, 1L, engine = engine,
                               decision_classes = classes, available = NA))
  }
  expect_gt(estimate(256, "bits") - estimate(2, "bits"), 4e9)
  expect_gt(estimate(256, "scalar"), estimate(2, "scalar"))
  expect_error(zelvora:::check_memory(1e6, 10, 1L, 1L, 2L, 1L, engine = "bits",
                                      decision_classes = 256, available = 1e9),
               "would take")
})
