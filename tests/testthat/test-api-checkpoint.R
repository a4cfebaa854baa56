# Checkpoint folders that others may write to: files that run no code,
# shards checked against their search, a record taken by one search only,
# claims that split the work.

small_data <- function(objects = 100, variables = 10, seed = 5) {
  set.seed(seed)
  x <- matrix(rnorm(objects * variables), objects,
              dimnames = list(NULL, paste0("v", seq_len(variables))))
  list(x = x, y = as.integer(xor(x[, 1] > 0, x[, 2] > 0)))
}

# A finished folder of the search `call` (a list of arguments), copied
# afresh for each use.
finished_folder <- function(fun, call) {
  folder <- tempfile("zelvora-checkpoint")
  suppressMessages(do.call(fun, c(call, checkpoint = folder)))
  folder
}
copy_folder <- function(folder) {
  copy <- tempfile("zelvora-copy")
  dir.create(copy)
  file.copy(list.files(folder, full.names = TRUE), copy)
  copy
}
bytes_of <- function(path) readBin(path, "raw", file.size(path))
fields_of <- function(path) zelvora:::decode_record(bytes_of(path))

test_that("crafted or damaged shards are refused by name, run no code and are recomputed", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  d <- small_data()
  call <- list(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, shards = 2)
  ranking_call <- c(call, p_values = "none")
  tuples_call <- c(call, threshold = 0.01, max_rows = Inf)
  folders <- list(ranking = finished_folder(rank_variables, ranking_call),
                  tuples = finished_folder(gain_tuples, tuples_call))
  other <- finished_folder(rank_variables, utils::modifyList(ranking_call, list(seed = 9)))
  on.exit(unlink(c(unlist(folders), other), recursive = TRUE), add = TRUE)
  expected <- list(ranking = do.call(rank_variables, ranking_call),
                   tuples = do.call(gain_tuples, tuples_call))
  ran <- tempfile("zelvora-ran")  # created by any code that a file runs
  runs_code <- function() {
    e <- new.env()
    delayedAssign("gains", {file.create(ran); rep(1, 10)}, assign.env = e)
    makeActiveBinding("variable", function() {file.create(ran); 1L}, e)
    e
  }
  rds <- function(value) {
    path <- tempfile()
    saveRDS(value, path)
    bytes_of(path)
  }
  # A valid shard with some fields changed, checksum and all.
  changed <- function(output, ...) {
    fields <- fields_of(file.path(folders[[output]], "shard-1-of-2.zelvora"))
    zelvora:::encode_record(utils::modifyList(fields, list(...)))
  }
  good <- bytes_of(file.path(folders$ranking, "shard-1-of-2.zelvora"))
  flipped <- good
  flipped[length(good) - 40L] <- xor(flipped[length(good) - 40L], as.raw(1))
  older <- good
  older[9:12] <- as.raw(c(0, 0, 0, 0))
  foreign <- bytes_of(file.path(other, "shard-1-of-2.zelvora"))
  rows <- list(
    list(what = "a serialized promise", bytes = rds(runs_code()), says = "not a zelvora"),
    list(what = "an active binding", output = "tuples", bytes = rds(runs_code()),
         says = "not a zelvora"),
    list(what = "an empty list", bytes = rds(list()), says = "not a zelvora"),
    list(what = "a wrong length", bytes = changed("ranking", gains = rep(500, 25)),
         says = "holds 25 double gains, not 10 doubles"),
    list(what = "integers", bytes = changed("ranking", gains = rep(1L, 10)),
         says = "holds 10 integer gains"),
    list(what = "NaN", bytes = changed("ranking", gains = c(NaN, rep(1, 9))),
         says = "not finite"),
    list(what = "another search's shard", bytes = foreign, says = "belongs to another search"),
    list(what = "another range", bytes = changed("ranking", shard = 2L),
         says = "holds shard 2 of 2"),
    list(what = "members outside the search", output = "tuples",
         bytes = changed("tuples", variable = rep(11L, length(fields_of(
           file.path(folders$tuples, "shard-1-of-2.zelvora"))$variable))),
         says = "variable numbers outside 1 to 10"),
    list(what = "an older format", bytes = older, says = "checkpoint format 0"),
    list(what = "a flipped bit", bytes = flipped, says = "checksum does not match"),
    list(what = "a truncated file", bytes = good[seq_len(length(good) - 9L)],
         says = "checksum does not match"),
    list(what = "an empty file", bytes = raw(), says = "is empty"))
  for (row in rows) {
    output <- if (is.null(row$output)) "ranking" else row$output
    folder <- copy_folder(folders[[output]])
    path <- file.path(folder, "shard-1-of-2.zelvora")
    writeBin(row$bytes, path)
    fun <- if (output == "ranking") rank_variables else gain_tuples
    args <- if (output == "ranking") ranking_call else tuples_call
    expect_warning(result <- do.call(fun, c(args, checkpoint = folder)),
                   paste0("shard-1-of-2.zelvora' ", ".*", row$says), label = row$what)
    expect_identical(result, expected[[output]], label = row$what)
    aside <- list.files(file.path(folder, "rejected"), full.names = TRUE)
    expect_identical(lapply(aside, bytes_of), list(row$bytes), label = row$what)
    expect_identical(bytes_of(path), bytes_of(file.path(folders[[output]], basename(path))),
                     label = paste(row$what, "recomputed"))
    unlink(folder, recursive = TRUE)
  }
  expect_false(file.exists(ran))
})

