# Long runs: ranges of the tuple walk as futures, checkpoint folders, the
# progress switch and the estimate.

shard_data <- function(objects = 200, variables = 40, seed = 3) {
  set.seed(seed)
  x <- matrix(rnorm(objects * variables), objects,
              dimnames = list(NULL, paste0("v", seq_len(variables))))
  y <- as.integer(xor(x[, 1] > 0, x[, 2] > 0))
  list(x = x, y = y)
}

# The ranking alone; p-values need more variables than these tests have.
ranked <- function(...) rank_variables(..., p_values = "none")

test_that("shards give the unsharded result exactly, sequentially", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old))
  d <- shard_data()
  cases <- list(list(tuple_size = 1), list(tuple_size = 2), list(tuple_size = 3),
                list(tuple_size = 2, focus = c("v3", "v20")),
                list(tuple_size = 3, focus = c("v1", "v33")),
                list(tuple_size = 3, reduction = "mean", thresholds = 2))
  for (case in cases) {
    call <- c(list(d$x, d$y, seed = 11, threads = 2), case)
    whole <- do.call(ranked, call)
    for (shards in c(2, 7)) {
      sharded <- do.call(ranked, c(call, shards = shards))
      expect_identical(bare(sharded), bare(whole),
                       label = paste(deparse(case), "in", shards, "shards", collapse = ""))
    }
    # Capped reports are merged into the best rows as shards come back.
    for (rows in c(Inf, 7, 0)) {
      report <- suppressMessages(
        do.call(gain_tuples, c(call, threshold = 0.005, max_rows = rows)))
      sharded <- suppressMessages(
        do.call(gain_tuples, c(call, threshold = 0.005, max_rows = rows, shards = 5)))
      label <- paste(deparse(case), "max_rows", rows, collapse = "")
      expect_identical(bare(sharded), bare(report), label = label)
      counts <- function(r) attr(r, "parameters")[c("passed", "kept")]
      expect_identical(counts(sharded), counts(report), label = label)
    }
  }
})

test_that("with focus, the walk and its shards hold just the tuples with a focus variable", {
  rows <- list(list(n = 40, k = 3, focus = c(3L, 20L), shards = 4),
               list(n = 30, k = 2, focus = 1L, shards = 5),
               list(n = 25, k = 3, focus = c(1L, 25L), shards = 7))
  for (r in rows) {
    tuples <- utils::combn(r$n, r$k)
    searched <- sum(colSums(matrix(tuples %in% r$focus, r$k)) > 0)
    total <- zelvora:::walk_total(r$n, r$k, r$focus)
    expect_identical(total, as.numeric(searched))
    ranges <- zelvora:::shard_ranges(total, r$shards)
    expect_identical(ranges[, "first"], cumsum(c(0, ranges[-nrow(ranges), "count"])))
    expect_identical(sum(ranges[, "count"]), total)
    expect_lte(diff(range(ranges[, "count"])), 1)
  }
})

test_that("the fewest shards within hours per shard, on either side of the pair table", {
  # 10 s of set-up, 2 ms a tuple, or 1 ms with a table of 50 s that ranges of
  # 100,000 tuples or more build: the whole search takes 1,060 s.
  cost <- zelvora:::range_cost(10, 2e-3, 1e-3, 50, 1e5)
  rows <- list(list(limit = 1060, shards = 1),
               list(limit = 300, shards = 5),    # 200,000 tuples with the table: 260 s
               list(limit = 100, shards = 23),   # 43,479 without it: 97 s (22 take 101 s)
               list(limit = 20, shards = 200))   # 5,000 without it; the table alone is 60 s
  for (r in rows) {
    plan <- zelvora:::shard_plan(cost, 1e6, NULL, r$limit / 3600)
    expect_identical(plan$shards, r$shards, label = paste("within", r$limit, "s"))
    expect_lte(plan$shard_seconds, r$limit)
  }
  expect_error(zelvora:::shard_plan(cost, 1e6, NULL, 5 / 3600),
               "set-up alone takes about 10 seconds")
  given <- zelvora:::shard_plan(cost, 1e6, 4L, NULL)
  expect_identical(given$shard_tuples, 250000)
  expect_equal(given$shard_seconds, 10 + 50 + 250)
})

