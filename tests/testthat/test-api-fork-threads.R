# Thread counts: the default, its limits, and forked children.

test_that("a forked child after a threaded call runs on one thread instead of hanging", {
  skip_on_os("windows")
  d <- xor_data(n = 300, p = 30)
  expected <- rank_variables(d$x, d$y, seed = 1, threads = 2)$gain
  job <- parallel::mcparallel(list(gain = rank_variables(d$x, d$y, seed = 1, threads = 2)$gain,
                                   counts = zelvora:::thread_counts()))
  result <- parallel::mccollect(job, wait = FALSE, timeout = 60)
  if (is.null(result)) tools::pskill(job$pid, tools::SIGKILL)
  expect_false(is.null(result), info = "the forked child did not finish")
  expect_identical(result[[1]]$gain, expected)
  expect_identical(result[[1]]$counts[["limit"]], 1L)
  # The parent keeps its threads.
  expect_gt(zelvora:::thread_counts()[["limit"]], 1L)
})

test_that("the default thread count honours the option, OMP_NUM_THREADS and OMP_THREAD_LIMIT", {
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
  d <- xor_data(n = 60, p = 3)
  limit <- zelvora:::thread_counts()[["limit"]]
  expect_warning(n <- zelvora:::check_threads(1000), paste0("using ", limit))
  expect_identical(n, limit)
  # The core caps what it is handed directly as well; the search runs on at
  # most 2 threads here whatever is asked, since the data hold 2 units.
  gains <- zelvora:::search_call(d$x, d$y, integer(0), 0L, 0L, 1L, 1L, 2L, 1, 0.5, 0, 0L,
                                 0, 100000L)
  expect_equal(gains, column_gains(rank_variables(d$x, d$y, discretizations = 2, seed = 1,
                                                 threads = 1, pseudo_count = 0,
                                                 engine = "scalar")),
               tolerance = 1e-5)
  expect_error(rank_variables(d$x, d$y, threads = 2^31), "too large.*2147483647")
})
