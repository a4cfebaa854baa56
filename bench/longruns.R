# Benchmarks of long runs, each figure a ratio against a baseline measured in
# the same run:
#   - progress: the same search with and without its progress bar;
#   - shards: a 3D search in 8 shards on a local 2-worker PSOCK cluster
#     against the same search in this process with the same total threads;
#   - checkpoint: the same search in 16 shards in this session with and
#     without a checkpoint folder (the files, their checks and the claims),
#     and the merge of the full folder against the search;
#   - shard start: the middle shard of 1,000 of 3D walks of 2,000 to 20,000
#     variables, each in a fresh process, until its walk starts: its time and
#     peak memory beyond the data;
#   - focus: a focused 3D search of 4,000 variables with one focus variable
#     against the whole search (timed on a sample of its walk), and its
#     estimate against the measured time;
#   - estimates: estimate_search() against measured searches and shards of
#     3D searches of 600, 10,000 and 20,000 variables;
#   - planning: per-core times of 2D and 3D searches of 1,000 objects, from
#     timed samples, extrapolated by tuple count.
#
# Usage: Rscript bench/longruns.R [--out FILE] [--threads N] [--quick]
#                                 [--sections progress,shards,planning]
# bench/contention.R measures searches beside busy processes.
# The package must be installed where R_LIBS points; future and parallelly
# are needed for the shards.

options_given <- commandArgs(trailingOnly = TRUE)
# The value after --name, TRUE for a flag, or the default.
arg <- function(name, default = NULL) {
  at <- match(name, options_given)
  next_one <- if (!is.na(at)) options_given[at + 1]
  if (is.na(at)) default else if (is.na(next_one) || startsWith(next_one, "--")) TRUE else next_one
}
suppressMessages(library(zelvora))
cores <- parallel::detectCores()
threads <- as.integer(arg("--threads", min(4L, cores)))
quick <- isTRUE(arg("--quick", FALSE))
out <- arg("--out", "bench/LONGRUNS.md")
reps <- if (quick) 1L else 5L
sections <- strsplit(arg("--sections", "progress,shards,checkpoint,start,focus,estimates,planning"), ",")[[1]]
lines <- character()
say <- function(...) {
  line <- paste0(...)
  cat(line, "\n", sep = "")
  lines <<- c(lines, line)
}

measurements <- function(objects, variables, seed = 1) {
  set.seed(seed)
  x <- matrix(rnorm(objects * variables), objects)
  list(x = x, y = as.integer(xor(x[, 1] > 0, x[, 2] > 0)))
}
elapsed <- function(expr) system.time(expr)[["elapsed"]]
# Medians of alternating runs, so that a change of the machine's load hits
# both sides alike.
alternate <- function(a, b, reps) {
  times <- replicate(reps, c(a = elapsed(a()), b = elapsed(b())))
  apply(matrix(times, nrow = 2), 1, stats::median)
}
# Others' busy cores over the last minute, from the load average.
others_load <- function() {
  load <- tryCatch(as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1]),
                   error = function(e) NA)
  format(load, nsmall = 1)
}

say("# Long runs: benchmarks")
say("")
say("Machine: ", cores, " cores; load average ", others_load(), " when the run began. ",
    "Every figure compares runs of the same session, alternated.")
say("")

# ------------------------------------------------------------------ progress
d <- measurements(1000, if (quick) 200 else 360)
if ("progress" %in% sections) {
run <- function(progress) {
  function() rank_variables(d$x, d$y, tuple_size = 3, seed = 1, threads = threads,
                            p_values = "none", progress = progress)
}
# The bar is kept off the screen (it would appear after 2 s) but updated as in
# a session.
old <- options(cli.progress_show_after = 1e9)
t <- alternate(run(FALSE), run(TRUE), reps)
options(old)
say("## Progress")
say("")
say("3D search of ", ncol(d$x), " variables x 1000 objects, 1 threshold, 32 discretizations, ",
    threads, " threads, engine auto: ", sprintf("%.2f s", t[1]), " without progress, ",
    sprintf("%.2f s", t[2]), " with it: cost ", sprintf("%+.1f%%", 100 * (t[2] / t[1] - 1)),
    " (median of ", reps, ").")
say("")
}