test_that("a capped report keeps its best rows in walk order as shards come back", {
  results <- structure(vector("list", 3), cap = 3)
  report <- function(gains, first) {
    list(variable = seq_along(gains) + first, gain = gains,
         members = matrix(c(seq_along(gains) + first, rep(99L, length(gains))), ncol = 2),
         passed = length(gains) + 1)
  }
  results <- zelvora:::keep_range(results, 3L, list(result = report(c(0.5, 0.9), 30L)), 1L)
  results <- zelvora:::keep_range(results, 1L, list(result = report(c(0.5, 0.1), 10L)), 1L)
  results <- zelvora:::keep_range(results, 2L, list(result = report(numeric(), 20L)), 1L)
  merged <- zelvora:::merged_ranges(results, 1L)
  # The tie at 0.5 goes to the earlier range; the rows come in walk order.
  expect_identical(merged$variable, c(11L, 31L, 32L))
  expect_identical(merged$gain, c(0.5, 0.5, 0.9))
  expect_identical(merged$members[, 1], c(11L, 31L, 32L))
  expect_identical(merged$passed, 7)
})

test_that("maxima are merged as shards come back, in any order, and not kept per shard", {
  results <- vector("list", 3)
  for (i in c(3L, 1L, 2L)) {
    results <- zelvora:::keep_range(results, i, list(result = c(i, 4 - i, 0), build = "b"), 0L)
  }
  expect_identical(zelvora:::merged_ranges(results, 0L), c(3, 3, 0))
  expect_true(all(vapply(results, function(r) !is.null(r) && is.null(r$result), logical(1))))
})

test_that("more shards than tuples still cover the walk once", {
  skip_if_not_installed("future")
  d <- shard_data(variables = 3)
  whole <- gain_tuples(d$x, d$y, tuple_size = 2, threshold = -1, seed = 2, threads = 1)
  expect_identical(bare(gain_tuples(d$x, d$y, tuple_size = 2, threshold = -1, seed = 2,
                                    threads = 1, shards = 10)), bare(whole))
})

test_that("shards on a 2-worker PSOCK cluster and on multisession give the same result", {
  skip_on_cran()
  skip_if_not_installed("future")
  skip_if_not_installed("parallelly")
  d <- shard_data(variables = 30)
  whole <- ranked(d$x, d$y, tuple_size = 3, seed = 4, threads = 1)
  report <- gain_tuples(d$x, d$y, tuple_size = 2, threshold = 0.01, seed = 4, threads = 1)
  cluster <- parallelly::makeClusterPSOCK(2, autoStop = TRUE, rscript_libs = .libPaths())
  old <- future::plan(future::cluster, workers = cluster)
  on.exit(future::plan(old), add = TRUE)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  expect_identical(bare(ranked(d$x, d$y, tuple_size = 3, seed = 4, threads = 1,
                                       shards = 8)), bare(whole))
  expect_identical(bare(gain_tuples(d$x, d$y, tuple_size = 2, threshold = 0.01, seed = 4,
                                    threads = 1, shards = 3)), bare(report))
  future::plan(future::multisession, workers = 2)
  expect_identical(bare(ranked(d$x, d$y, tuple_size = 3, seed = 4, threads = 1,
                                       shards = 4)), bare(whole))
})

