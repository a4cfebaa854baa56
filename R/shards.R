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

# Tuples in the walk of `tuple_size` among `variables`: all of them, or with
# focus variables only those that hold at least one.
walk_total <- function(variables, tuple_size, focus = integer()) {
  choose(variables, tuple_size) -
    if (length(focus) > 0L) choose(variables - length(focus), tuple_size) else 0
}

# The n ranges of about equal work: c(first, count) per row, 0-based. The
# core numbers the tuples of its walk (with focus, only those that hold a
# focus variable), and every one of them is searched, so equal work is equal
# numbers of tuples.
shard_ranges <- function(total, shards) {
  if (total > 2^53) {
    fail("the search has ", format(total, big.mark = ","), " tuples, more than ranges of ",
         "whole doubles can number; search fewer variables or a smaller tuple size")
  }
  shards <- min(shards, max(total, 1))
  cuts <- floor(total * (0:shards) / shards)
  cbind(first = cuts[-length(cuts)], count = diff(cuts))
}

# The core's search over one range (NULL: the whole walk), with an optional
# progress function(done, total). Runs in the calling process or in a future's
# worker; the worker discretizes the data itself from the same seed.
range_search <- function(job, range = NULL, progress = NULL) {
  search_call(job$data, job$decision, job$focus, job$output_type, job$implementation,
              job$tuple_size, job$thresholds, job$discretizations, job$seed, job$spread,
              job$pseudo_count, job$reduction, job$gain_threshold, job$threads,
              range = range, progress = progress, max_rows = job$max_rows,
              refuse_missing = job$refuse_missing)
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
       max_rows = prepared$max_rows, refuse_missing = isTRUE(prepared$missing_unchecked))
}

# Keeps range i's value among `results` (one entry per range, NULL until it
# is back), so that the session holds one merged result, not one per range:
# maxima are folded into a running maximum (the attribute "maxima"); reports,
# where the caller keeps at most attr(results, "cap") rows, into the best
# rows so far (the attribute "report"), ranked as the whole report would rank
# them: larger gains first, ties in walk order (range, then row).
keep_range <- function(results, i, value, output_type) {
  r <- value$result
  if (output_type == 0L) {
    running <- attr(results, "maxima")
    attr(results, "maxima") <- if (is.null(running)) r else pmax(running, r)
  } else if (is.finite(attr(results, "cap") %|% Inf)) {
    rows <- list(variable = r$variable, gain = r$gain, members = r$members,
                 range = rep(i, length(r$gain)), row = seq_along(r$gain),
                 passed = passed_of(r))
    kept <- attr(results, "report")
    if (!is.null(kept)) {
      rows <- list(variable = c(kept$variable, rows$variable), gain = c(kept$gain, rows$gain),
                   members = rbind(kept$members, rows$members),
                   range = c(kept$range, rows$range), row = c(kept$row, rows$row),
                   passed = kept$passed + rows$passed)
    }
    attr(results, "report") <- rows_of(rows, utils::head(order(-rows$gain, rows$range, rows$row),
                                                         attr(results, "cap")))
  } else {
    results[[i]] <- value
    return(results)
  }
  value$result <- NULL
  results[[i]] <- value
  results
}

# Members that passed the threshold in a range's report, kept or not.
passed_of <- function(report) if (is.null(report$passed)) length(report$gain) else report$passed

# The rows `keep` of a kept report, in walk order.
rows_of <- function(rows, keep) {
  keep <- keep[order(rows$range[keep], rows$row[keep])]
  list(variable = rows$variable[keep], gain = rows$gain[keep],
       members = rows$members[keep, , drop = FALSE], range = rows$range[keep],
       row = rows$row[keep], passed = rows$passed)
}

