# The bit-sliced engine against the counting engines: the search alone (from
# the kernel benchmark's CSV, same classes for both) beside the processor's
# limit and praznik, and whole rank_variables() calls through the R API, at
# one thread. Writes a Markdown section into README.md between the bits
# markers. praznik comes from the benchmark library (ZELVORA_BENCH_LIB,
# default build/bench-lib) that install-peers.R fills.
#   Rscript bench/bits.R SEARCH_CSV README.md
#
# The processor's limit for the bits engine: it counts (c - 1)^k masks of a
# k-tuple with c classes per member, each for all objects and for decision 1,
# so one (tuple x object x discretization) takes 2 (c - 1)^k popcount bits;
# a core counts at most 512 bits per cycle (one AVX-512 VPOPCNTDQ a cycle).
# With the masks ordered by decision, a two-class decision's counts take one
# popcount per word, half of those bits: the figures keep the limit of two.
#   limit (ns per unit) = 2 (c - 1)^k / (512 x clock in GHz)
# with the clock the fastest "cpu MHz" of /proc/cpuinfo.
args <- commandArgs(trailingOnly = TRUE)
search_csv <- args[1]
readme <- args[2]
bench_lib <- normalizePath(Sys.getenv("ZELVORA_BENCH_LIB", "build/bench-lib"), mustWork = FALSE)
.libPaths(unique(c(bench_lib, .libPaths())))
suppressPackageStartupMessages(library(zelvora))
if (!requireNamespace("praznik", quietly = TRUE)) stop("praznik is missing: run make bench")

cores <- parallel::detectCores()
load_at_start <- if (file.exists("/proc/loadavg")) {
  scan("/proc/loadavg", what = "", n = 1, quiet = TRUE)
} else {
  "unknown"
}
lines <- character(0)
add <- function(...) lines <<- c(lines, paste0(...))

mhz <- suppressWarnings(as.numeric(sub(".*:", "", grep("^cpu MHz", readLines("/proc/cpuinfo"),
                                                        value = TRUE))))
clock <- if (length(mhz) && any(is.finite(mhz))) max(mhz, na.rm = TRUE) / 1000 else NA
limit_ns <- function(k, t) 2 * t^k / (512 * clock)
table <- zelvora:::engine_table()
popcount <- table$popcount[table$name == "bits"]

# Search only: ns per (tuple x object x discretization) from the "objects" rate.
field <- function(name, key) as.integer(sub(paste0(".*/", key, ":([0-9]+).*"), "\\1", name))
read_search <- function(path) {
  csv <- readLines(path)
  rows <- read.csv(text = csv[grep("^name,", csv)[1]:length(csv)], stringsAsFactors = FALSE)
  rows <- rows[grepl("^SearchBits/", rows$name) & !is.na(rows$objects), ]
  for (key in c("engine", "threads", "k", "t", "D", "vars", "data")) {
    rows[[key]] <- field(rows$name, key)
  }
  rows$objects_n <- field(rows$name, "objects")
  rows$ns <- 1e9 / rows$objects
  rows
}
rows <- read_search(search_csv)

# praznik on the classes of one discretization, one thread, per unit of the
# same kind: miScores for single variables, icmiMatrix (I(Y; Xa | Xb), both
# members of a pair) for pairs; it has nothing for triples.
praznik_ns <- function(k, t) {
  if (k > 2) return(NA)
  set.seed(1)
  objects <- 1000
  variables <- if (k == 1) 2000 else 150
  x <- matrix(rnorm(objects * variables), objects, variables)
  y <- factor(xor(x[, 1] > 0, x[, 2] > 0))
  cut <- discretize(x, thresholds = t, seed = 1, spread = 0)[, , 1]
  frame <- as.data.frame(lapply(as.data.frame(cut), factor))
  run <- if (k == 1) function() praznik::miScores(frame, y, threads = 1)
         else function() praznik::icmiMatrix(frame, y, threads = 1)
  run()  # warm-up
  seconds <- median(vapply(1:3, function(i) system.time(run())[["elapsed"]], 0))
  seconds / (choose(variables, k) * objects) * 1e9
}

kinds <- c("continuous", "binary (0/1)", "0/1/2")

