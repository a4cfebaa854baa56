# Searches split over batch tasks: run_shard() computes shards of a search
# into a checkpoint folder, from data that every task reads from shared
# storage, and rank_variables(checkpoint =) or gain_tuples(checkpoint =)
# merge the folder once every shard is there.

run_shard <- function(i = NULL, n, data, folder, y, tuple_size = 2, thresholds = 1,
                      discretizations = 32, seed, spread = 0.5, pseudo_count = 1,
                      reduction = c("max", "mean"), focus = NULL,
                      engine = "auto", threads = NULL,
                      output = c("ranking", "tuples"), threshold = 0,
                      na_action = c("fail", "omit", "level"), ...) {
  check_no_dots(...)
  if (missing(n) || missing(data) || missing(folder) || missing(y)) {
    fail("run_shard() needs 'n' (the number of shards), 'data', 'folder' and 'y'")
  }
  if (missing(seed) || is.null(seed)) {
    fail("run_shard() needs 'seed', so that every task searches the same discretizations")
  }
  n <- check_count(n, "n", lower = 1)
  output <- check_choice(output, c("ranking", "tuples"), "output")
  output_type <- match(output, c("ranking", "tuples")) - 1L
  threshold <- if (output_type == 1L) check_number(threshold, "threshold") else 0
  if (!is.character(folder) || length(folder) != 1L || is.na(folder) || !nzchar(folder)) {
    fail("'folder' must be the path of a folder, as in folder = \"run1\"")
  }
  parts <- shard_data(data, y)
  prepared <- prepare_search(parts$x, parts$y, tuple_size, thresholds, discretizations, seed,
                             spread, pseudo_count, reduction, focus, engine, threads,
                             na_action = na_action)
  job <- search_job(prepared, output_type, threshold)
  ranges <- shard_ranges(walk_total(ncol(prepared$data), job$tuple_size, job$focus), n)
  n <- nrow(ranges)
  which <- if (is.null(i)) seq_len(n) else {
    if (!is.numeric(i) || anyNA(i) || any(i != round(i)) || any(i < 1 | i > n)) {
      fail("'i' must be NULL (every shard not yet done) or shard numbers from 1 to ", n)
    }
    as.integer(i)
  }
  keeper <- shard_keeper(folder, ranges,
                         open_checkpoint(folder, prepared, output_type, threshold, n))
  on.exit(release_claims(keeper$held))
  if (!prepared$threads_named) job$threads <- worker_threads()
  status <- character(length(which))
  for (j in seq_along(which)) {
    s <- which[j]
    # A shard asked for by number is this task's: wait for another owner's
    # file, or for its claim to go stale (a killed task's claim).
    repeat {
      if (!is.null(read_range(folder, keeper$record, s, ranges[s, ]))) {
        status[j] <- "present"
      } else if (claim_for(keeper, s)) {
        status[j] <- compute_shard(job, keeper, s)
      } else if (is.null(i)) {
        status[j] <- paste("claimed by", claim_owner(folder, s, n))
      } else {
        wait_for_ranges(keeper, s)
        next
      }
      break
    }
  }
  report_unwritten(keeper)
  invisible(data.frame(shard = which, status = status, stringsAsFactors = FALSE))
}

# Computes claimed range s into the folder, and says so.
compute_shard <- function(job, keeper, s) {
  started <- Sys.time()
  heartbeat <- function(done, total) touch_claims(keeper$held)
  value <- range_value(range_search(job, keeper$ranges[s, ], progress = heartbeat),
                       job$threads)
  unwritten <- length(keeper$unwritten)
  store_range(keeper, s, value)
  message("shard ", s, " of ", nrow(keeper$ranges), ": computed in ",
          format_duration(as.numeric(difftime(Sys.time(), started, units = "secs"))), " on ",
          job$threads, " thread", if (job$threads != 1L) "s", " by ", process_owner())
  if (length(keeper$unwritten) > unwritten) "not written" else "computed"
}

# The measurements and the decision of a batch task: `data` is a matrix or
# data frame, or the path of a CSV file (read with utils::read.csv) or of an
# RDS file of the user's own; `y` is the decision, or the name of its column
# in `data`.
shard_data <- function(data, y) {
  if (is.character(data) && length(data) == 1L && !is.na(data)) {
    if (!file.exists(data)) fail("'data': the file '", data, "' does not exist")
    data <- if (grepl("\\.rds$", data, ignore.case = TRUE)) readRDS(data) else
      utils::read.csv(data, check.names = FALSE, stringsAsFactors = FALSE)
  }
  if (is.character(y) && length(y) == 1L && !is.na(y) && length(dim(data)) == 2L &&
      y %in% colnames(data)) {
    column <- match(y, colnames(data))
    return(list(x = data[, -column, drop = FALSE], y = data[, column, drop = TRUE]))
  }
  list(x = data, y = y)
}

# The result that a checkpoint folder holds, merged, once every shard is
# there; otherwise an error that says which are missing.
checkpoint_result <- function(folder, output_type, max_rows = 10000) {
  if (!is.character(folder) || length(folder) != 1L || is.na(folder) || !dir.exists(folder)) {
    fail("'checkpoint' must be the path of an existing checkpoint folder")
  }
  record <- read_record(folder)
  result_kind <- c("per-variable maxima", "tuple report")
  if (record$result != result_kind[output_type + 1L]) {
    fail("the checkpoint folder '", folder, "' holds ", record$result, "; use ",
         c("rank_variables", "gain_tuples")[match(record$result, result_kind)],
         "(checkpoint =) to merge it")
  }
  focus <- match(record$focus, record$labels)
  ranges <- shard_ranges(walk_total(record$variables, record$tuple_size, focus),
                         record$shards)
  keeper <- shard_keeper(folder, ranges, record)
  results <- collect_ranges(keeper, vector("list", nrow(ranges)))
  missing <- which(vapply(results, is.null, logical(1)))
  if (length(missing) > 0L) {
    n <- nrow(ranges)
    claimed <- file.exists(claim_file(folder, missing, n))
    fail(length(missing), " of ", n, " shards are not in '", folder, "' yet: ",
         paste(utils::head(missing, 20L), collapse = ", "), if (length(missing) > 20L) ", ...",
         if (any(claimed)) paste0(" (", sum(claimed), " of them being computed)"),
         "; compute them with run_shard(), or with this search's call and ",
         "checkpoint = '", folder, "'")
  }
  merged <- merged_ranges(results, output_type)
  prepared <- list(labels = record$labels, focus = focus, parameters = list(
    tuple_size = record$tuple_size, thresholds = record$thresholds,
    discretizations = record$discretizations, seed = record$seed, spread = record$spread,
    pseudo_count = record$pseudo_count, reduction = record$reduction, focus = record$focus,
    engine = record$engine, threads = NULL,
    decision = stats::setNames(record$decision, seq_along(record$decision) - 1L),
    objects = record$objects,
    omitted = record$omitted))
  if (output_type == 0L) return(ranking(merged, prepared))
  prepared$parameters$threshold <- record$gain_threshold
  capped_tuple_table(merged, prepared, max_rows)
}
