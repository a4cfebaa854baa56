# The bit-sliced engine against the counting engines: the search alone (from
# the kernel benchmark's CSV, same classes for both) and whole rank_variables()
# calls through the R API, at one thread. Writes a Markdown section into
# README.md between the bits markers.
#   Rscript bench/bits.R SEARCH_CSV README.md
args <- commandArgs(trailingOnly = TRUE)
search_csv <- args[1]
readme <- args[2]
suppressPackageStartupMessages(library(zelvora))

cores <- parallel::detectCores()
lines <- character(0)
add <- function(...) lines <<- c(lines, paste0(...))

# Search only: ns per (tuple x object x discretization) from the "objects" rate.
csv <- readLines(search_csv)
rows <- read.csv(text = csv[grep("^name,", csv)[1]:length(csv)], stringsAsFactors = FALSE)
rows <- rows[grepl("^SearchBits/", rows$name) & !is.na(rows$objects), ]
field <- function(name, key) as.integer(sub(paste0(".*/", key, ":([0-9]+).*"), "\\1", name))
rows$engine <- field(rows$name, "engine")
rows$threads <- field(rows$name, "threads")
rows$k <- field(rows$name, "k")
rows$t <- field(rows$name, "t")
rows$D <- field(rows$name, "D")
rows$vars <- field(rows$name, "vars")
rows$ns <- 1e9 / rows$objects
add("Search only (classes packed beforehand), one thread, 1000 objects; ns per (tuple x object x ",
    "discretization), implementation 2 (8 lanes) and the bits engine on the same classes in ",
    "the same run (implementation 2 on fewer variables where the whole walk would be long):")
add("")
add("| workload | impl 2 | bits | bits vs impl 2 |")
add("| --- | --- | --- | --- |")
one <- rows[rows$threads == 1, ]
for (key in unique(paste(one$k, one$t, one$D))) {
  r <- one[paste(one$k, one$t, one$D) == key, ]
  bits <- r[r$engine == 3, ]
  impl2 <- r[r$engine == 2, ]
  if (nrow(bits) == 0 || nrow(impl2) == 0) next
  add(sprintf("| %dD t=%d D=%d (bits: %d variables) | %.3g | %.3g | %.1fx |", bits$k, bits$t,
              bits$D, bits$vars, impl2$ns, bits$ns, impl2$ns / bits$ns))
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
add(sprintf("Machine: %d cores, %s; measured by `make bench` on %s.", cores,
            R.version.string, format(Sys.Date())))

text <- readLines(readme)
start <- grep("<!-- bits:start", text, fixed = TRUE)
end <- grep("<!-- bits:end", text, fixed = TRUE)
if (length(start) == 1 && length(end) == 1 && end > start) {
  text <- c(text[seq_len(start)], lines, text[end:length(text)])
  writeLines(text, readme)
}
cat(lines, sep = "\n")
