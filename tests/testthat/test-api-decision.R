# Every form of the decision gives the same search.

test_that("0/1 numbers, integers, logicals, factors and formulas give the same gains", {
  d <- xor_data(n = 150, p = 4)
  yes <- d$y == 1
  forms <- list(
    double = as.double(d$y),
    integer = d$y,
    logical = yes,
    factor = factor(ifelse(yes, "yes", "no"), levels = c("no", "yes")),
    column = matrix(d$y, ncol = 1),
    data_frame = data.frame(outcome = d$y),
    one_two = d$y + 1,
    signs = 2L * d$y - 1L
  )
  run <- function(y) rank_variables(d$x, y, tuple_size = 2, discretizations = 6, seed = 9,
                                    engine = "scalar")
  reference <- run(forms$integer)
  for (form in names(forms)) {
    r <- run(forms[[form]])
    expect_identical(r$gain, reference$gain, label = form)
  }
  df <- data.frame(d$x, outcome = forms$factor)
  expect_identical(rank_variables(outcome ~ ., data = df, tuple_size = 2,
                                  discretizations = 6, seed = 9, engine = "scalar")$gain,
                   reference$gain)
})

test_that("the result states which labels became 0 and 1", {
  d <- xor_data(n = 60, p = 3)
  cases <- list(
    list(y = d$y, labels = c("0", "1")),
    list(y = d$y == 1, labels = c("FALSE", "TRUE")),
    list(y = factor(d$y, labels = c("healthy", "ill")), labels = c("healthy", "ill")),
    list(y = factor(ifelse(d$y == 1, "a", "b"), levels = c("b", "a")), labels = c("b", "a")),
    list(y = d$y + 1, labels = c("1", "2")),
    list(y = 2L * d$y - 1L, labels = c("-1", "1"))
  )
  for (case in cases) {
    p <- attr(rank_variables(d$x, case$y, seed = 1), "parameters")
    expect_identical(p$decision, c("0" = case$labels[1], "1" = case$labels[2]))
    expect_output(print(rank_variables(d$x, case$y, seed = 1)),
                  sprintf('0 = "%s", 1 = "%s"', case$labels[1], case$labels[2]),
                  fixed = TRUE)
  }
})

test_that("swapping the factor's levels swaps the halves and keeps the gains", {
  d <- xor_data(n = 150, p = 4)
  y <- factor(ifelse(d$y == 1, "yes", "no"))
  a <- rank_variables(d$x, y, tuple_size = 2, seed = 2, engine = "scalar")
  b <- rank_variables(d$x, factor(y, levels = c("yes", "no")), tuple_size = 2, seed = 2,
                      engine = "scalar")
  expect_equal(b$gain, a$gain, tolerance = 1e-5)
})
