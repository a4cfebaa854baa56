# The pictures show what users look for: interactions in the pair map, the
# relevant variables in the ranking.

# Draws `expr` on a temporary PNG device; returns the file's size.
drawn_size <- function(expr, width = 600, height = 600) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height)
  on.exit(unlink(file))
  tryCatch(force(expr), finally = grDevices::dev.off())
  file.size(file)
}

test_that("the pair map shows what a pair adds beyond its better member, symmetrically", {
  tuples <- gain_tuples(class ~ ., data = planted_pair, seed = 1, threads = 2)
  top <- c("x07", "x19", "x03", "x11", "x25", "x33")
  chosen <- match(top, names(planted_pair)[-1])
  heat <- zelvora:::pair_synergy(tuples$index, tuples$gain, attr(tuples, "members"), chosen)
  dimnames(heat) <- list(top, top)
  expect_equal(heat, t(heat))
  expect_true(all(is.na(diag(heat))))
  # The exclusive-or pair is the brightest cell; x03, informative alone, adds
  # little to a noise partner.
  expect_identical(which(heat == max(heat, na.rm = TRUE), arr.ind = TRUE)[, "row"],
                   c(x19 = 2L, x07 = 1L))
  expect_lt(heat["x03", "x33"], 0.1 * heat["x07", "x19"])
  # In a pair, the cell is the smaller of the two members' gains.
  rows <- tuples[tuples$member_1 == "x03" & tuples$member_2 == "x33", ]
  expect_equal(heat["x03", "x33"], min(rows$gain))
})

test_that("in triples the pair map still finds the planted pair", {
  d <- planted_pair[c("class", "x03", "x07", "x11", "x19", "x25", "x30", "x31")]
  tuples <- gain_tuples(class ~ ., data = d, tuple_size = 3, seed = 1, threads = 2)
  heat <- zelvora:::pair_synergy(tuples$index, tuples$gain, attr(tuples, "members"), 1:7)
  expect_identical(sort(as.vector(which(heat == max(heat, na.rm = TRUE), arr.ind = TRUE))),
                   c(2L, 2L, 4L, 4L))
})

test_that("every plot draws on a PNG device at 10, 60 and 6000 variables", {
  set.seed(4)
  noise <- matrix(rnorm(nrow(planted_pair) * 5960), nrow(planted_pair))
  colnames(noise) <- sprintf("n%04d", seq_len(ncol(noise)))
  wide <- cbind(planted_pair, noise)
  cases <- list(narrow = planted_pair[1:11], planted = planted_pair, wide = wide)
  for (name in names(cases)) {
    d <- cases[[name]]
    ranking <- rank_variables(class ~ ., data = d, seed = 1, threads = 2)
    pairs <- gain_tuples(class ~ ., data = d[seq_len(min(ncol(d), 61))], seed = 1,
                         threads = 2)
    singles <- gain_tuples(class ~ ., data = d[1:11], tuple_size = 1, seed = 1, threads = 2)
    expect_gt(drawn_size(plot(ranking, n = Inf)), 1000, label = name)
    expect_gt(drawn_size(plot(ranking)), 1000, label = name)
    expect_gt(drawn_size(plot(pairs)), 1000, label = name)
    expect_gt(drawn_size(plot(singles)), 1000, label = name)
  }
})

test_that("a ranking without p-values plots without marks, and a bad level is refused", {
  ranking <- rank_variables(class ~ ., data = planted_pair, seed = 1, threads = 2,
                            p_values = "none")
  expect_gt(drawn_size(plot(ranking)), 1000)
  expect_error(plot(ranking, level = 2), "'level' is too large")
})