# The merged result of all ranges, every one kept by keep_range: the running
# maximum, the best rows kept, or the reports joined in range order (each
# range's best rows hold the best rows of all).
merged_ranges <- function(results, output_type) {
  if (output_type == 0L) return(attr(results, "maxima"))
  kept <- attr(results, "report")
  if (!is.null(kept)) kept$range <- kept$row <- NULL
  if (!is.null(kept)) return(kept)
  results <- lapply(results, `[[`, "result")
  list(variable = unlist(lapply(results, `[[`, "variable")),
       gain = unlist(lapply(results, `[[`, "gain")),
       members = do.call(rbind, lapply(results, `[[`, "members")),
       passed = sum(vapply(results, passed_of, double(1))))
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
  update <- function(done, total = NULL) {
    tryCatch(cli::cli_progress_update(set = done, id = id, .envir = envir),
             error = function(e) NULL)
  }
  attr(update, "clear") <- function() {
    cli::cli_progress_done(id = id, .envir = envir, result = "clear")
  }
  update
}

# Evaluates `expr` with the bar cleared on an interrupt: R moves to a new line
# before the frames end, so the bar's own clearing at the end of its frame
# would miss the line it is on.
with_bar <- function(bar, expr) {
  if (is.null(bar)) return(expr)
  withCallingHandlers(expr, interrupt = function(e) attr(bar, "clear")())
}

# Runs the prepared search as the long-run options say; returns what the
# core returns for the whole search.
run_long_search <- function(prepared, output_type, gain_threshold, options) {
  if (isTRUE(options$shards > 1L) || !is.null(options$checkpoint)) {
    # Shards write what they find before the others end: no value may be
    # missing before the first one starts.
    refuse_deferred_missing(prepared)
    prepared$missing_unchecked <- FALSE
  }
  job <- search_job(prepared, output_type, gain_threshold)
  # A checkpoint folder keeps whole reports, whatever max_rows a rerun asks for.
  if (!is.null(options$checkpoint)) job$max_rows <- NULL
  total <- walk_total(ncol(prepared$data), job$tuple_size, job$focus)
  # The bar's label, made only when a bar is shown (a promise): searches with
  # shuffled decisions run by the hundred without one.
  delayedAssign("what", paste0("Searching ", format(total, big.mark = ",", scientific = FALSE),
                               " ", c("single variables", "pairs", "triples")[job$tuple_size] %|%
                                 "tuples"))
  if (options$shards == 1L && is.null(options$checkpoint)) {
    bar <- progress_bar(options$progress, total, what, environment())
    return(as_user_error(with_bar(bar, range_search(job, progress = bar))))
  }
  ranges <- shard_ranges(total, options$shards)
  keeper <- if (!is.null(options$checkpoint)) {
    shard_keeper(options$checkpoint, ranges,
                 open_checkpoint(options$checkpoint, prepared, output_type, gain_threshold,
                                 nrow(ranges)))
  }
  on.exit(if (!is.null(keeper)) release_claims(keeper$held))
  # Futures' workers decide their own thread count unless the caller named one.
  if (options$shards > 1L && !prepared$threads_named) job$threads <- NULL
  results <- vector("list", nrow(ranges))
  # The rows that the call returns at most: no more are kept in the merge.
  attr(results, "cap") <- prepared$max_rows %|% Inf
  bar <- progress_bar(options$progress, total, what, environment())
  repeat {
    if (!is.null(keeper)) results <- collect_ranges(keeper, results)
    missing <- which(vapply(results, is.null, logical(1)))
    tuples_done <- sum(ranges[setdiff(seq_len(nrow(ranges)), missing), "count"])
    if (!is.null(bar)) bar(tuples_done)
    if (length(missing) == 0L) break
    results <- with_bar(bar, if (options$shards == 1L) {
      range_here(job, ranges, results, keeper, bar, tuples_done)
    } else {
      run_shards(job, ranges, missing, results, keeper, bar, tuples_done)
    })
    # Every missing range is claimed by another session: wait for its files.
    if (!is.null(keeper) && all(vapply(results[missing], is.null, logical(1)))) {
      wait_for_ranges(keeper, missing)
    }
  }
  if (!is.null(keeper)) report_unwritten(keeper)
  merged_ranges(results, output_type)
}