test_that("a checkpoint folder keeps finished shards and a rerun computes only the rest", {
  skip_if_not_installed("future")
  d <- shard_data()
  folder <- file.path(tempfile("zelvora-checkpoint"), "run")
  on.exit(unlink(dirname(folder), recursive = TRUE))
  whole <- ranked(d$x, d$y, tuple_size = 2, seed = 8, threads = 1)
  first <- ranked(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, shards = 4,
                          checkpoint = folder)
  expect_identical(bare(first), bare(whole))
  shards <- sort(list.files(folder, pattern = "^shard-"))
  expect_identical(shards, sprintf("shard-%d-of-4.zelvora", 1:4))
  expect_identical(list.files(folder, pattern = "partial|claim", all.files = TRUE),
                   character())
  unlink(file.path(folder, shards[3]))
  kept <- file.path(folder, shards[-3])
  written <- file.mtime(kept)
  rerun <- ranked(d$x, d$y, tuple_size = 2, threads = 1, shards = 4,
                          checkpoint = folder)
  expect_true(file.exists(file.path(folder, shards[3])))
  expect_identical(file.mtime(kept), written, label = "finished shards, not recomputed")
  expect_identical(attr(rerun, "parameters")$seed, 8, label = "the folder's seed")
  expect_identical(bare(rerun), bare(whole))
  # With every shard on disk, nothing is searched and the bar goes to full at once.
  old <- options(cli.progress_handlers_only = "logger", cli.progress_show_after = 0)
  on.exit(options(old), add = TRUE)
  events <- utils::capture.output(
    again <- ranked(d$x, d$y, tuple_size = 2, threads = 1, shards = 4, checkpoint = folder,
                    progress = TRUE))
  expect_identical(column_gains(again), column_gains(rerun))
  expect_match(events, " (0|780)/780 ")
  expect_match(events, " 780/780 ", all = FALSE)
})

test_that("shards that end after their session was killed are kept for the rerun", {
  skip_on_cran()
  skip_if_not_installed("future")
  skip_if_not_installed("callr")
  # Shards of several seconds each on one thread.
  d <- shard_data(objects = 1000, variables = 400)
  folder <- tempfile("zelvora-killed")
  on.exit(unlink(folder, recursive = TRUE))
  session <- callr::r_bg(function(x, y, folder) {
    future::plan(future::multisession, workers = 2)
    zelvora::rank_variables(x, y, tuple_size = 3, seed = 4, threads = 1, shards = 2,
                            checkpoint = folder, p_values = "none")
  }, list(d$x, d$y, folder), libpath = .libPaths())
  # The session is killed once both shards run on their workers, which
  # write them into the folder themselves.
  # A bound for a stuck run only: on a loaded machine the shards take long.
  deadline <- Sys.time() + 900
  shards <- function(pattern) list.files(folder, pattern = pattern)
  while (length(shards("\\.claim$")) < 2L && session$is_alive() && Sys.time() < deadline) {
    Sys.sleep(0.02)
  }
  # A shard is claimed just before its future is sent to a worker.
  Sys.sleep(1)
  expect_length(shards("^shard-.*zelvora$"), 0L)
  # The session's process alone, as a batch system keeps the jobs running
  # (callr's kill() would end its workers too).
  tools::pskill(session$get_pid(), tools::SIGKILL)
  while (length(shards("^shard-.*zelvora$")) < 2L && Sys.time() < deadline) Sys.sleep(0.1)
  expect_length(shards("^shard-.*zelvora$"), 2L)
  expect_identical(bare(rank_variables(checkpoint = folder)),
                   bare(ranked(d$x, d$y, tuple_size = 3, seed = 4, threads = 2)))
  expect_identical(shards("claim"), character(), label = "the killed session's claims")
})

test_that("a worker writes its shard only into a folder of its own search and build", {
  d <- shard_data(variables = 8)
  folder <- tempfile("zelvora-worker")
  on.exit(unlink(folder, recursive = TRUE))
  whole <- ranked(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, shards = 3,
                  checkpoint = folder)
  file <- sort(list.files(folder, pattern = "^shard-", full.names = TRUE))[2]
  unlink(file)
  prepared <- zelvora:::prepare_search(d$x, d$y, 2, 1, 32, seed = 8, spread = 0.5,
                                       pseudo_count = 1, reduction = "max", focus = NULL,
                                       engine = "auto", threads = 1)
  job <- zelvora:::search_job(prepared, 0L, 0)
  range <- zelvora:::shard_ranges(choose(8, 2), 3)[2, ]
  record <- zelvora:::read_record(folder)
  other <- list(record, replace(record, "seed", 9), replace(record, "build", "another build"))
  # Another build, another search, this search: only the last one writes.
  written <- vapply(rev(other), function(r) {
    value <- zelvora:::worker_range(job, range, list(folder = folder, record = r, i = 2L))
    isTRUE(value$stored) && file.exists(file)
  }, logical(1))
  expect_identical(written, c(FALSE, FALSE, TRUE))
  expect_identical(bare(rank_variables(checkpoint = folder)), bare(whole))
})

