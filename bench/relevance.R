# Calibration of the p-values: on noise, on planted signal, against
# permutations, and the cost of the fit next to the search. Writes a Markdown
# report and splices its tables into README's section on relevance.
#
# Usage: Rscript bench/relevance.R [--out bench/RELEVANCE.md] [--readme README.md]
#        [--threads 2] [--quick]
suppressPackageStartupMessages(library(zelvora))

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(paste0("--", name), args)
  if (is.na(at)) default else args[[at + 1L]]
}
out <- option("out", "bench/RELEVANCE.md")
readme <- option("readme", "README.md")
threads <- as.integer(option("threads", "2"))
quick <- "--quick" %in% args
sets <- function(n) if (quick) max(3L, n %/% 10L) else n

noise_data <- function(objects, variables, seed) {
  set.seed(seed)
  list(x = matrix(runif(objects * variables), objects, variables),
       y = rbinom(objects, 1, 0.5))
}

planted_data <- function(objects, noise, seed) {
  set.seed(seed)
  x <- matrix(runif(objects * (noise + 4)), objects, noise + 4)
  y <- (x[, 1] > 0.5) != (x[, 2] > 0.5)
  flipped <- sample.int(objects, round(0.05 * objects))
  y[flipped] <- !y[flipped]
  x[, 3] <- x[, 3] + 0.5 * y
  x[, 4] <- x[, 4] + 0.4 * y
  list(x = x, y = y, planted = 1:4)
}

percent <- function(x) sprintf("%.1f%%", 100 * x)
lines <- c("# Calibration of the p-values", "",
           paste0("Made by `Rscript bench/relevance.R` on ", format(Sys.time(), "%Y-%m-%d"),
                  ", ", threads, " threads, ", parallel::detectCores(), " cores",
                  if (quick) ", quick run (fewer data sets)", "."), "")

# 1. Noise: the decision independent of 100 uniform variables.
cat("noise calibration\n")
noise_rows <- list()
for (k in 1:3) {
  for (objects in c(100, 200, 500)) {
    for (discretizations in c(8, 32)) {
      n_sets <- sets(if (k == 3) 30L else 100L)
      p <- sapply(seq_len(n_sets), function(s) {
        d <- noise_data(objects, 100, seed = 10000 * k + s)
        rank_variables(d$x, d$y, tuple_size = k, discretizations = discretizations,
                       seed = s, threads = threads)$p_value
      })
      holm <- apply(p, 2, function(column) any(p.adjust(column, "holm") < 0.05))
      bh <- apply(p, 2, function(column) any(p.adjust(column, "BH") < 0.05))
      noise_rows[[length(noise_rows) + 1L]] <- c(
        k, objects, discretizations, n_sets, percent(mean(p < 0.05)),
        percent(mean(p < 0.01)), percent(mean(p < 0.001)), percent(mean(holm)),
        percent(mean(bh)))
      cat(" ", tail(noise_rows, 1)[[1]], "\n")
    }
  }
}
table_lines <- function(header, rows) {
  c(paste("|", paste(header, collapse = " | "), "|"),
    paste("|", paste(rep("---", length(header)), collapse = " | "), "|"),
    vapply(rows, function(r) paste("|", paste(r, collapse = " | "), "|"), character(1)))
}
noise_table <- table_lines(
  c("tuple size", "objects", "discretizations", "data sets", "p < 0.05", "p < 0.01",
    "p < 0.001", "sets with a Holm discovery", "sets with a BH discovery"),
  noise_rows)

# 2. Planted: an exclusive-or pair and two variables that matter alone among
# 100 noise variables, 500 objects.
cat("planted signal\n")
planted_rows <- list()
for (k in 1:3) {
  n_sets <- sets(if (k == 3) 20L else 50L)
  found <- sapply(seq_len(n_sets), function(s) {
    d <- planted_data(500, 100, seed = 50000 + s)
    r <- rank_variables(d$x, d$y, tuple_size = k, seed = s, threads = threads)
    selected <- which(r$adjusted_p[order(r$index)] < 0.05)
    c(xor = all(1:2 %in% selected), alone = all(3:4 %in% selected),
      noise = sum(!selected %in% d$planted))
  })
  planted_rows[[k]] <- c(k, n_sets, percent(mean(found["xor", ])),
                         percent(mean(found["alone", ])),
                         percent(sum(found["noise", ]) / (100 * n_sets)))
  cat(" ", planted_rows[[k]], "\n")
}
planted_table <- table_lines(
  c("tuple size", "data sets", "both XOR halves selected", "both marginal selected",
    "noise variables selected"), planted_rows)