`%|%` <- function(x, y) if (length(x) == 0L || is.na(x)) y else x

# A range's result as a worker sends it back: the result, with the build and
# the process that computed it.
range_value <- function(result, threads) {
  list(result = result, build = build_fingerprint(), worker = process_owner(),
       threads = threads)
}

# Runs in a future's worker: its thread count, unless given, is the cores
# that this worker may use (parallelly::availableCores(), which honours
# SLURM_CPUS_PER_TASK, PBS, cgroups and a future's nested-parallelism limit).
# With `store` (the checkpoint folder, its record and the shard's number),
# the worker writes the shard into the folder itself where it sees that
# folder with this search's record and runs its build, so that a shard that
# ends after the session that launched it was killed (a batch job) is kept
# for the rerun.
worker_range <- function(job, range, store = NULL) {
  if (is.null(job$threads)) job$threads <- worker_threads()
  value <- range_value(range_search(job, range), job$threads)
  if (!is.null(store) && identical(value$build, store$record$build)) {
    there <- read_bytes(record_file(store$folder))
    there <- if (!is.null(there)) decode_record(there)
    if (is.list(there) && identical(record_hash(there), record_hash(store$record))) {
      value$stored <- is.null(write_range(store$folder, store$record, store$i, range, value))
    }
  }
  value
}

# The option zelvora.threads or OMP_NUM_THREADS where either is set there,
# else the cores that parallelly allows.
worker_threads <- function() {
  if (is.null(getOption("zelvora.threads")) && is.na(env_count("OMP_NUM_THREADS")) &&
      requireNamespace("parallelly", quietly = TRUE)) {
    # More cores than OpenMP allows here is no mistake of the user's.
    return(suppressWarnings(check_threads(unname(parallelly::availableCores()))))
  }
  check_threads(NULL)
}

# The single range computed in this process, with the core's own progress
# (which also shows that the claim is alive).
range_here <- function(job, ranges, results, keeper, bar, tuples_done) {
  if (!is.null(keeper) && !claim_for(keeper, 1L)) return(results)
  inner <- function(done, total) {
    if (!is.null(keeper)) touch_claims(keeper$held)
    if (!is.null(bar)) bar(tuples_done + done)
  }
  value <- range_value(as_user_error(range_search(job, ranges[1, ], progress = inner)),
                       job$threads)
  if (!is.null(keeper)) store_range(keeper, 1L, value)
  keep_range(results, 1L, value, job$output_type)
}