test_that("a folder without its record, with a damaged one or of an older version is refused", {
  skip_if_not_installed("future")
  d <- small_data()
  call <- list(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, shards = 2,
               p_values = "none")
  folder <- finished_folder(rank_variables, call)
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  record <- file.path(folder, "search.zelvora")
  rows <- list(
    list(what = "no record", change = function(f) unlink(file.path(f, "search.zelvora")),
         says = "holds shard files .* but no search record"),
    list(what = "a damaged record", change = function(f) {
      bytes <- bytes_of(record)
      writeBin(bytes[-length(bytes)], file.path(f, "search.zelvora"))
    }, says = "search record .* is damaged or truncated"),
    list(what = "a serialized record", change = function(f) {
      saveRDS(list(seed = 8), file.path(f, "search.zelvora"))
    }, says = "search record .* is not a zelvora checkpoint file"),
    list(what = "an older version", change = function(f) {
      unlink(list.files(f, full.names = TRUE))
      saveRDS(list(seed = 8), file.path(f, "search.rds"))
      saveRDS(rep(1, 10), file.path(f, "shard-1-of-2.rds"))
    }, says = "written by an older version"))
  for (row in rows) {
    copy <- copy_folder(folder)
    row$change(copy)
    before <- lapply(list.files(copy, full.names = TRUE), bytes_of)
    expect_error(do.call(rank_variables, c(call, checkpoint = copy)), row$says,
                 label = row$what)
    expect_identical(lapply(list.files(copy, full.names = TRUE), bytes_of), before,
                     label = paste(row$what, ": nothing written"))
    unlink(copy, recursive = TRUE)
  }
  # Temporary files of writes that never finished: old ones go, new ones may
  # belong to a write in progress.
  partial <- file.path(folder, c(".partial-old", ".partial-new"))
  file.create(partial)
  Sys.setFileTime(partial[1], Sys.time() - 3600)
  do.call(rank_variables, c(call, checkpoint = folder))
  expect_identical(file.exists(partial), c(FALSE, TRUE))
  file <- tempfile("zelvora-file")
  writeLines("not a folder", file)
  on.exit(unlink(file), add = TRUE)
  for (row in list(list(path = "/", says = "is the root folder"),
                   list(path = file, says = "is the file .*, not a folder"))) {
    expect_error(do.call(rank_variables, c(call, checkpoint = row$path)), row$says)
  }
})

test_that("two different searches started together on one folder cannot both proceed", {
  skip_on_cran()
  skip_if_not_installed("callr")
  d <- small_data(variables = 30)
  folder <- tempfile("zelvora-checkpoint")
  go <- tempfile("zelvora-go")
  on.exit(unlink(c(folder, go), recursive = TRUE), add = TRUE)
  session <- function(x, y, seed, folder, go) {
    while (!file.exists(go)) Sys.sleep(0.005)
    tryCatch({
      zelvora::rank_variables(x, y, tuple_size = 2, seed = seed, threads = 1,
                              checkpoint = folder, p_values = "none")
      "ran"
    }, error = function(e) conditionMessage(e))
  }
  sessions <- lapply(c(1, 2), function(seed) {
    callr::r_bg(session, list(d$x, d$y, seed, folder, go), libpath = .libPaths())
  })
  Sys.sleep(0.5)
  file.create(go)
  for (s in sessions) s$wait()
  outcomes <- vapply(sessions, function(s) s$get_result(), character(1))
  expect_identical(sum(outcomes == "ran"), 1L, label = paste(outcomes, collapse = " | "))
  expect_match(outcomes[outcomes != "ran"], "holds shards of a different search \\(seed")
})

test_that("a read-only folder is refused before anything is computed", {
  skip_on_os("windows")
  skip_if(Sys.info()[["effective_user"]] == "root", "root writes into read-only folders")
  d <- small_data()
  call <- list(d$x, d$y, tuple_size = 2, seed = 8, threads = 1, p_values = "none")
  folder <- finished_folder(rank_variables, c(call, shards = 2))
  on.exit({Sys.chmod(folder, "755"); unlink(folder, recursive = TRUE)}, add = TRUE)
  unlink(file.path(folder, "shard-2-of-2.zelvora"))
  Sys.chmod(folder, "555")
  expect_error(do.call(rank_variables, c(call, shards = 2, checkpoint = folder)),
               "cannot write in the checkpoint folder")
  fresh <- file.path(folder, "inside")
  expect_error(do.call(rank_variables, c(call, checkpoint = fresh)), "could not create")
})