# -------------------------------------------------------------------- shards
# Shards of a few seconds each: future's fixed cost per shard (a few tenths of
# a second here) and each shard's own set-up weigh less in longer runs.
d <- measurements(1000, if (quick) 200 else 600)
if ("shards" %in% sections && requireNamespace("future", quietly = TRUE) &&
    requireNamespace("parallelly", quietly = TRUE)) {
  half <- max(1L, threads %/% 2L)
  cluster <- parallelly::makeClusterPSOCK(2, rscript_libs = .libPaths())
  future::plan(future::cluster, workers = cluster)
  whole <- function() rank_variables(d$x, d$y, tuple_size = 3, seed = 1, threads = 2L * half,
                                     p_values = "none")
  sharded <- function() rank_variables(d$x, d$y, tuple_size = 3, seed = 1, threads = half,
                                       p_values = "none", shards = 8)
  same <- identical(whole()$gain, sharded()$gain)
  t <- alternate(whole, sharded, if (quick) 1L else 2L)
  future::plan(future::sequential)
  parallel::stopCluster(cluster)
  say("## Shards")
  say("")
  say("The same 3D search in 8 shards on a local 2-worker PSOCK cluster (", half,
      " threads per worker) against one process with ", 2L * half, " threads: ",
      sprintf("%.2f s", t[2]), " against ", sprintf("%.2f s", t[1]), ", overhead ",
      sprintf("%+.1f%%", 100 * (t[2] / t[1] - 1)),
      " (each worker discretizes the data once per shard; data sent once per shard; ",
      "3D, ", ncol(d$x), " variables x 1000 objects, engine auto; median of ",
      if (quick) 1L else 2L, "). Results identical: ", same, ".")
  say("")
}

# ---------------------------------------------------------------- checkpoint
d <- measurements(1000, if (quick) 150 else 300)
if ("checkpoint" %in% sections && requireNamespace("future", quietly = TRUE)) {
  future::plan(future::sequential)
  folder <- tempfile("zelvora-bench")
  search <- function(checkpoint) {
    function() {
      unlink(folder, recursive = TRUE)
      rank_variables(d$x, d$y, tuple_size = 3, seed = 1, threads = threads, p_values = "none",
                     shards = 16, checkpoint = checkpoint)
    }
  }
  t <- alternate(search(NULL), search(folder), reps)
  merge <- elapsed(rank_variables(checkpoint = folder))
  unlink(folder, recursive = TRUE)
  say("## Checkpoint")
  say("")
  say("3D search of ", ncol(d$x), " variables x 1000 objects in 16 shards in this session, ",
      threads, " threads: ", sprintf("%.2f s", t[2]), " with a checkpoint folder against ",
      sprintf("%.2f s", t[1]), " without, cost ", sprintf("%+.1f%%", 100 * (t[2] / t[1] - 1)),
      " (median of ", reps, "); merging the full folder: ",
      sprintf("%.3f s", merge), ", ", sprintf("%.1f%%", 100 * merge / t[1]),
      " of the search.")
  say("")
}