# Evaluates the missing ranges as futures, at most as many at a time as the
# plan has workers, and writes each one to the checkpoint folder as soon as it
# is back. A range that another session has claimed is left to it. A failed
# range ends the call with an error naming it, after the ranges still running
# have come back.
run_shards <- function(job, ranges, missing, results, keeper, bar, tuples_done) {
  n <- nrow(ranges)
  workers <- suppressWarnings(as.numeric(future::nbrOfWorkers()))
  capacity <- max(1, min(if (is.finite(workers)) workers else n, length(missing)))
  running <- list()
  failures <- character()
  label <- function(i) {
    paste0("shard ", i, " of ", n, " (tuples ", format(ranges[i, "first"], scientific = FALSE),
           " to ", format(ranges[i, "first"] + ranges[i, "count"] - 1, scientific = FALSE), ")")
  }
  mine <- build_fingerprint()
  # Takes in the shard of a resolved future: kept, or a failure noted.
  take <- function(key) {
    i <- as.integer(key)
    # An interrupt in the middle of a collection would leave an answer of a
    # worker unread, which the next call would take for its own.
    value <- tryCatch(suspendInterrupts(future::value(running[[key]])),
                      error = function(e) e)
    running[[key]] <<- NULL
    if (inherits(value, "error")) {
      failures <<- c(failures, paste0(label(i), ": ", conditionMessage(value)))
    } else if (!identical(value$build, mine)) {
      failures <<- c(failures, paste0(
        label(i), ": the worker '", value$worker, "' runs another build of zelvora (",
        substr(value$build, 1, 8), ", this session ", substr(mine, 1, 8), "), whose ",
        "results may differ; install the same build on every worker"))
    } else {
      if (!is.null(keeper)) store_range(keeper, i, value)
      results <<- keep_range(results, i, value, job$output_type)
      tuples_done <<- tuples_done + ranges[i, "count"]
      if (!is.null(bar)) bar(tuples_done)
    }
  }
  is_ready <- function(key) {
    isTRUE(tryCatch(suspendInterrupts(future::resolved(running[[key]])),
                    error = function(e) TRUE))
  }
  # Left early (an interrupt): the shards that are done are kept, those still
  # running are cancelled where future can cancel them, and the user learns
  # what is kept.
  settled <- FALSE
  on.exit(if (!settled) {
    for (key in names(running)) if (is_ready(key)) take(key)
    cancel_futures(running)
    message(stopped_note(results, keeper$folder))
  })
  while (length(missing) > 0L || length(running) > 0L) {
    while (length(failures) == 0L && length(missing) > 0L && length(running) < capacity) {
      i <- missing[1]
      missing <- missing[-1]
      if (!is.null(keeper) && !claim_for(keeper, i)) next
      # The worker runs its own installed code, not a copy of this session's.
      # An interrupt in the middle of a launch would leave an answer of the
      # worker unread: it waits until the launch is over.
      store <- if (!is.null(keeper)) {
        list(folder = normalizePath(keeper$folder), record = keeper$record, i = i)
      }
      launched <- tryCatch(suspendInterrupts(
        future::future(get("worker_range", envir = asNamespace("zelvora"))(job, range, store),
                       seed = NULL, packages = "zelvora",
                       globals = list(job = job, range = ranges[i, ], store = store))),
        error = function(e) e)
      if (inherits(launched, "error")) {
        failures <- c(failures, paste0(label(i), ": ", conditionMessage(launched)))
      } else {
        running[[as.character(i)]] <- launched
      }
    }
    if (length(failures) > 0L) missing <- integer()
    if (!is.null(keeper)) touch_claims(keeper$held)
    finished <- FALSE
    for (key in names(running)) {
      if (!is_ready(key)) next
      take(key)
      finished <- TRUE
    }
    if (!finished && length(running) > 0L) Sys.sleep(0.05)
  }
  settled <- TRUE
  if (length(failures) > 0L) {
    kept <- sum(!vapply(results, is.null, logical(1)))
    fail(paste(failures, collapse = "; "), ". ",
         if (!is.null(keeper)) {
           paste0(kept, " of ", n, " shards are kept in '", keeper$folder, "'; run the same ",
                  "call again to compute the rest")
         } else {
           "Give 'checkpoint' a folder to keep finished shards across a rerun"
         })
  }
  results
}

stopped_note <- function(results, folder) {
  kept <- sum(!vapply(results, is.null, logical(1)))
  if (is.null(folder)) {
    return(paste0("Stopped after ", kept, " of ", length(results), " shards; give ",
                  "'checkpoint' a folder to keep finished shards across a rerun"))
  }
  paste0("Stopped: ", kept, " of ", length(results), " shards kept in '", folder,
         "'; run the same call again to compute the rest")
}

cancel_futures <- function(futures) {
  cancel <- get0("cancel", envir = asNamespace("future"), mode = "function", inherits = FALSE)
  if (is.null(cancel)) return(invisible())
  for (f in futures) try(cancel(f), silent = TRUE)
  # Collecting what a cancelled future left on its worker now keeps its
  # cancellation from surfacing as warnings in the next call that uses it.
  # A worker that cannot be interrupted is not waited for beyond two seconds.
  done <- function(f) isTRUE(tryCatch(future::resolved(f), error = function(e) TRUE))
  deadline <- Sys.time() + 2
  for (f in futures) {
    while (!done(f) && Sys.time() < deadline) Sys.sleep(0.02)
    if (done(f)) tryCatch(suppressWarnings(future::value(f)), error = function(e) NULL)
  }
  invisible()
}

