# Thread counts: the default, its limits, and forked children.

test_that("a forked child after a threaded call runs on one thread instead of hanging", {
  skip_if_single_threaded()
  skip_on_os("windows")
  d <- xor_data(n = 300, p = 30)
  gains <- function() rank_variables(d$x, d$y, seed = 1, threads = 2, p_values = "none")$gain
  expected <- gains()
  job <- parallel::mcparallel(list(gain = gains(), counts = zelvora:::thread_counts()))
  result <- parallel::mccollect(job, wait = FALSE, timeout = 60)
  if (is.null(result)) tools::pskill(job$pid, tools::SIGKILL)
  expect_false(is.null(result), info = "the forked child did not finish")
  expect_identical(result[[1]]$gain, expected)
  expect_identical(result[[1]]$counts[["limit"]], 1L)
  # The parent keeps its threads.
  expect_gt(zelvora:::thread_counts()[["limit"]], 1L)
})

test_that("the default thread count honours the option, OMP_NUM_THREADS and OMP_THREAD_LIMIT", {
  skip_if_single_threaded()
  old <- Sys.getenv(c("OMP_NUM_THREADS", "OMP_THREAD_LIMIT"), unset = NA)
  old_option <- options(zelvora.threads = NULL)
  on.exit({
    options(old_option)
    for (name in names(old)) {
      if (is.na(old[[name]])) Sys.unsetenv(name) else do.call(Sys.setenv, as.list(old[name]))
    }
  })
  Sys.unsetenv(c("OMP_NUM_THREADS", "OMP_THREAD_LIMIT"))
  check <- zelvora:::check_threads
  expect_identical(check(NULL), min(zelvora:::thread_counts()[["default"]],
                                    zelvora:::thread_counts()[["limit"]]))
  Sys.setenv(OMP_NUM_THREADS = "2,1")
  expect_identical(check(NULL), 2L)
  options(zelvora.threads = 1)
  expect_identical(check(NULL), 1L)
  expect_identical(check(2), 2L)
  options(zelvora.threads = "many")
  expect_error(check(NULL), "option zelvora.threads")
  options(zelvora.threads = NULL)
  Sys.setenv(OMP_THREAD_LIMIT = "1")
  expect_warning(n <- check(2), "more than this machine allows .1 threads")
  expect_identical(n, 1L)
})

test_that("a thread count beyond what the machine can run is capped with a warning", {
  skip_if_single_threaded()
  d <- xor_data(n = 60, p = 3)
  limit <- zelvora:::thread_counts()[["limit"]]
  expect_warning(n <- zelvora:::check_threads(1000), paste0("using ", limit))
  expect_identical(n, limit)
  expect_error(rank_variables(d$x, d$y, threads = 2^31), "too large.*2147483647")
})

test_that("functions that take the default thread count report the count they used", {
  skip_if_single_threaded()
  d <- xor_data(n = 60, p = 4)
  old <- options(zelvora.threads = 2)
  on.exit(options(old))
  e <- estimate_search(d$x, d$y, tuple_size = 2, sample_seconds = 0.01)
  expect_identical(e$threads, 2L)
})