# The engine of an earlier commit (ZELVORA_BITS_BASELINE, a build of its search
# benchmark, make bits-baseline) beside today's (ZELVORA_BITS_CURRENT): the
# same workloads in turns on one core, three rounds, medians.
baseline <- Sys.getenv("ZELVORA_BITS_BASELINE")
current <- Sys.getenv("ZELVORA_BITS_CURRENT")
if (nzchar(baseline) && file.exists(baseline) && nzchar(current) && file.exists(current)) {
  filter <- paste0("^SearchBits/engine:3/threads:1/objects:(1000/vars:(1000/k:2/t:[12]/D:16|",
                   "200/k:3/t:1/D:8|100/k:3/t:2/D:8)|4000/vars:1000/k:2|20000/vars:300/k:2)/",
                   "D?.*data:0/")
  # The last core, or the one ZELVORA_BENCH_CORE names (a machine shared with
  # other work keeps one core for timings).
  core <- as.integer(Sys.getenv("ZELVORA_BENCH_CORE", max(0, cores - 1)))
  pin <- if (nzchar(Sys.which("taskset"))) c("taskset", "-c", core) else character(0)
  # Binary and 0/1/2 measurements: the earlier engine counted every
  # discretization, today's counts each distinct combination once.
  repeated_filter <- function(engine) {
    paste0("^SearchBits/engine:", engine, "/threads:1/objects:1000/.*/t:1/D:32/data:[12]/")
  }
  run_rounds <- function(filters) {
    timed <- NULL
    for (round in 1:3) {
      for (build in c("before", "now")) {
        out <- tempfile(fileext = ".csv")
        command <- c(pin, if (build == "before") baseline else current,
                     paste0("--benchmark_filter=", filters[[build]]), "--benchmark_min_time=0.3",
                     paste0("--benchmark_out=", out), "--benchmark_out_format=csv")
        system2(command[1], shQuote(command[-1]), stdout = FALSE, env = "OMP_WAIT_POLICY=passive")
        r <- read_search(out)
        timed <- rbind(timed, data.frame(name = sub("engine:[0-9]+/", "", r$name), build = build,
                                         ns = r$ns, k = r$k, t = r$t, D = r$D, vars = r$vars,
                                         objects = r$objects_n, data = r$data))
      }
    }
    timed
  }
  # One row a workload: the medians of each build, where both timed it.
  medians <- function(timed) {
    rows <- lapply(unique(timed$name), function(name) {
      r <- timed[timed$name == name, ]
      cbind(r[1, c("k", "t", "D", "vars", "objects", "data")],
            before = median(r$ns[r$build == "before"]), now = median(r$ns[r$build == "now"]))
    })
    rows <- do.call(rbind, rows)
    rows[is.finite(rows$before) & is.finite(rows$now), ]
  }
  timed <- medians(run_rounds(list(before = filter, now = filter)))
  repeated_timed <- medians(run_rounds(list(before = repeated_filter(4), now = repeated_filter(3))))
  add(sprintf(paste0("Today's bits engine beside the same benchmark built from commit %s (before ",
                     "the cells were finished in vector lanes and the masks ordered by decision), ",
                     "search only, one thread pinned to one core, continuous measurements, the ",
                     "two builds in turns, medians of 3; ns per unit and the ratio to the limit ",
                     "below (which counts every object twice, for all and for decision 1, as the ",
                     "earlier engine did; the masks ordered by decision count each once, so ",
                     "today's engine's own limit for two decision classes is half of it):"),
              Sys.getenv("ZELVORA_BITS_BASELINE_COMMIT", "f148d83^")))
  add("")
  add("| workload | before | now | now vs before | before / limit | now / limit |")
  add("| --- | --- | --- | --- | --- | --- |")
  limit <- limit_ns(timed$k, timed$t)
  add(sprintf("| %dD t=%d D=%d, %d objects, %d variables | %.3g | %.3g | %.2fx | %.1fx | %.1fx |",
              timed$k, timed$t, timed$D, timed$objects, timed$vars, timed$before, timed$now,
              timed$before / timed$now, timed$before / limit, timed$now / limit))
  add("")
}
add("Search only (classes packed beforehand), one thread, 1000 objects; ns per (tuple x object x ",
    "discretization) of implementation 2 (8 lanes) and of the bits engine on the same classes, ",
    "in the same run (implementation 2 on fewer variables where the whole walk would be long); ",
    sprintf("the bits engine counts with the %s popcount; its limit is 2 (c - 1)^k popcount ", popcount),
    sprintf("bits per unit at 512 bits per cycle of a %.2f GHz clock; praznik on one ", clock),
    "discretization's classes (miScores for 1D, icmiMatrix for 2D):")
