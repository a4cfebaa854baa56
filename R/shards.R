# Long searches: a progress bar, ranges of the tuple walk evaluated as futures
# under the user's future::plan(), a checkpoint folder that lets a stopped
# run carry on, and an estimate of a search's cost before it runs.
#
# Tuples are numbered 0, 1, ... in the order of the walk (lexicographic order
# of the variable indices). A range is a contiguous run of these numbers; the
# core starts a range by unranking its first tuple. Merging the ranges'
# per-variable maxima by their maximum, and concatenating their reports in
# range order, gives exactly the result of the whole search.

# The options of a long run, checked: shards, checkpoint folder, progress.
long_run_options <- function(shards, checkpoint, progress) {
  shards <- check_count(shards, "shards", lower = 1)
  if (!is.null(checkpoint) &&
      (!is.character(checkpoint) || length(checkpoint) != 1L || is.na(checkpoint) ||
       !nzchar(checkpoint))) {
    fail("'checkpoint' must be NULL or the path of a folder, as in checkpoint = \"run1\"")
  }
  if (is.null(progress)) progress <- getOption("zelvora.progress", interactive())
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    fail("'progress' must be TRUE, FALSE or NULL (the default: on in interactive ",
         "sessions, or as options(zelvora.progress =) says)")
  }
  if (shards > 1L && !requireNamespace("future", quietly = TRUE)) {
    fail("'shards' above 1 runs the shards as futures and needs the package 'future'; ",
         "install.packages(\"future\"), or use shards = 1")
  }
  list(shards = shards, checkpoint = checkpoint, progress = progress)
}

# Tuples in the whole walk of `tuple_size` among `variables`.
tuple_total <- function(variables, tuple_size) choose(variables, tuple_size)

# The n ranges of about equal work: c(first, count) per row, 0-based. Every
# tuple is searched when there is no focus, so equal work is equal numbers of
# tuples. With focus, only tuples that hold a focus variable are searched: the
# tuples that start with variable a (0-based) are consecutive, and a share of
# them as large as the share of the later variables' tuples that hold a focus
# variable is searched, spread evenly enough among them to cut by it.
shard_ranges <- function(total, shards, variables = NULL, tuple_size = NULL,
                         focus = integer()) {
  if (total > 2^53) {
    fail("the search has ", format(total, big.mark = ","), " tuples, more than ranges of ",
         "whole doubles can number; search fewer variables or a smaller tuple size")
  }
  shards <- min(shards, max(total, 1))
  cuts <- floor(total * (0:shards) / shards)
  if (length(focus) > 0L && tuple_size > 1L && shards > 1L) {
    first <- seq_len(variables) - 1L
    starting <- choose(variables - 1 - first, tuple_size - 1)
    plain <- !(seq_len(variables) %in% focus)
    plain_after <- rev(cumsum(rev(plain))) - plain
    searched <- ifelse(plain, starting - choose(plain_after, tuple_size - 1), starting)
    work <- c(0, cumsum(searched))
    tuples <- c(0, cumsum(starting))
    targets <- work[length(work)] * (1:(shards - 1)) / shards
    block <- findInterval(targets, work, left.open = TRUE)
    offset <- (targets - work[block]) / pmax(searched[block], 1) * starting[block]
    cuts <- c(0, pmin(total, floor(tuples[block] + offset)), total)
  }
  cbind(first = cuts[-length(cuts)], count = diff(cuts))
}

# The core's search over one range (NULL: the whole walk), with an optional
# progress function(done, total). Runs in the calling process or in a future's
# worker; the worker discretizes the data itself from the same seed.
range_search <- function(job, range = NULL, progress = NULL) {
  search_call(job$data, job$decision, job$focus, job$output_type, job$implementation,
              job$tuple_size, job$thresholds, job$discretizations, job$seed, job$spread,
              job$pseudo_count, job$reduction, job$gain_threshold, job$threads,
              range = range, progress = progress, max_rows = job$max_rows)
}