# ------------------------------------------------------ the checkpoint folder

# What a run knows of its checkpoint folder: the record, the ranges, the
# claims it holds and the ranges it could not write.
shard_keeper <- function(folder, ranges, record) {
  keeper <- new.env(parent = emptyenv())
  keeper$folder <- folder
  keeper$ranges <- ranges
  keeper$record <- record
  keeper$held <- character()
  keeper$unwritten <- character()
  keeper$waiting <- NULL
  keeper
}

# Fills the ranges that the folder holds into `results`. The stale claim of
# a range that is there (its session was killed after its worker wrote it)
# is removed.
collect_ranges <- function(keeper, results) {
  output_type <- if (keeper$record$result == "tuple report") 1L else 0L
  n <- nrow(keeper$ranges)
  for (i in which(vapply(results, is.null, logical(1)))) {
    kept <- read_range(keeper$folder, keeper$record, i, keeper$ranges[i, ])
    if (is.null(kept)) next
    results <- keep_range(results, i, list(result = kept), output_type)
    claim <- claim_file(keeper$folder, i, n)
    if (file.exists(claim) && claim_is_stale(claim)) release_claims(claim)
  }
  results
}

# Claims range i for this run, unless its file has appeared meanwhile. A
# range's file is written before its claim is given up, so a file that is
# absent once the claim is held is absent for good.
claim_for <- function(keeper, i) {
  n <- nrow(keeper$ranges)
  if (!claim_range(keeper$folder, i, n)) return(FALSE)
  claim <- claim_file(keeper$folder, i, n)
  if (file.exists(range_file(keeper$folder, i, n))) {
    release_claims(claim)
    return(FALSE)
  }
  keeper$held <- c(keeper$held, claim)
  TRUE
}

# Writes range i's file and gives up its claim. A write that fails is
# remembered: the result stays in memory and the call still returns it.
store_range <- function(keeper, i, value) {
  n <- nrow(keeper$ranges)
  # A worker that wrote the file itself leaves only the claim to give up.
  failed <- if (!isTRUE(value$stored) || !file.exists(range_file(keeper$folder, i, n))) {
    write_range(keeper$folder, keeper$record, i, keeper$ranges[i, ], value)
  }
  if (!is.null(failed)) keeper$unwritten <- c(keeper$unwritten, paste0(i, " (", failed, ")"))
  claim <- claim_file(keeper$folder, i, n)
  release_claims(claim)
  keeper$held <- setdiff(keeper$held, claim)
}

report_unwritten <- function(keeper) {
  if (length(keeper$unwritten) == 0L) return(invisible())
  warning("could not write shard", if (length(keeper$unwritten) > 1L) "s", " ",
          paste(keeper$unwritten, collapse = ", "), " into the checkpoint folder '",
          keeper$folder, "'; the result is complete, but a rerun computes ",
          if (length(keeper$unwritten) > 1L) "those" else "that shard", " again",
          call. = FALSE)
}