add("")
add("| workload | impl 2 | bits | bits vs impl 2 | bits / limit | praznik | bits vs praznik |")
add("| --- | --- | --- | --- | --- | --- | --- |")
one <- rows[rows$threads == 1 & rows$data == 0 & rows$objects_n == 1000, ]
for (key in unique(paste(one$k, one$t, one$D))) {
  r <- one[paste(one$k, one$t, one$D) == key, ]
  bits <- r[r$engine == 3, ]
  impl2 <- r[r$engine == 2, ]
  if (nrow(bits) == 0 || nrow(impl2) == 0) next
  peer <- praznik_ns(bits$k, bits$t)
  # 1D reads the class counts packed with the masks: no popcount to bound it.
  limit <- if (bits$k == 1) "-" else sprintf("%.1fx", bits$ns / limit_ns(bits$k, bits$t))
  add(sprintf("| %dD t=%d D=%d (bits: %d variables) | %.3g | %.3g | %.1fx | %s | %s | %s |",
              bits$k, bits$t, bits$D, bits$vars, impl2$ns, bits$ns, impl2$ns / bits$ns,
              limit, if (is.na(peer)) "-" else sprintf("%.3g", peer),
              if (is.na(peer)) "-" else sprintf("%.0fx", peer / bits$ns)))
}
add("")
lanes <- table$finishing_lanes[table$name == "bits"]
add(sprintf(paste0("The bits engine finishes the counted cells (completion from the members' class ",
                   "counts, x log2 x lookups, sums) %d discretizations at a time in vector lanes, ",
                   "each lane counting its tuple's grid of masks with every mask loaded once per ",
                   "vector of words and reading a cell's whole term from one table of every ",
                   "cell's terms (where the walk has eight cells for each entry), but for ",
                   "pairs of two classes, where a cell takes one popcount and the lanes' gathers ",
                   "cost more than they save; beside it the same engine and popcount finishing ",
                   "one at a time, same run, one thread, continuous measurements, ns per unit:"),
            lanes))
add("")
add("| workload | one at a time | in lanes | lanes vs one at a time | in lanes / limit |")
add("| --- | --- | --- | --- | --- |")
single <- rows[rows$threads == 1 & rows$data == 0 & rows$engine == 5, ]
for (i in seq_len(nrow(single))) {
  r <- single[i, ]
  wide <- rows[rows$threads == 1 & rows$data == 0 & rows$engine == 3 & rows$k == r$k &
                 rows$t == r$t & rows$D == r$D & rows$vars == r$vars &
                 rows$objects_n == r$objects_n, ]
  if (nrow(wide) != 1) next
  add(sprintf("| %dD t=%d D=%d, %d objects, %d variables | %.3g | %.3g | %.2fx | %.1fx |",
              r$k, r$t, r$D, r$objects_n, r$vars, r$ns, wide$ns, r$ns / wide$ns,
              wide$ns / limit_ns(r$k, r$t)))
}
add("")
add("Binary and 0/1/2 measurements repeat their cuts over the discretizations (a binary one has ",
    "two classings: its two values apart, or all together when the cut falls past them); the ",
    "bits engine lists a tuple's combinations of its members' classings and counts each once: ",
    "pairs, those of many pairs in one kernel call, a pair in which a member has all objects in ",
    "one class from the other member alone; triples, each pair's combinations against the ",
    "masks of every third member in one kernel call, the cells finished from blocks of the ",
    "pairs' tables that consecutive third members read in turn, and a combination in which a ",
    "member has all objects in one class from terms kept once per pair or per variable. Same ",
    "run, one thread, 1000 objects, 1 threshold, 32 discretizations, ns per unit:")
