test_that("the entry point fills result with one gain per variable", {
  d <- xor_data()
  out <- zelvora_c(d$x, d$y, tuple_size = 2L, discretizations = 8L)
  gains <- out[[17]]
  expect_length(gains, ncol(d$x))
  expect_true(all(gains >= 0))
  expect_setequal(order(gains, decreasing = TRUE)[1:2], c(1, 2))
})

test_that("one variable at a time misses the exclusive-or pair", {
  d <- xor_data()
  single <- zelvora_c(d$x, d$y, tuple_size = 1L, discretizations = 8L)[[17]]
  pair <- zelvora_c(d$x, d$y, tuple_size = 2L, discretizations = 8L)[[17]]
  expect_lt(max(single[1:2]), 0.05 * min(pair[1:2]))
})

test_that("an implementation that cannot search is refused before any work", {
  d <- xor_data(n = 30, p = 3)
  cases <- list(
    list(implementation = 3L, discretizations = 4L, reduction = 0L,
         msg = "'implementation' must be 0 \\(scalar\\), 1 .* or 2 .*, not 3"),
    list(implementation = -1L, discretizations = 4L, reduction = 0L, msg = "not -1$"),
    list(implementation = .Machine$integer.max, discretizations = 4L, reduction = 1L,
         msg = "not 2147483647"),
    # Fewer discretizations than lanes would fill no lane block.
    list(implementation = 1L, discretizations = 3L, reduction = 0L,
         msg = "blocks of its 4 lanes, so 'discretizationCount' must be at least 4, not 3"),
    list(implementation = 2L, discretizations = 7L, reduction = 0L,
         msg = "blocks of its 8 lanes, so 'discretizationCount' must be at least 8, not 7"),
    list(implementation = 2L, discretizations = 3L, reduction = 1L,
         msg = "blocks of its 8 lanes, so 'discretizationCount' must be at least 8, not 3"))
  for (case in cases) {
    for (output_type in 0:1) {
      printed <- capture.output(
        expect_error(zelvora_c(d$x, d$y, implementation = case$implementation,
                               discretizations = case$discretizations,
                               reduction = case$reduction, output_type = output_type,
                               gain_threshold = -1),
                     case$msg, label = case$msg))
      expect_identical(printed, character(0))
    }
  }
})

test_that("the tuple report prints one line per reported member", {
  d <- xor_data(n = 60, p = 4)
  printed <- capture.output(out <- zelvora_c(d$x, d$y, output_type = 1L,
                                             tuple_size = 2L, gain_threshold = -1,
                                             result = c(1, 2, 3, 4)))
  expect_length(printed, 12)
  expect_match(printed, "^[0-3]:[0-9.-]+:[0-3],[0-3]$")
  expect_identical(out[[17]], c(1, 2, 3, 4))
  none <- capture.output(invisible(zelvora_c(d$x, d$y, output_type = 1L,
                                             tuple_size = 2L, gain_threshold = 1e9)))
  expect_identical(none, character(0))
})

test_that("the same call gives the same output, whatever the thread count", {
  d <- xor_data(n = 200, p = 6)
  run <- function() zelvora_c(d$x, d$y, tuple_size = 2L, discretizations = 13L,
                              pseudo_count = 0.5)[[17]]
  first <- run()
  expect_identical(run(), first)
  script <- "
    library(zelvora)
    d <- readRDS(commandArgs(TRUE)[1])
    out <- .C('Zelvora', 0L, 0L, nrow(d$x), ncol(d$x), 2L, 1L, 13L, 1L, 0.5, 0.5,
              0L, 0, integer(0), 0L, as.double(d$x), as.integer(d$y),
              double(ncol(d$x)), PACKAGE = 'zelvora')
    saveRDS(out[[17]], commandArgs(TRUE)[2])"
  input <- tempfile(fileext = ".rds")
  saveRDS(d, input)
  for (threads in c("1", "2")) {
    output <- tempfile(fileext = ".rds")
    system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(script), input, output),
            env = c(paste0("OMP_NUM_THREADS=", threads),
                    paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
    expect_identical(readRDS(output), first, label = paste(threads, "threads"))
  }
})

test_that("a failure is an R error, and result stays as passed", {
  d <- xor_data(n = 10, p = 2)
  expect_error(zelvora_c(d$x, d$y, discretizations = 2000000000L),
               "zelvora: not enough memory for 2000000000 discretizations of 10 x 2 values")
  expect_error(zelvora_c(d$x, d$y + 1L), "coded 1 and 2")
  expect_error(zelvora_c(d$x, d$y, reduction = 3L), "'gainReduction' must be 0")
  expect_length(zelvora_c(d$x, d$y)[[17]], 2)  # a valid call afterwards works
})
