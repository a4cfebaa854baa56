# The bundled example: a pair whose exclusive-or decides, invisible alone.

test_that("the planted pair tops the pairs and is missed one variable at a time", {
  single <- rank_variables(class ~ ., data = planted_pair, seed = 1)
  pairs <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1)
  expect_setequal(pairs$variable[pairs$rank <= 2], c("x07", "x19"))
  expect_setequal(single$variable[single$rank <= 3], c("x03", "x11", "x25"))
  expect_true(all(single$rank[single$variable %in% c("x07", "x19")] > 10))
  tuples <- gain_tuples(class ~ ., data = planted_pair, threshold = 100, seed = 1)
  pair_rows <- tuples[tuples$member_1 == "x07" & tuples$member_2 == "x19", ]
  expect_setequal(pair_rows$variable, c("x07", "x19"))
})

test_that("the ranking prints the top variables and plots without extra packages", {
  pairs <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1)
  printed <- capture.output(print(pairs, n = 3))
  expect_match(printed[1], "gain, in pairs \\(tuple size 2\\)")
  expect_match(printed[2], "gain: bits summed over 300 objects + pseudo-count 1; mi = gain / 301",
               fixed = TRUE)
  expect_match(printed[3], 'Decision: 0 = "control", 1 = "case"', fixed = TRUE)
  expect_match(printed[4], "seed 1, engine")
  expect_match(printed[5], paste0("p-values of the gain averaged over cuts, from shuffled ",
                                  "decisions, pooled in 1 group of variables "))
  expect_length(printed, 10)
  expect_match(printed[7], "x07|x19")
  expect_match(printed[10], "37 more variables")
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  expect_identical(plot(pairs, n = 5), pairs)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
})
