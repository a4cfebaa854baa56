# Searches split over batch tasks and sessions: run_shard(), its command
# line, claims in the folder, merging, and what each worker decides itself.

batch_data <- function(objects = 300, variables = 24, seed = 7) {
  set.seed(seed)
  x <- matrix(rnorm(objects * variables), objects,
              dimnames = list(NULL, paste0("g", seq_len(variables))))
  data.frame(x, class = ifelse(xor(x[, 3] > 0, x[, 9] > 0), "case", "control"))
}
search_args <- list(tuple_size = 3, seed = 5, discretizations = 8)
shard_fields <- function(folder) {
  files <- list.files(folder, pattern = "^shard-.*zelvora$", full.names = TRUE)
  lapply(files, function(f) zelvora:::decode_record(readBin(f, "raw", file.size(f))))
}

test_that("sessions and command lines on one folder split the shards, and the merge is the search", {
  skip_on_cran()
  skip_if_not_installed("callr")
  data <- batch_data()
  csv <- tempfile("zelvora-data", fileext = ".csv")
  utils::write.csv(data, csv, row.names = FALSE)
  folder <- tempfile("zelvora-checkpoint")
  go <- tempfile("zelvora-go")
  on.exit(unlink(c(csv, folder, go), recursive = TRUE), add = TRUE)
  read_back <- utils::read.csv(csv)
  whole <- do.call(rank_variables, c(list(read_back[-ncol(read_back)], read_back$class,
                                          threads = 1, p_values = "none"), search_args))
  expect_error(rank_variables(checkpoint = folder), "existing checkpoint folder")
  suppressMessages(run_shard(2, 10, csv, folder, "class", threads = 1, tuple_size = 3,
                             seed = 5, discretizations = 8))
  expect_error(rank_variables(checkpoint = folder),
               "9 of 10 shards are not in .* yet: 1, 3, 4, 5, 6, 7, 8, 9, 10")
  session <- function(csv, folder, go, args) {
    while (!file.exists(go)) Sys.sleep(0.005)
    suppressMessages(do.call(zelvora::run_shard, c(list(NULL, 10, csv, folder, "class",
                                                       threads = 1), args)))
  }
  sessions <- lapply(1:2, function(s) {
    callr::r_bg(session, list(csv, folder, go, search_args), libpath = .libPaths())
  })
  script <- system.file("scripts", "zelvora-shard.R", package = "zelvora")
  command <- callr::rscript_process$new(callr::rscript_process_options(
    script = script, cmdargs = c("--data", csv, "--decision", "class", "--folder", folder,
                                 "--shards", "10", "--tuple-size", "3", "--seed", "5",
                                 "--discretizations", "8", "--threads", "1"),
    libpath = .libPaths(), env = c(callr::rcmd_safe_env(), SLURM_ARRAY_TASK_ID = "")))
  Sys.sleep(0.5)
  file.create(go)
  for (s in sessions) s$wait()
  command$wait()
  expect_identical(command$get_exit_status(), 0L)
  statuses <- lapply(sessions, function(s) s$get_result())
  computed <- unlist(lapply(statuses, function(s) s$shard[s$status == "computed"]))
  # The command line's shards are those the sessions did not compute.
  expect_false(anyDuplicated(computed) > 0, label = paste(computed, collapse = ","))
  expect_true(all(vapply(statuses, function(s) "present" %in% s$status[s$shard == 2],
                         logical(1))))
  expect_identical(bare(rank_variables(checkpoint = folder)), bare(whole))
  expect_identical(list.files(folder, pattern = "claim|partial", all.files = TRUE),
                   character())
})

test_that("folders filled on two machines merge by copying their shards into one", {
  data <- batch_data(variables = 10)
  folders <- c(tempfile("zelvora-here"), tempfile("zelvora-there"))
  on.exit(unlink(folders, recursive = TRUE), add = TRUE)
  for (half in 1:2) {
    suppressMessages(run_shard(if (half == 1) 1:3 else 4:6, 6, data, folders[half], "class",
                               threads = 1, tuple_size = 3, seed = 5, discretizations = 8))
  }
  expect_error(rank_variables(checkpoint = folders[1]), "3 of 6 shards are not in")
  file.copy(list.files(folders[2], pattern = "^shard-", full.names = TRUE), folders[1])
  whole <- do.call(rank_variables, c(list(data[-ncol(data)], data$class, threads = 1,
                                          p_values = "none"), search_args))
  expect_identical(bare(rank_variables(checkpoint = folders[1])), bare(whole))
})