# Everything a range search needs, in one list that travels to the workers.
search_job <- function(prepared, output_type, gain_threshold) {
  p <- prepared$parameters
  list(data = prepared$data, decision = prepared$decision, focus = prepared$focus,
       output_type = output_type, implementation = engine_index(p$engine),
       tuple_size = p$tuple_size, thresholds = p$thresholds,
       discretizations = p$discretizations, seed = p$seed, spread = p$spread,
       pseudo_count = p$pseudo_count, reduction = match(p$reduction, c("max", "mean")) - 1L,
       gain_threshold = gain_threshold, threads = prepared$threads,
       max_rows = prepared$max_rows)
}

# Merges range results in range order: maxima by their maximum, reports by
# concatenation (each range's best rows hold the best rows of all).
merge_ranges <- function(results, output_type) {
  if (output_type == 0L) return(Reduce(pmax, results))
  list(variable = unlist(lapply(results, `[[`, "variable")),
       gain = unlist(lapply(results, `[[`, "gain")),
       members = do.call(rbind, lapply(results, `[[`, "members")),
       passed = sum(vapply(results, function(r) {
         if (is.null(r$passed)) length(r$gain) else r$passed
       }, double(1))))
}

# A progress bar for `total` tuples that lives as long as the frame `envir`;
# cli shows it once the search has run for a while (two seconds by default,
# options(cli.progress_show_after =)), with the share done and the time left.
# Returns function(done, total) for the core, or NULL when progress is off.
progress_bar <- function(enabled, total, what, envir) {
  if (!enabled || !requireNamespace("cli", quietly = TRUE)) return(NULL)
  id <- cli::cli_progress_bar(what, total = total, clear = TRUE, auto_terminate = FALSE,
                              .envir = envir,
                              format = paste("{cli::pb_name} {cli::pb_bar} {cli::pb_percent}",
                                             "| {cli::pb_eta_str}"))
  # A display that fails must not stop the search; an interrupt still does.
  function(done, total = NULL) {
    tryCatch(cli::cli_progress_update(set = done, id = id, .envir = envir),
             error = function(e) NULL)
  }
}

# Runs the prepared search as the long-run options say; returns what the
# core returns for the whole search.
run_long_search <- function(prepared, output_type, gain_threshold, options) {
  job <- search_job(prepared, output_type, gain_threshold)
  # A checkpoint folder keeps whole reports, whatever max_rows a rerun asks for.
  if (!is.null(options$checkpoint)) job$max_rows <- NULL
  total <- tuple_total(ncol(prepared$data), job$tuple_size)
  what <- paste0("Searching ", format(total, big.mark = ",", scientific = FALSE), " ",
                 c("single variables", "pairs", "triples")[job$tuple_size] %|% "tuples")
  if (options$shards == 1L && is.null(options$checkpoint)) {
    bar <- progress_bar(options$progress, total, what, environment())
    return(as_user_error(range_search(job, progress = bar)))
  }
  ranges <- shard_ranges(total, options$shards, ncol(prepared$data), job$tuple_size,
                         job$focus)
  folder <- if (!is.null(options$checkpoint)) {
    open_checkpoint(options$checkpoint, prepared, output_type, gain_threshold, nrow(ranges))
  }
  results <- vector("list", nrow(ranges))
  if (!is.null(folder)) {
    for (i in seq_len(nrow(ranges))) results[i] <- list(read_range(folder, i, nrow(ranges)))
  }
  missing <- which(vapply(results, is.null, logical(1)))
  bar <- progress_bar(options$progress, total, what, environment())
  tuples_done <- sum(ranges[setdiff(seq_len(nrow(ranges)), missing), "count"])
  if (!is.null(bar)) bar(tuples_done)
  if (length(missing) > 0L && options$shards == 1L) {
    # One range in this process: the core's own progress, no future needed.
    inner <- if (!is.null(bar)) function(done, total) bar(tuples_done + done)
    results[[1]] <- as_user_error(range_search(job, ranges[1, ], progress = inner))
    if (!is.null(folder)) write_range(folder, 1L, 1L, results[[1]])
  } else if (length(missing) > 0L) {
    results <- run_shards(job, ranges, missing, results, folder, bar, tuples_done)
  }
  merge_ranges(results, output_type)
}