# Waits a moment for ranges that other sessions have claimed; says once whom
# it waits for.
wait_for_ranges <- function(keeper, missing) {
  n <- nrow(keeper$ranges)
  if (!identical(keeper$waiting, missing)) {
    keeper$waiting <- missing
    owners <- unique(vapply(missing, function(i) claim_owner(keeper$folder, i, n),
                            character(1)))
    message("waiting for shard", if (length(missing) > 1L) "s", " ",
            paste(utils::head(missing, 10L), collapse = ", "),
            if (length(missing) > 10L) ", ...", " of ", n, ", claimed by ",
            paste0("'", utils::head(owners, 3L), "'", collapse = ", "), " in '",
            keeper$folder, "'; a claim not renewed for ", claim_lifetime(),
            " seconds is taken over")
  }
  Sys.sleep(getOption("zelvora.poll_seconds", 1))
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
                            engine = "auto",
                            threads = NULL, sample_seconds = 1, shards = NULL,
                            hours_per_shard = NULL, ...) {
  check_no_dots(...)
  if (missing(x) || missing(y)) fail("estimate_search() needs the data in 'x' and 'y'")
  sample_seconds <- check_number(sample_seconds, "sample_seconds", lower = 0.01, upper = 3600)
  if (!is.null(shards) && !is.null(hours_per_shard)) {
    fail("give 'shards' or 'hours_per_shard', not both: the one sets the other")
  }
  if (!is.null(shards)) shards <- check_count(shards, "shards", lower = 1)
  if (!is.null(hours_per_shard)) {
    hours_per_shard <- check_number(hours_per_shard, "hours_per_shard", lower = 0, upper = Inf)
  }
  prepared <- prepare_search(x, y, tuple_size, thresholds, discretizations, seed = 1,
                             spread = 0.5, pseudo_count = pseudo_count, reduction = "max",
                             focus = focus, engine = engine, threads = threads)
  job <- search_job(prepared, 0L, 0)
  objects <- nrow(prepared$data)
  variables <- ncol(prepared$data)
  k <- job$tuple_size
  engine <- prepared$parameters$engine
  threads <- prepared$threads  # resolved by check_threads(): always 1 or more
  classes <- length(prepared$parameters$decision)
  total <- walk_total(variables, k)
  # With focus the walk holds only the tuples with a focus variable, and the
  # sample is taken from it.
  searched <- walk_total(variables, k, job$focus)
  # Counters are sized for the variable of most classes, the bits engine's
  # masks and pair tables for each variable's own.
  most <- max(prepared$parameters$classes, 2L) - 1L
  least <- pair_table_tuples(engine, variables, k, most, job$discretizations, classes, searched,
                             prepared$parameters$classes)
  cost <- sample_costs(job, searched, least, objects * k * job$discretizations, sample_seconds)
  plan <- shard_plan(cost, searched, shards, hours_per_shard)
  if (length(plan) > 0L) {
    own <- prepared$parameters$classes
    unordered <- any(attr(prepared$data, "unordered_levels") > 0) || any(own != max(own))
    memory <- memory_estimate(objects, variables, job$discretizations, most, k,
                              threads, engine, unordered = unordered,
                              decision_classes = classes, walk_tuples = plan$shard_tuples,
                              classes = own, focus_variables = length(job$focus),
                              few_values = if (engine == "bits" && k == 3)
                                few_values(prepared$data) else c(0L, 0L))
    plan$shard_data_bytes <- 8 * objects * variables + 4 * objects
    plan$shard_memory_bytes <- sum(memory) + plan$shard_data_bytes
    plan$core_hours <- plan$shards * plan$shard_seconds * threads / 3600
  }
  whole <- cost$seconds(searched)
  structure(c(list(tuples = total, searched_tuples = searched,
                   work = searched * objects * k * job$discretizations,
                   seconds = whole, setup_seconds = cost$setup,
                   seconds_per_tuple = cost$per_tuple(searched),
                   sampled_tuples = cost$sampled, pair_table_tuples = least,
                   pair_table_seconds = cost$table_seconds,
                   seconds_per_tuple_without_table = cost$plain,
                   seconds_per_tuple_with_table = cost$table,
                   threads = threads, engine = engine, objects = objects,
                   variables = variables, tuple_size = k, thresholds = job$thresholds,
                   discretizations = job$discretizations),
              plan),
            class = "zelvora_estimate")
}