# --------------------------------------------------------------- shard start
# The middle shard of 1,000 of a 3D search, stopped when its walk starts: the
# set-up that every shard pays, and the memory it takes beyond the data (the
# peak resident size, reset once the data are made).
if ("start" %in% sections && requireNamespace("callr", quietly = TRUE)) {
  start <- function(variables, threads) {
    peak <- function() {
      status <- readLines("/proc/self/status")
      as.numeric(gsub("[^0-9]", "", grep("^VmHWM", status, value = TRUE))) / 1024
    }
    set.seed(1)
    x <- matrix(rnorm(1000 * variables), 1000)
    job <- list(data = x, decision = as.integer(x[, 1] > 0), focus = integer(),
                output_type = 0L, implementation = zelvora:::engine_index("bits"),
                tuple_size = 3L, thresholds = 1L, discretizations = 32L, seed = 1,
                spread = 0.5, pseudo_count = 1, reduction = 0L, gain_threshold = 0,
                threads = threads)
    shard <- zelvora:::shard_ranges(choose(variables, 3), 1000)[500, ]
    invisible(gc())
    writeLines("5", "/proc/self/clear_refs")  # the peak starts again from here
    before <- peak()
    began <- proc.time()[["elapsed"]]
    walk <- NA
    started <- function(done, total) {
      walk <<- proc.time()[["elapsed"]]
      stop("started")
    }
    try(zelvora:::range_search(job, shard, progress = started), silent = TRUE)
    c(seconds = walk - began, megabytes = peak() - before, data = object.size(x) / 2^20)
  }
  sizes <- if (quick) c(2000, 10000) else c(2000, 10000, 20000)
  runs <- lapply(sizes, function(v) callr::r(start, list(v, threads), libpath = .libPaths()))
  say("## Shard start")
  say("")
  say("The middle shard of 1,000 of a 3D search, 1000 objects, 32 discretizations, engine ",
      "bits, ", threads, " threads, each in a fresh process, until its walk starts: ",
      paste(vapply(seq_along(sizes), function(i) {
        sprintf(paste("%s variables (%s triples in the shard, %.0f MB of data): %.2f s and",
                      "%.0f MB beyond the data (%.1fx the time of 2,000 variables)"),
                format(sizes[i], big.mark = ","),
                format(ceiling(choose(sizes[i], 3) / 1000), big.mark = ","),
                runs[[i]][["data"]], runs[[i]][["seconds"]], runs[[i]][["megabytes"]],
                runs[[i]][["seconds"]] / runs[[1]][["seconds"]])
      }, character(1)), collapse = "; "), ".")
  say("")
}

# --------------------------------------------------------------------- focus
# A focused 3D search walks the C(V - 1, 2) triples that hold its one focus
# variable, about 3 / V of the whole walk; the whole search is timed on a
# range of as many triples from the middle of its walk (minus the set-up of
# an empty range) and extrapolated by its tuple count. The two are timed
# alternately, and the estimate between them.
if ("focus" %in% sections) {
  variables <- if (quick) 1500 else 4000
  f <- measurements(1000, variables, seed = 5)
  focus <- variables %/% 2
  job <- zelvora:::search_job(zelvora:::prepare_search(
    f$x, f$y, 3, 1, 32, seed = 1, spread = 0.5, pseudo_count = 1, reduction = "max",
    focus = NULL, engine = "auto", threads = threads), 0L, 0)
  count <- choose(variables - 1, 2)
  total <- choose(variables, 3)
  middle <- floor((total - count) / 2)
  focus_reps <- if (quick) 1L else 3L
  setup <- stats::median(replicate(3, elapsed(zelvora:::range_search(job, c(middle, 0)))))
  runs <- replicate(focus_reps, c(
    estimated = estimate_search(f$x, f$y, tuple_size = 3, focus = focus,
                                threads = threads)$seconds,
    focused = elapsed(rank_variables(f$x, f$y, tuple_size = 3, focus = focus, seed = 1,
                                     threads = threads, p_values = "none")),
    plain = elapsed(zelvora:::range_search(job, c(middle, count))) - setup))
  m <- apply(runs, 1, stats::median)
  focused <- m[["focused"]]
  t <- c(focused, m[["plain"]])
  estimates <- runs["estimated", ]
  whole <- setup + t[2] / count * total
  say("## Focus")
  say("")
  say("3D search of ", format(variables, big.mark = ","), " variables x 1000 objects with one ",
      "focus variable, 1 threshold, 32 discretizations, ", threads, " threads, engine auto: ",
      sprintf("%.2f s", focused), " for its ", format(count, big.mark = ","), " triples; as ",
      "many triples from the middle of the whole walk (", format(total, big.mark = ","),
      " triples) took ", sprintf("%.2f s", t[2]), " beyond the set-up (medians of ", focus_reps,
      ", alternated): ",
      sprintf("%.2fx", (focused - setup) / t[2]), " the time per tuple of the plain walk, so the ",
      "focused search costs 1/", sprintf("%.0f", whole / focused), " of the whole one (about ",
      sprintf("%.0f s", whole), "), against 1/", sprintf("%.0f", variables / 3),
      " = 3/V. Its estimate said ", sprintf("%.2f s", stats::median(estimates)), " (",
      sprintf("%.2fx", stats::median(estimates) / focused), " the measured time).")
  say("")
}