add("")
add("| workload | impl 2 | bits, every discretization | bits | bits vs every discretization | bits vs impl 2 |")
add("| --- | --- | --- | --- | --- | --- |")
repeated <- rows[rows$threads == 1 & rows$data > 0, ]
for (key in unique(paste(repeated$data, repeated$k))) {
  r <- repeated[paste(repeated$data, repeated$k) == key, ]
  bits <- r[r$engine == 3, ]
  every <- r[r$engine == 4, ]
  impl2 <- r[r$engine == 2, ]
  if (nrow(bits) == 0 || nrow(every) == 0 || nrow(impl2) == 0) next
  add(sprintf("| %s %dD (bits: %d variables) | %.3g | %.3g | %.3g | %.1fx | %.1fx |",
              kinds[bits$data + 1], bits$k, bits$vars, impl2$ns, every$ns, bits$ns,
              every$ns / bits$ns, impl2$ns / bits$ns))
}
if (exists("repeated_timed")) {
  add("")
  add(sprintf(paste0("The same workloads against the engine of commit %s, which counted every ",
                     "discretization of such measurements again (its \"every discretization\" ",
                     "path; today's engine counts every discretization faster too, which the ",
                     "column above measures), the two builds in turns on one pinned core, ",
                     "medians of 3, ns per unit:"),
              Sys.getenv("ZELVORA_BITS_BASELINE_COMMIT", "f148d83^")))
  add("")
  add("| workload | before, every discretization | now | now vs before |")
  add("| --- | --- | --- | --- |")
  r <- repeated_timed
  add(sprintf("| %s %dD (%d variables) | %.3g | %.3g | %.1fx |", kinds[r$data + 1], r$k, r$vars,
              r$before, r$now, r$before / r$now))
}

# Whole calls through the R API.
set.seed(1)
workload <- function(objects, variables) {
  x <- matrix(runif(objects * variables), objects, variables)
  y <- as.integer(xor(x[, 1] > 0.5, x[, 2] > 0.5))
  list(x = x, y = y)
}
time_call <- function(d, engine, k, t, D) {
  run <- function() rank_variables(d$x, d$y, tuple_size = k, thresholds = t,
                                   discretizations = D, seed = 1, engine = engine, threads = 1)
  run()  # warm-up
  median(vapply(1:3, function(i) system.time(run())[["elapsed"]], 0))
}
calls <- list(
  list(k = 1, t = 1, D = 32, vars = 10000, counting_vars = 10000),
  list(k = 2, t = 1, D = 16, vars = 1000, counting_vars = 250),
  list(k = 2, t = 2, D = 16, vars = 1000, counting_vars = 250),
  list(k = 3, t = 1, D = 8, vars = 200, counting_vars = 60)
)
counting <- if (zelvora:::processor_support()[["avx2"]]) "avx2" else "scalar"
add("")
add(sprintf(paste0("Whole `rank_variables()` calls (cuts, search, result), one thread, 1000 objects; ",
                   "ns per (tuple x object x discretization), median of 3; %s against bits:"),
            counting))
add("")
add(sprintf("| workload | %s | bits | bits vs %s |", counting, counting))
add("| --- | --- | --- | --- |")
for (w in calls) {
  units <- function(p) choose(p, w$k) * 1000 * w$D
  d <- workload(1000, w$vars)
  bits <- time_call(d, "bits", w$k, w$t, w$D) / units(w$vars) * 1e9
  d <- workload(1000, w$counting_vars)
  other <- time_call(d, counting, w$k, w$t, w$D) / units(w$counting_vars) * 1e9
  add(sprintf("| %dD t=%d D=%d (bits: %d variables) | %.3g | %.3g | %.1fx |", w$k, w$t, w$D,
              w$vars, other, bits, other / bits))
}
add("")
add(sprintf("Machine: %d cores (load average %s as the figures were taken), %s; ",
            cores, load_at_start, R.version.string),
    sprintf("measured by `make bench` on %s.", format(Sys.Date())))

text <- readLines(readme)
start <- grep("<!-- bits:start", text, fixed = TRUE)
end <- grep("<!-- bits:end", text, fixed = TRUE)
if (length(start) == 1 && length(end) == 1 && end > start) {
  text <- c(text[seq_len(start)], lines, text[end:length(text)])
  writeLines(text, readme)
}
cat(lines, sep = "\n")