test_that("a checkpoint folder refuses a different search and names what differs", {
  skip_if_not_installed("future")
  d <- shard_data()
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE))
  ranked(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, shards = 2,
                 checkpoint = folder)
  changed <- d$x
  changed[5, 7] <- changed[5, 7] + 1
  rows <- list(
    list(call = list(x = d$x, seed = 9), says = "seed 8 there, 9 here"),
    list(call = list(x = d$x, seed = 8, discretizations = 16),
         says = "discretizations 32 there, 16 here"),
    list(call = list(x = d$x, seed = 8, shards = 3), says = "shards 2 there, 3 here"),
    list(call = list(x = changed, seed = 8), says = "data [0-9a-f]{8} there, [0-9a-f]{8} here"),
    list(call = list(x = d$x, seed = 8, focus = "v1"), says = "focus none there, v1 here"))
  for (row in rows) {
    call <- utils::modifyList(list(y = d$y, tuple_size = 2, threads = 1, shards = 2,
                                   checkpoint = folder), row$call)
    expect_error(do.call(ranked, call), row$says, label = row$says)
  }
  expect_error(gain_tuples(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, shards = 2,
                           checkpoint = folder), "per-variable maxima there, tuple report here")
})

test_that("a killed worker ends the call naming its shard, and the rerun completes it", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("future")
  skip_if_not_installed("parallelly")
  d <- shard_data(objects = 600, variables = 60)
  whole <- ranked(d$x, d$y, tuple_size = 3, seed = 6, threads = 2)
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  cluster <- parallelly::makeClusterPSOCK(2, autoStop = TRUE, rscript_libs = .libPaths())
  old <- future::plan(future::cluster, workers = cluster)
  on.exit(future::plan(old), add = TRUE)
  # The killed worker's node cannot be stopped; closing every connection ends
  # the other one.
  on.exit(for (node in cluster) try(close(node$con), silent = TRUE), add = TRUE)
  victim <- parallel::clusterCall(cluster[2], Sys.getpid)[[1]]
  # Killed, from a shell in the background, soon after the first shard is on
  # disk, while the next shards run.
  system(sprintf("(for i in $(seq 500); do [ -e '%s' ] && break; sleep 0.02; done; sleep 0.1;
                  kill -9 %d)", file.path(folder, "shard-1-of-8.zelvora"), victim), wait = FALSE)
  expect_error(ranked(d$x, d$y, tuple_size = 3, seed = 6, threads = 1, shards = 8,
                              checkpoint = folder),
               "shard [0-9] of 8 \\(tuples [0-9]+ to [0-9]+\\).*kept in")
  kept <- list.files(folder, pattern = "^shard-", full.names = TRUE)
  expect_gt(length(kept), 0)
  expect_lt(length(kept), 8)
  written <- file.mtime(kept)
  future::plan(future::multisession, workers = 2)
  rerun <- ranked(d$x, d$y, tuple_size = 3, seed = 6, threads = 1, shards = 8,
                          checkpoint = folder)
  expect_identical(bare(rerun), bare(whole))
  expect_identical(file.mtime(kept), written, label = "finished shards, not recomputed")
  expect_length(list.files(folder, pattern = "^shard-"), 8)
})