# --------------------------------------------------------------- estimates
# estimate_search() against the measured time: the whole 3D search at 600
# variables, and at 10,000 and 20,000 variables the mean of five of many
# shards, evenly spaced along the walk (each range timed in this process,
# with its set-up), which stands for the mean shard. Estimate and measurement
# alternate, so that the machine's load meets both alike; medians of the runs.
if ("estimates" %in% sections) {
  rows <- if (quick) list(c(400, 1)) else list(c(600, 1), c(10000, 30000), c(20000, 300000))
  estimate_reps <- if (quick) 1L else 3L
  say("## Estimates")
  say("")
  say("3D, 1000 objects, 1 threshold, 32 discretizations, engine auto, ", threads, " threads: ",
      "estimate_search() (its own time in brackets) against the measured time of the search, ",
      "or of a shard as the mean of five evenly spaced along the walk; medians of ",
      estimate_reps, " alternated runs.")
  say("")
  say("| variables | shards | tuples per shard | estimated | measured | estimate / measured |")
  say("|---|---|---|---|---|---|")
  for (r in rows) {
    e <- measurements(1000, r[1], seed = 7)
    job <- zelvora:::search_job(zelvora:::prepare_search(
      e$x, e$y, 3, 1, 32, seed = 1, spread = 0.5, pseudo_count = 1, reduction = "max",
      focus = NULL, engine = "auto", threads = threads), 0L, 0)
    ranges <- zelvora:::shard_ranges(choose(r[1], 3), r[2])
    picked <- unique(ceiling(nrow(ranges) * (seq_len(5) - 0.5) / 5))
    runs <- replicate(estimate_reps, {
      took <- elapsed(estimate <- estimate_search(e$x, e$y, tuple_size = 3, threads = threads,
                                                  shards = r[2]))
      measured <- mean(vapply(picked, function(i) {
        elapsed(zelvora:::range_search(job, ranges[i, ]))
      }, numeric(1)))
      c(estimated = estimate$shard_seconds, took = took, measured = measured,
        tuples = estimate$shard_tuples)
    })
    m <- apply(runs, 1, stats::median)
    say("| ", format(r[1], big.mark = ","), " | ",
        format(r[2], big.mark = ",", scientific = FALSE), " | ",
        format(m[["tuples"]], big.mark = ","), " | ",
        sprintf("%.2f s (%.1f s)", m[["estimated"]], m[["took"]]), " | ",
        sprintf("%.2f s", m[["measured"]]), " | ",
        sprintf("%.2f", stats::median(runs["estimated", ] / runs["measured", ])), " |")
  }
  say("")
}

# ------------------------------------------------------------------ planning
if ("planning" %in% sections) {
p <- measurements(1000, 1000, seed = 3)
say("## Planning")
say("")
say("Per core (1 thread), 1000 objects, 1 threshold, 32 discretizations, engine auto; ",
    "time per tuple from a timed sample of 1000 variables, times the tuple count.")
say("")
say("| variables | tuples (2D) | 2D per core | cores for a day | tuples (3D) | 3D per core | cores for a day |")
say("|---|---|---|---|---|---|---|")
per_tuple <- vapply(2:3, function(k) {
  estimate_search(p$x, p$y, tuple_size = k, threads = 1, sample_seconds = if (quick) 0.5 else 2)$seconds_per_tuple
}, numeric(1))
for (v in c(1e3, 1e4, 1e5)) {
  cells <- unlist(lapply(2:3, function(k) {
    tuples <- choose(v, k)
    seconds <- tuples * per_tuple[k - 1]
    c(format(tuples, big.mark = ",", scientific = FALSE), zelvora:::format_duration(seconds),
      format(ceiling(seconds / 86400), big.mark = ","))
  }))
  say("| ", format(v, big.mark = ",", scientific = FALSE), " | ", paste(cells, collapse = " | "), " |")
}
say("")
say(sprintf("Measured: %.3g microseconds per pair, %.3g per triple.", per_tuple[1] * 1e6,
            per_tuple[2] * 1e6))
}
writeLines(lines, out)
