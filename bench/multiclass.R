# Decisions of 2, 3 and 4 classes: whole rank_variables() calls against
# praznik's miScores (1D) and icmiMatrix (2D, I(Y; Xa | Xb); its cmiMatrix
# is another quantity) on the same discretized classes,
# after a check that both compute the same quantity; and the bit-sliced engine
# against the 8-lane engine at each class count. Writes a Markdown section
# into README.md between the multiclass markers.
#   Rscript bench/multiclass.R README.md
# praznik comes from the benchmark library (ZELVORA_BENCH_LIB, default
# build/bench-lib) that install-peers.R fills.
args <- commandArgs(trailingOnly = TRUE)
readme <- args[1]
bench_lib <- normalizePath(Sys.getenv("ZELVORA_BENCH_LIB", "build/bench-lib"), mustWork = FALSE)
.libPaths(unique(c(bench_lib, .libPaths())))
suppressPackageStartupMessages(library(zelvora))
if (!requireNamespace("praznik", quietly = TRUE)) stop("praznik is missing: run make bench")

cores <- parallel::detectCores()
lines <- character(0)
add <- function(...) lines <<- c(lines, paste0(...))

# Uniform measurements and a decision of `classes` classes that the first
# two variables decide together.
workload <- function(objects, variables, classes, seed = 1) {
  set.seed(seed)
  x <- matrix(runif(objects * variables), objects, variables)
  y <- (floor(x[, 1] * classes) + floor(x[, 2] * classes)) %% classes
  noise <- runif(objects) < 0.3
  y[noise] <- sample.int(classes, sum(noise), TRUE) - 1
  list(x = x, y = factor(y))
}

seconds <- function(run) {
  run()  # warm-up
  median(vapply(1:3, function(i) system.time(run())[["elapsed"]], 0))
}

# The classes of one discretization, as the factors that praznik counts.
classes_of <- function(x, thresholds) {
  cut <- discretize(x, thresholds = thresholds, seed = 1, spread = 0)[, , 1]
  as.data.frame(lapply(as.data.frame(cut), factor))
}

# Same quantity first: a variable's gain at tuple size 1 is N x I(Y; X) in
# bits, and in pairs its largest N x I(Y; X | partner); praznik gives nats.
check <- function(classes) {
  d <- workload(400, 30, classes, seed = 2)
  f <- classes_of(d$x, 2)
  ours <- function(k) {
    r <- rank_variables(d$x, d$y, tuple_size = k, thresholds = 2, discretizations = 1, seed = 1,
                        spread = 0, pseudo_count = 0, p_values = "none")
    r$gain[order(r$index)] / 400
  }
  mi <- praznik::miScores(f, d$y) / log(2)
  cmi <- praznik::icmiMatrix(f, d$y) / log(2)
  diag(cmi) <- -Inf
  all.equal(ours(1), unname(mi), tolerance = 1e-9) == TRUE &&
    all.equal(ours(2), unname(apply(cmi, 1, max)), tolerance = 1e-9) == TRUE
}
fair <- vapply(2:4, check, TRUE)

# ns per (tuple x object x discretization) of a whole call.
per_unit <- function(secs, objects, variables, k, D) secs / (choose(variables, k) * objects * D) * 1e9

time_pair <- function(classes, k, variables, threads) {
  objects <- 1000
  d <- workload(objects, variables, classes)
  f <- classes_of(d$x, 2)
  ours <- seconds(function() {
    rank_variables(d$x, d$y, tuple_size = k, thresholds = 2, discretizations = 1, seed = 1,
                   spread = 0, p_values = "none", threads = threads)
  })
  peer <- seconds(function() {
    if (k == 1) praznik::miScores(f, d$y, threads = threads)
    else praznik::icmiMatrix(f, d$y, threads = threads)
  })
  c(ours = per_unit(ours, objects, variables, k, 1), peer = per_unit(peer, objects, variables, k, 1))
}

add("Decisions of 2 to 4 classes, whole calls, 1000 objects, 2 thresholds, one discretization; ",
    "ns per (tuple x object x discretization), median of 3; praznik on the same classes ",
    "(`miScores` for 1D over 5000 variables, `icmiMatrix` for 2D over 300); the ratio is ",
    "praznik's time over zelvora's (above 1x: zelvora is faster). Same quantity checked first ",
    "(zelvora's gains against praznik's, 1D and 2D, 2 to 4 classes): ",
    if (all(fair)) "passed." else "FAILED.")
add("")
add(sprintf(paste0("| workload | classes | zelvora, 1 thr | praznik, 1 thr | ratio, 1 thr | ",
                   "zelvora, %d thr | praznik, %d thr | ratio, %d thr |"), cores, cores, cores))
add("| --- | --- | --- | --- | --- | --- | --- | --- |")
for (k in 1:2) {
  variables <- if (k == 1) 5000 else 300
  for (classes in 2:4) {
    one <- time_pair(classes, k, variables, 1)
    all <- time_pair(classes, k, variables, cores)
    add(sprintf("| %dD t=2 D=1 | %d | %.3g | %.3g | %.2fx | %.3g | %.3g | %.2fx |", k, classes,
                one[["ours"]], one[["peer"]], one[["peer"]] / one[["ours"]], all[["ours"]],
                all[["peer"]], all[["peer"]] / all[["ours"]]))
  }
}

# The bit-sliced engine against the 8-lane engine, side by side.
counting <- if (zelvora:::processor_support()[["avx2"]]) "avx2" else "scalar"
add("")
add(sprintf(paste0("The bit-sliced engine against %s, whole `rank_variables()` calls in pairs, ",
                   "one thread, 1000 objects, 1 threshold, 16 discretizations (bits over 1000 ",
                   "variables, %s over 250); ns per (tuple x object x discretization):"),
            counting, counting))
add("")
add(sprintf("| classes | %s | bits | bits vs %s |", counting, counting))
add("| --- | --- | --- | --- |")
for (classes in 2:4) {
  time_engine <- function(engine, variables) {
    d <- workload(1000, variables, classes)
    secs <- seconds(function() {
      rank_variables(d$x, d$y, tuple_size = 2, thresholds = 1, discretizations = 16, seed = 1,
                     engine = engine, threads = 1, p_values = "none")
    })
    per_unit(secs, 1000, variables, 2, 16)
  }
  bits <- time_engine("bits", 1000)
  other <- time_engine(counting, 250)
  add(sprintf("| %d | %.3g | %.3g | %.1fx |", classes, other, bits, other / bits))
}
add("")
add(sprintf("Machine: %d cores, %s; measured by `make bench` on %s.", cores,
            R.version.string, format(Sys.Date())))

text <- readLines(readme)
start <- grep("<!-- multiclass:start", text, fixed = TRUE)
end <- grep("<!-- multiclass:end", text, fixed = TRUE)
if (length(start) == 1 && length(end) == 1 && end > start) {
  text <- c(text[seq_len(start)], lines, text[end:length(text)])
  writeLines(text, readme)
}
cat(lines, sep = "\n")