# The cost of a range of the walk, from timed samples from its middle: the
# set-up that every range pays (the cuts and the masks, until the walk
# starts), and the time per tuple of the walk. A 3D bits range of at least
# `least` tuples first builds its table of all pairs, a set-up cost of its
# own, and then counts each triple faster: that step is sampled on both
# sides. Returns the parts and seconds(tuples), per_tuple(tuples) for a
# range of that many tuples.
sample_costs <- function(job, searched, least, work_per_tuple, sample_seconds) {
  clock <- function() as.numeric(Sys.time())  # to the microsecond
  # The cost per tuple changes along the walk (the first triples sweep the
  # masks of every other variable, the last ones those of a few; the
  # tuples of a focused walk whose other members meet one focus variable
  # alone cost more than those that start with it), so the walk is sampled
  # at three places, each standing for a third.
  spots <- c(1, 3, 5) / 6
  seconds <- sample_seconds / length(spots)
  # One range of up to `count` tuples at `spot` of the walk, stopped once its
  # walk has run `seconds`: the set-up until the core's first progress report, which
  # comes just before the walk, and the tuples done at each later report (a
  # few a second) and at the end. The time per tuple is the slope between the
  # first report after a tuple is done and the last, which leaves out the
  # pair table's build; where there is one report only, the whole walk.
  timed <- function(count, spot) {
    marks <- matrix(numeric(), 0, 2)
    mark <- function(done, total) {
      marks <<- rbind(marks, c(clock(), done))
      if (marks[nrow(marks), 1] - marks[1, 1] >= seconds && sum(marks[, 2] > 0) >= 2) {
        stop(structure(class = c("zelvora_sampled", "condition"),
                       list(message = "sampled", call = NULL)))
      }
    }
    began <- clock()
    tryCatch(range_search(job, range = c(floor((searched - count) * spot), count),
                          progress = mark),
             zelvora_sampled = function(e) NULL)
    if (nrow(marks) == 0L) marks <- rbind(c(clock(), 0))  # no walk: nothing to search
    walk <- marks[nrow(marks), ] - c(marks[1, 1], 0)  # seconds and tuples of the walk
    counted <- marks[marks[, 2] > 0, , drop = FALSE]
    per_tuple <- if (nrow(counted) >= 2 && walk[2] > counted[1, 2]) {
      (walk[1] + marks[1, 1] - counted[1, 1]) / (walk[2] - counted[1, 2])
    } else if (walk[2] > 0) {
      walk[1] / walk[2]
    } else 0
    c(setup = max(marks[1, 1] - began, 0), walk = walk[1], tuples = walk[2],
      per_tuple = per_tuple, count = count)
  }
  # A sample that ran out of tuples before half of its time is taken again,
  # longer, up to `most` tuples. The first guess is generous (a fast engine),
  # as the walk is stopped in time. The spots' figures are averaged.
  grown <- function(count, most) {
    rowMeans(cbind(vapply(spots, function(spot) {
      n <- count
      repeat {
        t <- timed(n, spot)
        if (t[["walk"]] >= seconds / 2 || n >= most) return(t)
        n <- min(most, n * max(2, min(64, ceiling(seconds / max(t[["walk"]], 1e-3)))))
      }
    }, numeric(5))))
  }
  guess <- ceiling(seconds * 1e11 * max(job$threads, 1) / work_per_tuple)
  plain <- grown(min(searched, max(1, guess), if (least > 0) least - 1),
                 if (least > 0) least - 1 else searched)
  per_table <- NA_real_
  table_seconds <- 0
  sampled <- plain[["tuples"]]
  if (least > 0) {
    once <- grown(min(searched, max(least, guess)), searched)
    sampled <- once[["tuples"]]
    per_table <- once[["per_tuple"]]
    table_seconds <- max(once[["walk"]] - per_table * once[["tuples"]], 0)
  }
  cost <- range_cost(plain[["setup"]], plain[["per_tuple"]], per_table, table_seconds, least)
  cost$sampled <- sampled * length(spots)
  cost
}