`%|%` <- function(x, y) if (length(x) == 0L || is.na(x)) y else x

# Evaluates the missing ranges as futures, at most as many at a time as the
# plan has workers, and writes each one to the checkpoint folder as soon as it
# is back. A failed range ends the call with an error naming it, after the
# ranges still running have come back.
run_shards <- function(job, ranges, missing, results, folder, bar, tuples_done) {
  n <- nrow(ranges)
  workers <- suppressWarnings(as.numeric(future::nbrOfWorkers()))
  capacity <- max(1, min(if (is.finite(workers)) workers else n, length(missing)))
  running <- list()
  # Left early (an interrupt): the shards still running are cancelled where
  # future can cancel them.
  on.exit(cancel_futures(running))
  failures <- character()
  label <- function(i) {
    paste0("shard ", i, " of ", n, " (tuples ", format(ranges[i, "first"], scientific = FALSE),
           " to ", format(ranges[i, "first"] + ranges[i, "count"] - 1, scientific = FALSE), ")")
  }
  while (length(missing) > 0L || length(running) > 0L) {
    while (length(failures) == 0L && length(missing) > 0L && length(running) < capacity) {
      i <- missing[1]
      missing <- missing[-1]
      launched <- tryCatch(
        future::future(range_search(job, range), seed = NULL, packages = "zelvora",
                       globals = list(range_search = range_search, job = job,
                                      range = ranges[i, ])),
        error = function(e) e)
      if (inherits(launched, "error")) {
        failures <- c(failures, paste0(label(i), ": ", conditionMessage(launched)))
      } else {
        running[[as.character(i)]] <- launched
      }
    }
    if (length(failures) > 0L) missing <- integer()
    finished <- FALSE
    for (key in names(running)) {
      ready <- tryCatch(future::resolved(running[[key]]), error = function(e) TRUE)
      if (!ready) next
      i <- as.integer(key)
      value <- tryCatch(future::value(running[[key]]), error = function(e) e)
      running[[key]] <- NULL
      finished <- TRUE
      if (inherits(value, "error")) {
        failures <- c(failures, paste0(label(i), ": ", conditionMessage(value)))
        next
      }
      results[[i]] <- value
      if (!is.null(folder)) write_range(folder, i, n, value)
      tuples_done <- tuples_done + ranges[i, "count"]
      if (!is.null(bar)) bar(tuples_done)
    }
    if (!finished && length(running) > 0L) Sys.sleep(0.05)
  }
  if (length(failures) > 0L) {
    kept <- sum(!vapply(results, is.null, logical(1)))
    fail(paste(failures, collapse = "; "), ". ",
         if (!is.null(folder)) {
           paste0(kept, " of ", n, " shards are kept in '", folder, "'; run the same call ",
                  "again to compute the rest")
         } else {
           "Give 'checkpoint' a folder to keep finished shards across a rerun"
         })
  }
  results
}

cancel_futures <- function(futures) {
  cancel <- get0("cancel", envir = asNamespace("future"), mode = "function", inherits = FALSE)
  if (is.null(cancel)) return(invisible())
  for (f in futures) try(cancel(f), silent = TRUE)
  invisible()
}

# The record of a search that a checkpoint folder keeps, to refuse mixing the
# ranges of different searches.
checkpoint_record <- function(prepared, output_type, gain_threshold, shards) {
  p <- prepared$parameters
  list(result = c("per-variable maxima", "tuple report")[output_type + 1L],
       gain_threshold = if (output_type == 1L) gain_threshold,
       objects = nrow(prepared$data), variables = ncol(prepared$data),
       data = data_fingerprint(prepared$data, prepared$decision),
       tuple_size = p$tuple_size, thresholds = p$thresholds,
       discretizations = p$discretizations, seed = p$seed, spread = p$spread,
       pseudo_count = p$pseudo_count, reduction = p$reduction, focus = p$focus,
       engine = p$engine, shards = shards)
}

