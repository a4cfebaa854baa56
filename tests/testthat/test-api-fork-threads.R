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

test_that("discretize runs on the thread count it is given", {
  skip_if_single_threaded()
  skip_unless_linux()
  # The OpenMP runtime keeps the threads it started, so the process's thread
  # count tells how many a call ran on.
  run <- run_in_new_r(c(
    "threads <- function() length(dir('/proc/self/task'))",
    "x <- matrix(runif(200 * 12), 200)",
    "before <- threads()",
    "invisible(discretize(x, discretizations = 4, threads = 1))",
    "one <- threads()",
    "invisible(discretize(x, discretizations = 4))",
    "cat(before, one, threads(), '\\n')"), env = "OMP_NUM_THREADS=2")
  expect_identical(run$status, 0L)
  counts <- as.integer(strsplit(trimws(tail(run$output, 1)), " ")[[1]])
  expect_identical(counts[2] - counts[1], 0L, info = paste(run$output, collapse = "\n"))
  expect_identical(counts[3] - counts[1], 1L, info = paste(run$output, collapse = "\n"))
})

test_that("under an address-space limit or small thread stacks a search runs on fewer threads", {
  skip_if_single_threaded()
  skip_unless_linux()
  # A 3D search asked for more threads than the room allows: each new thread
  # takes its stack and a malloc arena, and the OpenMP runtime ends the
  # process when it cannot create one.
  search <- c(
    "set.seed(1)",
    "x <- matrix(runif(1000 * 120), 1000)",
    "y <- as.integer(x[, 1] > 0.5)",
    "r <- suppressWarnings(rank_variables(x, y, tuple_size = 3, seed = 1, p_values = 'none',",
    "                                     threads = 16))",
    "cat('top', r$variable[1], 'limit', zelvora:::thread_counts()[['limit']], '\\n')")
  cases <- list(
    list(env = character(), address_space_kb = 1000000),
    list(env = "OMP_STACKSIZE=16K", address_space_kb = NULL))
  for (case in cases) {
    run <- run_in_new_r(search, env = case$env, address_space_kb = case$address_space_kb)
    label <- paste(c(case$env, case$address_space_kb, run$output), collapse = "\n")
    expect_identical(run$status, 0L, info = label)
    expect_match(tail(run$output, 1), "^top V1 limit [0-9]+", info = label)
  }
  # The stacks of OMP_STACKSIZE=16K are too small for the core: one thread.
  expect_match(tail(run$output, 1), "limit 1 $")
})