test_that("a claim is respected while its owner lives and taken over when it is stale", {
  skip_on_os("windows")
  skip_if_not_installed("callr")
  data <- batch_data(variables = 10)
  owner <- callr::r_bg(function() Sys.sleep(60))
  on.exit(owner$kill(), add = TRUE)
  gone <- callr::r_bg(function() NULL)
  gone$wait()
  host <- Sys.info()[["nodename"]]
  hour_ago <- Sys.time() - 3600
  rows <- list(
    list(owner = paste0(host, ", process ", owner$get_pid()), when = Sys.time(),
         status = "claimed by"),
    list(owner = paste0(host, ", process ", gone$get_pid()), when = Sys.time(),
         status = "computed"),
    list(owner = "elsewhere, process 12", when = Sys.time(), status = "claimed by"),
    list(owner = "elsewhere, process 12", when = hour_ago, status = "computed"),
    list(owner = "\001unreadable", when = Sys.time(), status = "claimed by"))
  for (row in rows) {
    folder <- tempfile("zelvora-checkpoint")
    run <- function() {
      suppressMessages(do.call(run_shard, c(list(NULL, 2, data, folder, "class",
                                                  threads = 1), search_args)))[1, ]
    }
    suppressMessages(run_shard(2, 2, data, folder, "class", threads = 1, tuple_size = 3,
                               seed = 5, discretizations = 8))
    claim <- file.path(folder, "shard-1-of-2.claim")
    writeLines(c(row$owner, "2026-01-01"), claim)
    Sys.setFileTime(claim, row$when)
    status <- run()$status
    expect_match(status, row$status, label = row$owner)
    expect_identical(file.exists(file.path(folder, "shard-1-of-2.zelvora")),
                     row$status == "computed", label = row$owner)
    expect_identical(file.exists(claim), row$status != "computed", label = row$owner)
    unlink(folder, recursive = TRUE)
  }
  # A task given its shard waits for a live claim until it is no longer
  # renewed, then takes it over.
  old <- options(zelvora.claim_lifetime = 1, zelvora.poll_seconds = 0.1)
  on.exit(options(old), add = TRUE)
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  suppressMessages(run_shard(2, 2, data, folder, "class", threads = 1, tuple_size = 3,
                             seed = 5, discretizations = 8))
  writeLines(paste0(host, ", process ", owner$get_pid()), file.path(folder, "shard-1-of-2.claim"))
  said <- character()
  status <- withCallingHandlers(
    run_shard(1, 2, data, folder, "class", threads = 1, tuple_size = 3, seed = 5,
              discretizations = 8),
    message = function(m) {
      said <<- c(said, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_match(said, "waiting for shard 1 of 2, claimed by .*process", all = FALSE)
  expect_identical(status$status, "computed")
})

test_that("each batch task and worker decides its threads unless they are given", {
  skip_on_cran()
  skip_if_not_installed("callr")
  skip_if_not_installed("parallelly")
  # At most the cores this session may use (its affinity, cgroups), not those of the machine.
  slurm <- min(3L, unname(parallelly::availableCores()))
  skip_if(slurm < 2, "needs 2 usable cores")
  data <- batch_data(variables = 10)
  task <- function(data, folder, threads, args) {
    suppressMessages(do.call(zelvora::run_shard,
                             c(list(1, 1, data, folder, "class", threads = threads), args)))
    NULL
  }
  rows <- list(list(env = c(SLURM_CPUS_PER_TASK = slurm), threads = NULL, used = slurm),
               list(env = c(SLURM_CPUS_PER_TASK = slurm), threads = 1, used = 1L),
               list(env = c(OMP_THREAD_LIMIT = "1"), threads = NULL, used = 1L))
  for (row in rows) {
    folder <- tempfile("zelvora-checkpoint")
    callr::r(task, list(data, folder, row$threads, search_args), libpath = .libPaths(),
             env = c(callr::rcmd_safe_env(), row$env))
    expect_identical(shard_fields(folder)[[1]]$threads, row$used,
                     label = paste(names(row$env), row$env, row$threads))
    unlink(folder, recursive = TRUE)
  }
  # A future's worker counts the cores it may use, here one of two sessions.
  skip_if_not_installed("future")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  rank_variables(data[-ncol(data)], data$class, tuple_size = 2, seed = 1, shards = 2,
                 checkpoint = folder, p_values = "none")
  expect_identical(vapply(shard_fields(folder), `[[`, integer(1), "threads"), c(1L, 1L))
})

test_that("a worker with another build of the package is named and its shard refused", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("future")
  skip_if_not_installed("parallelly")
  # A copy of the installed package whose shared object differs by one byte
  # at its end, which the loader ignores.
  library <- tempfile("zelvora-lib")
  dir.create(library)
  on.exit(unlink(library, recursive = TRUE), add = TRUE)
  file.copy(system.file(package = "zelvora"), library, recursive = TRUE)
  so <- list.files(file.path(library, "zelvora", "libs"), full.names = TRUE)[1]
  con <- file(so, "ab")
  writeBin(as.raw(0), con)
  close(con)
  cluster <- parallelly::makeClusterPSOCK(1, autoStop = TRUE,
                                          rscript_libs = c(library, .libPaths()))
  old <- future::plan(future::cluster, workers = cluster)
  on.exit(future::plan(old), add = TRUE)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  pid <- parallel::clusterCall(cluster, Sys.getpid)[[1]]
  data <- batch_data(variables = 10)
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  expect_error(rank_variables(data[-ncol(data)], data$class, tuple_size = 2, seed = 1,
                              threads = 1, shards = 2, checkpoint = folder,
                              p_values = "none"),
               paste0("shard 1 of 2 .*: the worker '.*, process ", pid,
                      "' runs another build of zelvora"))
  expect_length(list.files(folder, pattern = "^shard-"), 0)
})
