# Names and 1-based indices as the user sees them.

named_xor <- function(n = 200) {
  d <- xor_data(n = n, p = 6)
  # The exclusive-or pair sits in columns 4 and 2.
  x <- d$x[, c(3, 2, 5, 1, 6, 4)]
  colnames(x) <- c("a", "b", "c", "d", "e", "f")
  list(x = x, y = d$y)
}

test_that("the ranking names every column and gives its 1-based index", {
  d <- named_xor()
  r <- rank_variables(d$x, d$y, tuple_size = 2, discretizations = 8, seed = 3,
                      engine = "scalar")
  expect_s3_class(r, "data.frame")
  expect_identical(names(r)[1:5], c("variable", "index", "gain", "mi", "rank"))
  expect_identical(r$variable, colnames(d$x)[r$index])
  expect_identical(sort(r$index), 1:6)
  expect_setequal(r$variable[1:2], c("b", "d"))
  expect_identical(r$rank, sort(r$rank))
  expect_identical(r$gain, sort(r$gain, decreasing = TRUE))
  expect_identical(colnames(d$x)[r$index[r$rank <= 2]], r$variable[r$rank <= 2])
})

test_that("tied gains share the rank of their first row and keep column order", {
  d <- named_xor()
  # Copies of columns tie with them (at spread 0 every variable's cuts fall
  # at the same ranks); constant columns tie at gain 0.
  x <- cbind(d$x, b2 = d$x[, "b"], zero = 0, d2 = d$x[, "d"], one = 1)
  r <- rank_variables(x, d$y, discretizations = 4, seed = 3, spread = 0, p_values = "none")
  expect_identical(r$rank, as.integer(rank(-r$gain, ties.method = "min")))
  for (tied in split(r$index, r$gain)) expect_identical(tied, sort(tied))
  expect_identical(r$variable[r$gain == 0 & r$index > 6], c("zero", "one"))
  expect_identical(r$rank[match(c("b", "b2"), r$variable)], rep(r$rank[r$variable == "b"], 2))
})

test_that("missing column names become V1, V2, ...", {
  d <- xor_data(n = 50, p = 4)
  x <- d$x
  r <- rank_variables(x, d$y, seed = 1)
  expect_identical(r$variable, paste0("V", r$index))
  colnames(x) <- c("p", "", NA, "s")
  r <- rank_variables(x, d$y, seed = 1)
  expect_identical(r$variable, c("p", "V2", "V3", "s")[r$index])
})

test_that("a data frame, a matrix and a formula give the same ranking", {
  d <- named_xor(n = 120)
  args <- list(tuple_size = 2, discretizations = 5, seed = 8, engine = "scalar")
  from_matrix <- do.call(rank_variables, c(list(d$x, d$y), args))
  df <- as.data.frame(d$x)
  from_frame <- do.call(rank_variables, c(list(df, d$y), args))
  df$outcome <- d$y
  from_formula <- do.call(rank_variables, c(list(outcome ~ ., data = df), args))
  expect_identical(from_frame, from_matrix)
  expect_identical(from_formula, from_matrix)
  some <- do.call(rank_variables, c(list(outcome ~ d + b + f, data = df), args))
  expect_setequal(some$variable, c("d", "b", "f"))
  expect_identical(some$variable, c("d", "b", "f")[some$index])
})

test_that("integer and logical columns are taken as numbers", {
  d <- xor_data(n = 80, p = 3)
  df <- data.frame(a = d$x[, 1] > 0.5, b = as.integer(d$x[, 2] > 0.5), c = d$x[, 3])
  expect_equal(rank_variables(df, d$y, tuple_size = 2, seed = 2)$gain,
               rank_variables(as.matrix(df) * 1, d$y, tuple_size = 2, seed = 2)$gain)
})

test_that("focus names and numbers, in any order and repeated, are the same focus", {
  d <- named_xor(n = 120)
  run <- function(focus) {
    gain_tuples(d$x, d$y, tuple_size = 2, discretizations = 4, seed = 5, focus = focus,
                engine = "scalar")
  }
  by_number <- run(c(2, 4))
  for (focus in list(c("d", "b"), c("b", "d", "b"), c(4, 2, 4))) {
    expect_identical(run(focus), by_number, label = paste(focus, collapse = ","))
  }
  expect_identical(attr(by_number, "parameters")$focus, c("b", "d"))
  expect_setequal(unique(by_number$variable), c("b", "d"))
  # Every reported tuple holds a focus member.
  members <- attr(by_number, "members")
  expect_true(all(apply(members, 1, function(m) any(m %in% c(2, 4)))))
})

test_that("with single variables, focus leaves the other variables unsearched (NA)", {
  d <- named_xor(n = 100)
  r <- rank_variables(d$x, d$y, focus = c("e", "a"), seed = 4, engine = "scalar")
  expect_setequal(r$variable[1:2], c("a", "e"))
  expect_true(all(r$gain[1:2] > 0))
  expect_true(all(is.na(r$gain[-(1:2)]) & is.na(r$rank[-(1:2)]) & is.na(r$mi[-(1:2)])))
  expect_output(print(r), "Only the focus variables were searched; the other 4 have NA")
  # In pairs every variable is searched with a focus member.
  pairs <- rank_variables(d$x, d$y, tuple_size = 2, focus = "e", seed = 4)
  expect_false(anyNA(pairs$gain))
})

test_that("report rows name the member and the tuple by the columns of x", {
  d <- named_xor(n = 100)
  t <- gain_tuples(d$x, d$y, tuple_size = 3, threshold = 0, discretizations = 3, seed = 6,
                   engine = "scalar")
  members <- attr(t, "members")
  expect_identical(names(t), c("variable", "index", "gain", "member_1", "member_2",
                               "member_3"))
  expect_identical(t$variable, colnames(d$x)[t$index])
  for (j in 1:3) expect_identical(t[[paste0("member_", j)]], colnames(d$x)[members[, j]])
  expect_true(all(t$index == members[, 1] | t$index == members[, 2] |
                    t$index == members[, 3]))
  expect_true(all(members[, 1] < members[, 2] & members[, 2] < members[, 3]))
})