# An MD5 sum of the measurements and the decision, as R serializes them.
data_fingerprint <- function(data, decision) {
  file <- tempfile("zelvora-fingerprint")
  on.exit(unlink(file))
  con <- file(file, "wb")
  serialize(list(unname(data), as.integer(decision)), con, version = 3)
  close(con)
  unname(tools::md5sum(file))
}

record_file <- function(folder) file.path(folder, "search.rds")
range_file <- function(folder, i, n) {
  file.path(folder, sprintf("shard-%0*d-of-%d.rds", nchar(n), i, n))
}

# Writes atomically: a temporary file in the same folder, renamed into place.
write_atomically <- function(value, path) {
  temporary <- tempfile(".partial-", tmpdir = dirname(path), fileext = ".rds")
  on.exit(unlink(temporary))
  saveRDS(value, temporary)
  if (!file.rename(temporary, path)) fail("zelvora: could not write '", path, "'")
  invisible(path)
}

write_range <- function(folder, i, n, value) write_atomically(value, range_file(folder, i, n))

read_range <- function(folder, i, n) {
  path <- range_file(folder, i, n)
  if (file.exists(path)) readRDS(path)
}

# Creates the folder with its record, or checks that the record there is
# this search's; returns the folder.
open_checkpoint <- function(folder, prepared, output_type, gain_threshold, shards) {
  record <- checkpoint_record(prepared, output_type, gain_threshold, shards)
  if (!dir.exists(folder) && !dir.create(folder, recursive = TRUE)) {
    fail("'checkpoint': could not create the folder '", folder, "'")
  }
  path <- record_file(folder)
  if (!file.exists(path)) {
    write_atomically(record, path)
    return(folder)
  }
  kept <- readRDS(path)
  fields <- union(names(record), names(kept))
  differs <- fields[!vapply(fields, function(f) identical(kept[[f]], record[[f]]), logical(1))]
  if (length(differs) > 0L) {
    shown <- vapply(differs, function(f) {
      paste0(f, " ", show_setting(kept[[f]]), " there, ", show_setting(record[[f]]), " here")
    }, character(1))
    fail("the checkpoint folder '", folder, "' holds shards of a different search (",
         paste(shown, collapse = "; "), "); use another folder, delete this one, or ",
         "repeat the search it was made for")
  }
  folder
}

show_setting <- function(x) {
  if (is.null(x) || length(x) == 0L) return("none")
  if (is.character(x) && length(x) == 1L && nchar(x) == 32L) return(substr(x, 1, 8))
  paste(format(x, scientific = FALSE), collapse = ",")
}

# The seed that a checkpoint folder's search used, or NULL.
checkpoint_seed <- function(folder) {
  if (is.null(folder) || !file.exists(record_file(folder))) return(NULL)
  readRDS(record_file(folder))$seed
}

# Adds the long-run options to a prepared search. A checkpoint folder's seed
# is taken over when the caller gave none, so that a rerun carries on.
with_long_run <- function(prepared, seed, shards, checkpoint, progress) {
  options <- long_run_options(shards, checkpoint, progress)
  if (is.null(seed)) {
    kept <- checkpoint_seed(options$checkpoint)
    if (!is.null(kept)) prepared$parameters$seed <- kept
  }
  prepared$long_run <- options
  prepared
}

