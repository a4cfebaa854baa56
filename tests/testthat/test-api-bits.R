# The bit-sliced engine, through the R API.

test_that("engine = 'bits' gives the scalar engine's ranking on the bundled data", {
  for (tuple_size in 1:3) {
    for (thresholds in 1:3) {
      args <- list(class ~ ., data = planted_pair, tuple_size = tuple_size,
                   thresholds = thresholds, discretizations = if (tuple_size == 3) 4 else 16,
                   seed = 7, threads = 2)
      bits <- do.call(rank_variables, c(args, engine = "bits"))
      scalar <- do.call(rank_variables, c(args, engine = "scalar"))
      label <- paste("tuple size", tuple_size, "thresholds", thresholds)
      expect_equal(bits$gain, scalar$gain, tolerance = 1e-4, label = label)
      top <- order(-scalar$gain)[1:5]
      expect_identical(bits$rank[top], scalar$rank[top], label = label)
      expect_identical(attr(bits, "parameters")$engine, "bits")
    }
  }
  pair <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 7,
                         engine = "bits", threads = 2)
  expect_setequal(pair$variable[pair$rank <= 2], c("x07", "x19"))
})

test_that("tuples with a constant member, more than a batch of them, give the scalar gains", {
  # At one discretization every variable has one classing, and every tuple
  # with the constant column takes its term from the others alone.
  set.seed(5)
  x <- matrix(runif(120 * 60), 120, 60)
  x[, 6] <- 1
  y <- as.integer(x[, 1] + x[, 2] > 1)
  for (k in 2:3) {
    args <- list(x[, seq_len(if (k == 2) 60 else 30)], y, tuple_size = k, discretizations = 1,
                 seed = 11, threads = 1, p_values = "none")
    bits <- do.call(rank_variables, c(args, engine = "bits"))
    scalar <- do.call(rank_variables, c(args, engine = "scalar"))
    expect_equal(bits$gain[order(bits$index)], scalar$gain[order(scalar$index)],
                 tolerance = 1e-4, label = paste("tuple size", k))
  }
})

test_that("the bits engine reports the scalar engine's tuples, in the same order", {
  for (reduction in c("max", "mean")) {
    args <- list(class ~ ., data = planted_pair, tuple_size = 2, thresholds = 2,
                 discretizations = 6, seed = 3, reduction = reduction,
                 focus = c("x07", "x03"), threshold = 2, threads = 2)
    bits <- do.call(gain_tuples, c(args, engine = "bits"))
    scalar <- do.call(gain_tuples, c(args, engine = "scalar"))
    expect_identical(bits$variable, scalar$variable, label = reduction)
    expect_identical(bits$members, scalar$members, label = reduction)
    expect_equal(bits$gain, scalar$gain, tolerance = 1e-4, label = reduction)
  }
})

test_that("engine = 'auto' runs the bits engine where it handles the search", {
  d <- xor_data(n = 80, p = 4)
  for (case in list(list(1, 1, "bits"), list(2, 3, "bits"), list(3, 7, "bits"),
                    list(2, 8, NA), list(4, 1, NA))) {
    result <- rank_variables(d$x, d$y, tuple_size = case[[1]], thresholds = case[[2]],
                             discretizations = 8, seed = 1, threads = 2, p_values = "none")
    chosen <- attr(result, "parameters")$engine
    if (is.na(case[[3]])) expect_false(chosen == "bits") else expect_identical(chosen, "bits")
  }
})

test_that("the engine table names the popcount path that the bits engine counts with", {
  table <- zelvora:::engine_table()
  path <- table$popcount[table$name == "bits"]
  expect_true(path %in% c("portable", "POPCNT", "AVX2", "AVX-512 VPOPCNTDQ"))
  expect_true(all(is.na(table$popcount[table$name != "bits"])))
  # Linux lists the processor's features: the vector popcount is used where it is there.
  skip_if_not(file.exists("/proc/cpuinfo"))
  flags <- grep("^flags", readLines("/proc/cpuinfo"), value = TRUE)[1]
  skip_if(is.na(flags))
  has <- function(flag) grepl(paste0(" ", flag, "( |$)"), flags)
  expect_identical(path == "AVX-512 VPOPCNTDQ",
                   has("avx512f") && has("avx512_vpopcntdq") && has("avx2"))
})

test_that("the engine table names the lane width of the bits engine's finishing", {
  table <- zelvora:::engine_table()
  lanes <- table$finishing_lanes[table$name == "bits"]
  path <- table$popcount[table$name == "bits"]
  expected <- c("portable" = 1L, "POPCNT" = 1L, "AVX2" = 4L, "AVX-512 VPOPCNTDQ" = 8L)
  expect_identical(lanes, expected[[path]])
  expect_true(all(is.na(table$finishing_lanes[table$name != "bits"])))
})

test_that("the bits engine refuses what it cannot search, saying what to use", {
  d <- xor_data(n = 40, p = 5)
  expect_error(rank_variables(d$x, d$y, thresholds = 8, engine = "bits"),
               "at most 7 thresholds, not 8; use engine = \"auto\"")
  expect_error(rank_variables(d$x, d$y, tuple_size = 4, engine = "bits"),
               "tuples of at most 3 variables, not 4")
})

test_that("the bits engine's results do not depend on the thread count", {
  for (tuple_size in 2:3) {
    run <- function(threads) {
      gain_tuples(class ~ ., data = planted_pair, tuple_size = tuple_size, thresholds = 2,
                  discretizations = 5, seed = 4, threshold = 1, engine = "bits",
                  threads = threads)
    }
    one <- run(1)
    two <- run(2)
    attr(two, "parameters")$threads <- 1L
    expect_identical(two, one, label = paste("tuple size", tuple_size))
  }
})
