# Each variable's own class count: thresholds per variable, factors and
# logicals counted by their values, missing values as a class of their own.

# A 9-level factor that decides most of a 3-class decision, two numbers, a
# logical, and missing values in the factor and in one number.
levels_data <- function(n = 300, seed = 11) {
  set.seed(seed)
  f <- factor(sample(paste0("L", 1:9), n, TRUE))
  y <- factor(c("u", "v", "w")[(as.integer(f) %% 3) + 1])
  flip <- sample(n, n / 5)
  y[flip] <- sample(levels(y), length(flip), TRUE)
  x <- data.frame(f = f, z = rnorm(n), w = runif(n), l = sample(c(TRUE, FALSE), n, TRUE))
  with_na <- x
  with_na$f[sample(n, 25)] <- NA
  with_na$z[sample(n, 15)] <- NA
  list(x = x, y = y, with_na = with_na)
}

supported_engines <- function() {
  table <- zelvora:::engine_table()
  table$name[table$supported]
}

test_that("thresholds take one number, one per variable or names, and say what is wrong", {
  d <- levels_data()
  ok <- list(
    list(4, 4L),
    list(c(2, 3, 4, 5), c(f = 2L, z = 3L, w = 4L, l = 5L)),
    list(c(z = 3, f = 8, w = 1, l = 2), c(f = 8L, z = 3L, w = 1L, l = 2L)),
    list(c(2, f = 8), c(f = 8L, z = 2L, w = 2L, l = 2L))
  )
  for (case in ok) {
    r <- rank_variables(d$x, d$y, thresholds = case[[1]], discretizations = 1, seed = 1,
                        p_values = "none")
    expect_identical(attr(r, "parameters")$thresholds, case[[2]],
                     label = deparse(case[[1]]))
  }
  bad <- list(
    list(c(1, 2), "'thresholds' has 2 values but 'x' has 4 variables"),
    list(c(f = 8, q = 2, 1), "names a variable that 'x' does not have: 'q'"),
    list(c(f = 8, z = 2), "give a value for 'w', 'l' too, or add one unnamed value"),
    list(c(f = 8, f = 2, 1), "names 'f' more than once"),
    list(c(f = 8, 1, 2), "2 unnamed values among named ones"),
    list(c(f = 0, 1), "'f' is 0"),
    list(c(1, 2.5, 1, 1), "entry 2 is 2.5"),
    list(c(f = NA, 1), "'f' is NA"),
    list("2", "must be one whole number, one per variable")
  )
  for (case in bad) {
    expect_error(rank_variables(d$x, d$y, thresholds = case[[1]], p_values = "none"),
                 case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
})

test_that("a factor with enough thresholds is counted by its own levels: N x I(Y; F)", {
  d <- levels_data()
  n <- nrow(d$x)
  expected <- c(f = n_information(d$x$f, d$y), l = n_information(d$x$l, d$y))
  for (engine in supported_engines()) {
    # bits handles at most 8 classes, so the factor is cut with 8 there.
    if (engine == "bits") next
    for (discretizations in if (engine == "scalar") c(1, 8) else 8) {
      r <- rank_variables(d$x, d$y, thresholds = c(f = 8, z = 2, w = 1, l = 3), seed = 2,
                          discretizations = discretizations, pseudo_count = 0, engine = engine,
                          p_values = "none")
      expect_equal(column_gains(r)[c(1, 4)], unname(expected), tolerance = 1e-6,
                   label = paste(engine, discretizations))
    }
  }
  # Numbers get N x I(Y; X) of their own cuts, as discretize() gives them.
  classes <- discretize(d$x, thresholds = c(f = 8, z = 2, w = 1, l = 3), seed = 2)
  expect_equal(apply(classes[, , 1], 2, max), c(f = 8, z = 2, w = 1, l = 1))
  r <- rank_variables(d$x, d$y, thresholds = c(f = 8, z = 2, w = 1, l = 3), seed = 2,
                      discretizations = 1, pseudo_count = 0, p_values = "none")
  expect_equal(column_gains(r)[2:3], c(n_information(classes[, "z", 1], d$y),
                                       n_information(classes[, "w", 1], d$y)), tolerance = 1e-6)
  expect_equal(attr(r, "parameters")$classes, c(f = 9L, z = 3L, w = 2L, l = 2L))
  # Cut into 2 random groups it carries less, as the decision needs 3.
  coarse <- rank_variables(d$x, d$y, thresholds = 1, discretizations = 8, seed = 2,
                           pseudo_count = 0, p_values = "none")
  expect_lt(column_gains(coarse)[1], expected[["f"]] * 0.8)
})

test_that("na_action = \"level\" counts missing values as a class of their own", {
  d <- levels_data()
  x <- d$with_na
  n <- nrow(x)
  thresholds <- c(f = 8, z = 2, w = 1, l = 1)
  classes <- discretize(x, thresholds = thresholds, seed = 3, na_action = "level")
  # The class of the missing values comes after the others.
  expect_true(all(classes[is.na(x$f), "f", 1] == 9L))
  expect_true(all(classes[is.na(x$z), "z", 1] == 3L))
  expect_equal(apply(classes[!is.na(x$z), , 1], 2, max), c(f = 9, z = 2, w = 1, l = 1))
  expected <- c(n_information(addNA(x$f), d$y), n_information(classes[, "z", 1], d$y),
                n_information(classes[, "w", 1], d$y), n_information(x$l, d$y))
  for (engine in setdiff(supported_engines(), "bits")) {
    r <- rank_variables(x, d$y, thresholds = thresholds, seed = 3, discretizations = 8,
                        pseudo_count = 0, engine = engine, na_action = "level",
                        p_values = "none")
    expect_equal(column_gains(r)[c(1, 4)], expected[c(1, 4)], tolerance = 1e-6,
                 label = engine)
  }
  r <- rank_variables(x, d$y, thresholds = thresholds, seed = 3, discretizations = 1,
                      pseudo_count = 0, na_action = "level", p_values = "none")
  expect_equal(column_gains(r), expected, tolerance = 1e-6)
  p <- attr(r, "parameters")
  expect_equal(p$classes, c(f = 10L, z = 4L, w = 2L, l = 2L))
  expect_identical(p$missing_class, c("f", "z"))
  expect_identical(p$omitted, 0L)
  expect_match(paste(capture.output(print(r)), collapse = "\n"),
               "Missing values as a class of their own in 'f', 'z'", fixed = TRUE)
  # A matrix's missing values work alike; a missing decision cannot be a class.
  m <- as.matrix(x[c("z", "w")])
  rm <- rank_variables(m, d$y, thresholds = 2, seed = 3, discretizations = 1,
                       pseudo_count = 0, na_action = "level", p_values = "none")
  expect_equal(attr(rm, "parameters")$classes, c(z = 4L, w = 3L))
  y <- d$y
  y[4] <- NA
  expect_error(rank_variables(x, y, na_action = "level", p_values = "none"),
               "every object needs a decision", fixed = TRUE)
})

test_that("engines agree on tuples of different class counts, with pseudo-counts", {
  d <- levels_data(n = 200)
  set.seed(5)
  # Enough variables for the bit-sliced triples to build their table of all pairs.
  extra <- as.data.frame(matrix(rnorm(200 * 12), 200))
  x <- cbind(d$with_na[c("z", "w", "l")], g = factor(sample(letters[1:5], 200, TRUE)), extra)
  thresholds <- c(1, z = 3, w = 2, g = 6, V1 = 2)
  two <- factor(d$y == "u")
  engines <- supported_engines()
  for (y in list(two, d$y)) {
    for (tuple_size in 1:3) {
      for (pseudo_count in c(0, 1.5)) {
        run <- function(engine) {
          gain_tuples(x, y, tuple_size = tuple_size, threshold = -1, thresholds = thresholds,
                      discretizations = 8, seed = 7, pseudo_count = pseudo_count,
                      engine = engine, na_action = "level", max_rows = Inf)$gain
        }
        reference <- run("scalar")
        for (engine in engines[-1]) {
          expect_equal(run(engine), reference, tolerance = 1e-9,
                       label = paste(engine, nlevels(y), tuple_size, pseudo_count))
        }
      }
    }
  }
})

test_that("a tuple's pseudo-count is spread over its own cells, whatever other variables have", {
  d <- levels_data(n = 200)
  x <- d$x[c("z", "w", "f")]
  y <- as.integer(d$y == "u")
  thresholds <- c(z = 2, w = 1, f = 8)
  classes <- discretize(x, thresholds = thresholds, discretizations = 8, seed = 9)
  expected <- vapply(1:2, function(m) {
    max(vapply(1:8, function(d) reference_member_gain(classes[, 1:2, d], y, m, c(3, 2), 2), 0))
  }, 0)
  for (engine in setdiff(supported_engines(), "bits")) {
    r <- gain_tuples(x, y, tuple_size = 2, threshold = -1, thresholds = thresholds,
                     discretizations = 8, seed = 9, pseudo_count = 2, engine = engine)
    pair <- r[r$member_1 == "z" & r$member_2 == "w", ]
    expect_equal(pair$gain[match(c("z", "w"), pair$variable)], expected, tolerance = 1e-9,
                 label = engine)
  }
  # The pair (z, w) gains the same beside a factor of 9 classes as beside one of 2.
  for (engine in supported_engines()) {
    pair_gains <- function(f_thresholds) {
      r <- gain_tuples(x, y, tuple_size = 2, threshold = -1, discretizations = 8, seed = 9,
                       thresholds = c(z = 2, w = 1, f = f_thresholds), pseudo_count = 2,
                       engine = engine)
      r$gain[r$member_1 == "z" & r$member_2 == "w"]
    }
    if (engine == "bits") expect_equal(pair_gains(7), pair_gains(1), tolerance = 1e-9)
    else expect_equal(pair_gains(8), pair_gains(1), tolerance = 1e-9, label = engine)
  }
})

test_that("own class counts hold in shards, in a checkpoint and in the estimate", {
  d <- levels_data(n = 120)
  args <- list(d$with_na, d$y, tuple_size = 2, thresholds = c(1, f = 8, z = 3),
               discretizations = 8, seed = 4, na_action = "level", p_values = "none",
               threads = 2)
  whole <- do.call(rank_variables, args)
  folder <- tempfile("levels")
  on.exit(unlink(folder, recursive = TRUE))
  sharded <- do.call(rank_variables, c(args, list(shards = 3, checkpoint = folder)))
  expect_equal(bare(sharded), bare(whole))
  again <- rank_variables(checkpoint = folder)
  expect_equal(again$gain, whole$gain)
  estimate <- estimate_search(d$x, d$y, tuple_size = 2, thresholds = c(1, f = 8),
                              threads = 1, sample_seconds = 0.05)
  expect_output(print(estimate), "1 to 8 thresholds per variable")
})