test_that("an interrupt says how many shards are kept, and leaves no warnings for the next call", {
  skip_on_cran()
  skip_on_os("windows")  # no kill(1) to deliver SIGINT from a shell
  skip_if_not_installed("future")
  # Shards of about 0.4 s each on the scalar engine.
  d <- shard_data(objects = 1000, variables = 60)
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  # Interrupted from a shell in the background while the shards after the
  # first run.
  system(sprintf("(for i in $(seq 1000); do [ -e '%s' ] && break; sleep 0.02; done; sleep 0.15;
                  kill -INT %d) >/dev/null 2>&1 &", file.path(folder, "shard-1-of-8.zelvora"),
                 Sys.getpid()))
  said <- character()
  caught <- withCallingHandlers(
    tryCatch(ranked(d$x, d$y, tuple_size = 3, seed = 6, threads = 1, shards = 8,
                    engine = "scalar", checkpoint = folder),
             interrupt = function(e) "interrupted"),
    message = function(m) {
      said <<- c(said, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_identical(caught, "interrupted")
  stopped <- regmatches(said, regexec("^Stopped: ([0-9]+) of 8 shards kept in '([^']*)'", said))
  stopped <- Filter(length, stopped)
  expect_length(stopped, 1L)
  expect_identical(stopped[[1]][3], folder)
  # The shards kept when it stopped are there; a worker may still add the
  # shard it was computing, as it writes into the folder itself.
  kept <- length(list.files(folder, pattern = "^shard-.*\\.zelvora$"))
  expect_gte(as.integer(stopped[[1]][2]), 1L)
  expect_lte(as.integer(stopped[[1]][2]), kept)
  # The cancelled shards' workers take new ones without a word.
  expect_no_warning(again <- ranked(d$x[, 1:12], d$y, tuple_size = 2, seed = 6, threads = 1,
                                    shards = 4))
  expect_identical(bare(again), bare(ranked(d$x[, 1:12], d$y, tuple_size = 2, seed = 6,
                                            threads = 1)))
})

test_that("progress is off in scripts, on when asked, and off with progress = FALSE", {
  skip_if_not_installed("cli")
  d <- shard_data()
  # cli's logger prints a line for every event of a bar.
  old <- options(cli.progress_handlers_only = "logger", cli.progress_show_after = 0,
                 zelvora.progress = NULL)
  on.exit(options(old))
  run <- function(...) ranked(d$x, d$y, tuple_size = 2, seed = 1, threads = 1, ...)
  expect_silent(run())
  events <- utils::capture.output(ranking <- run(progress = TRUE))
  expect_match(events[1], "0/780 created")
  expect_match(events[length(events)], "780/780 terminated")
  options(zelvora.progress = TRUE)
  expect_match(utils::capture.output(ranking <- run()), "780/780 terminated", all = FALSE)
  expect_silent(run(progress = FALSE))
  expect_error(run(progress = "yes"), "'progress' must be TRUE, FALSE or NULL")
})

test_that("an error or interrupt in the progress function stops the search", {
  d <- shard_data()
  job <- list(data = d$x, decision = d$y, focus = integer(), output_type = 0L,
              implementation = 0L, tuple_size = 2L, thresholds = 1L, discretizations = 4L,
              seed = 1, spread = 0.5, pseudo_count = 1, reduction = 0L, gain_threshold = 0,
              threads = 1L)
  seen <- NULL
  gains <- zelvora:::range_search(job, progress = function(done, total) seen <<- c(seen, done))
  expect_identical(range(seen), c(0, 780))
  # The progress function's error ends the search and reaches R as it was.
  caught <- tryCatch(zelvora:::range_search(job, progress = function(done, total) stop("no")),
                     error = function(e) e)
  expect_identical(conditionMessage(caught), "no")
})

test_that("the progress function gets the counts as they are while R collects garbage", {
  d <- xor_data(n = 30, p = 4)
  job <- list(data = d$x, decision = d$y, focus = integer(), output_type = 0L,
              implementation = 0L, tuple_size = 2L, thresholds = 1L, discretizations = 2L,
              seed = 1, spread = 0.5, pseudo_count = 0, reduction = 0L, gain_threshold = 0,
              threads = 1L)
  seen <- new.env()
  seen$calls <- list()
  # Compiled beforehand: compiling it on its first call under gctorture takes long.
  record <- compiler::cmpfun(function(done, total) {
    seen$calls[[length(seen$calls) + 1L]] <- c(done, total)
  })
  gctorture(TRUE)
  zelvora:::range_search(job, progress = record)
  gctorture(FALSE)
  expect_identical(do.call(rbind, seen$calls), rbind(c(0, 6), c(6, 6)))
})

test_that("estimate_search counts the tuples and times a sample", {
  d <- shard_data(variables = 30)
  e <- estimate_search(d$x, d$y, tuple_size = 3, threads = 1, sample_seconds = 0.05)
  expect_identical(e$tuples, choose(30, 3))
  expect_identical(e$work, choose(30, 3) * 200 * 3 * 32)
  expect_true(e$seconds > 0 && e$seconds_per_tuple > 0)
  focused <- estimate_search(d$x, d$y, tuple_size = 2, focus = "v1", threads = 1,
                             sample_seconds = 0.05)
  expect_identical(focused$searched_tuples, 29)
  expect_output(print(e), "Tuples: 4,060")
})

test_that("estimate_search plans shards: given, or the fewest within hours per shard", {
  d <- shard_data(variables = 30)
  estimate <- function(...) {
    estimate_search(d$x, d$y, tuple_size = 3, threads = 1, sample_seconds = 0.05, ...)
  }
  # A range of this many triples first builds the table of all pairs: the
  # set-up, the table and the cost per triple on either side of that step.
  seconds_of <- function(e, tuples) {
    table <- tuples >= e$pair_table_tuples
    e$setup_seconds + if (table) {
      e$pair_table_seconds + tuples * e$seconds_per_tuple_with_table
    } else {
      tuples * e$seconds_per_tuple_without_table
    }
  }
  given <- estimate(shards = 8)
  expect_identical(given$pair_table_tuples, 4 * choose(30, 2))
  expect_output(print(given), "Table of all pairs: a range of 1,740 triples or more builds it")
  expect_equal(given$seconds, seconds_of(given, choose(30, 3)))
  expect_identical(given$shards, 8L)
  expect_identical(given$shard_tuples, ceiling(choose(30, 3) / 8))
  expect_equal(given$shard_seconds, seconds_of(given, given$shard_tuples))
  expect_equal(given$core_hours, 8 * given$shard_seconds / 3600)
  expect_identical(given$shard_data_bytes, 8 * 200 * 30 + 4 * 200)
  # A shard too short for the table holds no table: the memory of its search
  # is that of its own walk, without one.
  no_table <- zelvora:::memory_estimate(200, 30, 32, 1, 3, 1, "bits",
                                        walk_tuples = given$shard_tuples)
  expect_equal(given$shard_memory_bytes, sum(no_table) + given$shard_data_bytes)
  expect_lt(sum(no_table), sum(zelvora:::memory_estimate(200, 30, 32, 1, 3, 1, "bits")))
  expect_output(print(given), paste("In 8 shards of 508 tuples: about .* each on 1 thread",
                                    ".* of memory and .* of data read by each, .* core-hours"))
  expect_identical(estimate(hours_per_shard = 1)$shards, 1)
  expect_error(estimate(shards = 2, hours_per_shard = 1), "not both")
})

test_that("the shuffled searches of the p-values run in the shards too, with the same result", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old))
  # Binary columns of different shares each form a group of their own, which
  # restricted shuffled searches fill; an informative one until its group is
  # full.
  d <- shard_data(objects = 120, variables = 12)
  set.seed(5)
  x <- cbind(d$x, sapply(seq(0.1, 0.45, length.out = 8), function(share) {
    rbinom(nrow(d$x), 1, share)
  }), informative = ifelse(runif(nrow(d$x)) < 0.8, d$y, 1 - d$y))
  calls <- 0L
  trace("run_shards", function() calls <<- calls + 1L, print = FALSE,
        where = asNamespace("zelvora"))
  on.exit(untrace("run_shards", where = asNamespace("zelvora")), add = TRUE)
  for (focus in list(NULL, c(1L, 15L))) {
    whole <- rank_variables(x, d$y, tuple_size = 2, focus = focus, seed = 4, threads = 2)
    calls <- 0L
    sharded <- rank_variables(x, d$y, tuple_size = 2, focus = focus, seed = 4, threads = 2,
                              shards = 3)
    details <- attr(sharded, "p_values")
    expect_gt(details$rounds, 0L)
    # The observed search, the full shuffled ones and the restricted ones.
    expect_gt(calls, 1L + details$full_searches)
    expect_identical(sharded$p_value, whole$p_value)
    expect_identical(sharded$gain, whole$gain)
  }
})
