# Inputs that look usable but are not: the message says what to change.

test_that("a contingency table, integer64 values and huge counts are refused with advice", {
  d <- xor_data(n = 60, p = 3)
  counts <- table(d$x[, 1] > 0.5, d$y)
  int64 <- function(x) structure(x, class = "integer64")
  frame <- data.frame(a = d$x[, 1], b = d$x[, 2])
  frame$a <- int64(frame$a)
  cases <- list(
    list(quote(rank_variables(counts, c(0, 1))), "'x' is a 2-way table of counts"),
    list(quote(discretize(counts)), "'x' is a 2-way table of counts"),
    list(quote(rank_variables(d$x, int64(as.double(d$y)))), "not of class 'integer64' \\(use as.integer\\(y\\)\\)"),
    list(quote(rank_variables(d$x, d$y, seed = int64(1))), "'seed' is an integer64 vector"),
    list(quote(rank_variables(frame, d$y)),
         "'a \\(integer64\\)' is not"),
    list(quote(rank_variables(d$x, d$y, threads = 2^31)), "'threads' is too large: 2147483648 .* 2147483647")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("a ranking plot with 60-character names shortens them to fit the device", {
  d <- xor_data(n = 60, p = 3)
  colnames(d$x) <- c(strrep("a", 60), strrep("b", 60), "c")
  ranking <- rank_variables(d$x, d$y, seed = 1, threads = 1)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 480, height = 360)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  expect_silent(plot(ranking))
})

test_that("print(n = 0) shows the header only, and the parameters record the threads used", {
  d <- xor_data(n = 60, p = 3)
  ranking <- rank_variables(d$x, d$y, seed = 1)
  tuples <- gain_tuples(d$x, d$y, seed = 1)
  selection <- relevant_variables(class ~ ., data = planted_pair, seed = 1, threads = 2)
  for (result in list(ranking, tuples, selection)) {
    printed <- utils::capture.output(print(result, n = 0))
    expect_match(printed[1], "Variables ranked|Tuple members|relevant at level")
    expect_no_match(printed, "<0 rows>|variable +index|gain +member", all = TRUE)
    expect_match(printed[length(printed)], "more")
  }
  expect_error(print(ranking, n = -1), "'n' must be at least 0")
  expect_identical(attr(ranking, "parameters")$threads, zelvora:::check_threads(NULL))
})