# 3. The fit against 200 permutations on noise with two weak signals.
cat("fit against permutations\n")
agreement_rows <- list()
for (k in 1:2) {
  ratios <- unlist(lapply(seq_len(sets(10L)), function(s) {
    d <- noise_data(200, 100, seed = 70000 + s)
    d$x[, 1] <- d$x[, 1] + 0.12 * d$y
    d$x[, 2] <- d$x[, 2] + 0.08 * d$y
    fit <- rank_variables(d$x, d$y, tuple_size = k, seed = s, threads = threads)
    set.seed(s)
    perm <- rank_variables(d$x, d$y, tuple_size = k, seed = s, threads = threads,
                           p_values = "permutation", permutations = 200)
    top <- order(fit$p_value)[1:5]
    log10(fit$p_value[top] / perm$p_value[top])
  }))
  agreement_rows[[k]] <- c(k, length(ratios), sprintf("%.2f", median(ratios)),
                           sprintf("%.2f", max(abs(ratios))))
  cat(" ", agreement_rows[[k]], "\n")
}
agreement_table <- table_lines(
  c("tuple size", "top-5 p-values compared", "median log10(fit / permutation)",
    "largest absolute log10 ratio"), agreement_rows)

# 4. The cost of the fit next to the search it follows.
cat("cost of the fit\n")
cost_rows <- list()
workloads <- list(c(1, 500, 5000), c(1, 200, 20000), c(2, 500, 1000), c(3, 200, 150))
fastest <- function(times, expr) {
  code <- substitute(expr)
  where <- parent.frame()
  min(vapply(seq_len(times), function(i) system.time(eval(code, where))[["elapsed"]],
             double(1)))
}
for (w in workloads) {
  d <- noise_data(w[2], w[3], seed = 1)
  search <- fastest(2, r <- rank_variables(d$x, d$y, tuple_size = w[1], seed = 1,
                                           threads = threads, p_values = "none"))
  # The work that p_values = "fit" adds to the search.
  fit <- fastest(3, zelvora:::p_values_by_fit(r$gain, list(all = seq_along(r$gain)),
                                              nominal_df = 2^(w[1] - 1)))
  cost_rows[[length(cost_rows) + 1L]] <- c(w[1], paste(w[2], "x", w[3]),
                                           sprintf("%.2f s", search), sprintf("%.3f s", fit),
                                           percent(fit / search))
  cat(" ", tail(cost_rows, 1)[[1]], "\n")
}
cost_table <- table_lines(c("tuple size", "objects x variables", "search", "fit",
                            "fit / search"), cost_rows)

summary <- c(
  "On noise (the decision independent of 100 uniform variables), share of p-values below",
  "0.05, 0.01, 0.001 and share of data sets with any adjusted p-value below 0.05:", "",
  noise_table, "",
  "Planted signal (an exclusive-or pair and two variables that matter alone, among 100",
  "noise variables, 500 objects), selected at Holm-adjusted p < 0.05:", "",
  planted_table, "",
  "The fitted law against 200 permutations of the decision (noise with two weak signals),",
  "for the five smallest p-values of every data set:", "",
  agreement_table, "",
  paste0("The cost of the fit next to the search (", threads, " threads, ",
         parallel::detectCores(), " cores; wall-clock, fastest of 2 searches and 3 fits):"),
  "",
  cost_table)
writeLines(c(lines, "<!-- calibration:start -->", summary, "<!-- calibration:end -->"), out)
cat("wrote", out, "\n")

if (file.exists(readme)) {
  text <- readLines(readme)
  start <- "<!-- calibration:start (written by bench/relevance.R) -->"
  end <- "<!-- calibration:end -->"
  a <- grep(start, text, fixed = TRUE)
  b <- grep(end, text, fixed = TRUE)
  if (length(a) == 1 && length(b) == 1 && b > a) {
    text <- c(text[seq_len(a)], summary, text[b:length(text)])
    writeLines(text, readme)
    cat(readme, ": calibration tables updated\n", sep = "")
  }
}