# The cost of ranges: the set-up, the seconds per tuple without the pair
# table and with it, the table's build and the tuples from which a range
# builds it (0: never); seconds(tuples) and per_tuple(tuples) of a range.
range_cost <- function(setup, plain, table, table_seconds, least) {
  uses_table <- function(tuples) least > 0 & tuples >= least
  list(setup = setup, plain = plain, table = table, table_seconds = table_seconds,
       least = least,
       per_tuple = function(tuples) ifelse(uses_table(tuples), table, plain),
       seconds = function(tuples) {
         setup + ifelse(uses_table(tuples), table_seconds + tuples * table, tuples * plain)
       })
}

# The tuples from which the bits engine first builds a table of all pairs of
# a 3D search and then counts each triple from it, faster; 0 when it never
# does (the library's engine record decides; `own`, every variable's class
# count, sizes each pair's tables). A sample shorter than this would time
# triples without it.
pair_table_tuples <- function(engine, variables, tuple_size, thresholds, discretizations,
                              decisions, total, own = NULL) {
  bytes <- memory_estimate(1L, variables, discretizations, thresholds, tuple_size, 1L, engine,
                           decision_classes = decisions, classes = own)
  least <- attr(bytes, "pair_table_tuples")
  if (engine != "bits" || tuple_size != 3L || least <= 0 || total < least) 0 else least
}

# The search in shards: their number (given, or the fewest that keep each
# within `hours_per_shard`), the tuples of each and the time of one here.
# Every shard pays the set-up; the pair table's step decides between the
# fewest shards that fit without it and those that fit with it.
shard_plan <- function(cost, searched, shards, hours_per_shard) {
  if (is.null(shards) && is.null(hours_per_shard)) return(list())
  if (!is.null(hours_per_shard)) {
    room <- hours_per_shard * 3600 - cost$setup
    if (room <= 0) {
      fail("a shard's set-up alone takes about ", format_duration(cost$setup), " here, more ",
           "than 'hours_per_shard' allows")
    }
    # The most tuples a shard may hold without the table, and with it.
    most <- c(if (cost$plain > 0) room / cost$plain else Inf,
              if (cost$least > 0 && cost$table > 0) (room - cost$table_seconds) / cost$table)
    if (cost$least > 0) most[1] <- min(most[1], cost$least - 1)
    candidates <- pmax(1, ceiling(searched / pmax(floor(most), 1)))
    fits <- cost$seconds(searched / candidates) <= hours_per_shard * 3600 & most >= 1
    shards <- if (any(fits)) min(candidates[fits]) else max(candidates)
    shards <- max(1, min(shards, searched))
  }
  tuples <- ceiling(searched / shards)
  list(shards = shards, shard_tuples = tuples, shard_seconds = cost$seconds(tuples))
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
      " objects, tuple size ", x$tuple_size, ", ", thresholds_words(x$thresholds), ", ",
      x$discretizations, " discretization",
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
  if (x$pair_table_tuples > 0) {
    micro <- function(seconds) format(signif(seconds * 1e6, 3))
    cat("Table of all pairs: a range of ", count(x$pair_table_tuples), " triples or more ",
        "builds it first (about ", format_duration(x$pair_table_seconds), "), then counts a ",
        "triple in ", micro(x$seconds_per_tuple_with_table), " microseconds, against ",
        micro(x$seconds_per_tuple_without_table), " without it\n", sep = "")
  }
  if (!is.null(x$shards)) {
    cat("In ", count(x$shards), " shard", if (x$shards != 1) "s", " of ",
        count(x$shard_tuples), " tuples: about ", format_duration(x$shard_seconds),
        " each on ", x$threads, " thread", if (x$threads != 1L) "s", " (set-up ",
        format_duration(x$setup_seconds), "), ", format_bytes(x$shard_memory_bytes),
        " of memory and ", format_bytes(x$shard_data_bytes), " of data read by each, ",
        format(signif(x$core_hours, 3)), " core-hours in all\n", sep = "")
  }
  invisible(x)
}