# What a search means before it runs: its tuples, its work, and the time it
# would take here, from a short timed sample of its first tuples.
estimate_search <- function(x, y, tuple_size = 2, thresholds = 1, discretizations = 32,
                            pseudo_count = 1, focus = NULL,
                            engine = c("auto", "scalar", "avx", "avx2", "bits"),
                            threads = NULL, sample_seconds = 1, ...) {
  check_no_dots(...)
  if (missing(x) || missing(y)) fail("estimate_search() needs the data in 'x' and 'y'")
  sample_seconds <- check_number(sample_seconds, "sample_seconds", lower = 0.01, upper = 3600)
  prepared <- prepare_search(x, y, tuple_size, thresholds, discretizations, seed = 1,
                             spread = 0.5, pseudo_count = pseudo_count, reduction = "max",
                             focus = focus, engine = engine, threads = threads)
  job <- search_job(prepared, 0L, 0)
  variables <- ncol(prepared$data)
  k <- job$tuple_size
  total <- tuple_total(variables, k)
  searched <- total - if (length(job$focus) > 0L) choose(variables - length(job$focus), k) else 0
  # The sample has no focus, so that each of its tuples is searched.
  job$focus <- integer()
  timed <- function(count) {
    system.time(range_search(job, range = c(0, count)))[["elapsed"]]
  }
  fixed <- timed(0)  # the cuts and the set-up, which every run pays once
  per_tuple <- 0
  if (total > 0) {
    work_per_tuple <- nrow(prepared$data) * k * job$discretizations
    count <- max(1, min(total, ceiling(2e6 / work_per_tuple)))
    repeat {
      elapsed <- timed(count) - fixed
      if (elapsed >= sample_seconds / 2 || count >= total) break
      count <- min(total, count * max(2, min(16, ceiling(sample_seconds / max(elapsed, 1e-3)))))
    }
    per_tuple <- max(elapsed, 0) / count
  }
  threads <- prepared$threads  # resolved by check_threads(): always 1 or more
  structure(list(tuples = total, searched_tuples = searched,
                 work = searched * nrow(prepared$data) * k * job$discretizations,
                 seconds = fixed + per_tuple * searched, setup_seconds = fixed,
                 seconds_per_tuple = per_tuple, sampled_tuples = if (total > 0) count else 0,
                 threads = threads, engine = prepared$parameters$engine,
                 objects = nrow(prepared$data), variables = variables, tuple_size = k,
                 thresholds = job$thresholds, discretizations = job$discretizations),
            class = "zelvora_estimate")
}

# A duration in the largest unit that keeps it readable.
format_duration <- function(seconds) {
  units <- c(second = 1, minute = 60, hour = 3600, day = 86400, year = 365.25 * 86400)
  unit <- max(which(seconds >= units), 1L)
  value <- seconds / units[[unit]]
  paste0(format(signif(value, 2), scientific = FALSE), " ", names(units)[unit],
         if (signif(value, 2) != 1) "s")
}

print.zelvora_estimate <- function(x, ...) {
  count <- function(n) format(n, big.mark = ",", scientific = n >= 1e15)
  cat("Search of ", count(x$variables), " variables x ", count(x$objects),
      " objects, tuple size ", x$tuple_size, ", ", x$thresholds, " threshold",
      if (x$thresholds != 1L) "s", ", ", x$discretizations, " discretization",
      if (x$discretizations != 1L) "s", ", engine ", x$engine, "\n", sep = "")
  cat("Tuples: ", count(x$tuples),
      if (x$searched_tuples < x$tuples) {
        paste0(" (", count(x$searched_tuples), " hold a focus variable)")
      },
      "; counted objects: ", format(signif(x$work, 3)), "\n", sep = "")
  cat("Time here on ", x$threads, " thread", if (x$threads != 1L) "s", ": about ",
      format_duration(x$seconds), " (", format(signif(x$seconds_per_tuple * 1e6, 3)),
      " microseconds per tuple, from a sample of ", count(x$sampled_tuples), ")\n", sep = "")
  cat("On one core: about ", format_duration(x$seconds * x$threads),
      "; cores for a day's run: ", count(ceiling(x$seconds * x$threads / 86400)), "\n", sep = "")
  invisible(x)
}
