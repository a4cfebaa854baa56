# Calibration, power and cost of the p-values, and the selection on real data.
# Null calibration per variable type on mixed data (binary, genotype-like
# 0/1/2, Poisson counts, unordered factors, continuous, beside constant and
# monomorphic columns), with 95% binomial (Clopper-Pearson) intervals; the
# family-wise rate of Holm's and the max-statistic adjustment; power on
# marginal effects against a Wilcoxon test and against the pooled
# permutation method; interactions; the cost next to the search; and
# cross-validated accuracy on a selection made inside the folds. Writes a
# Markdown report and splices a summary into README's section on relevance.
#
# Usage: Rscript bench/relevance.R [--out bench/RELEVANCE.md] [--readme README.md]
#        [--threads 3] [--workers 4] [--quick] [--parts calibration,fwer,real]
# Data sets run in `workers` forked processes (one thread each); the cost
# figures run in this process on `threads` threads.
suppressPackageStartupMessages(library(zelvora))

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(paste0("--", name), args)
  if (is.na(at)) default else args[[at + 1L]]
}
out <- option("out", "bench/RELEVANCE.md")
readme <- option("readme", "README.md")
# The cross-validated accuracies, which the vignette shows.
vignette_data <- option("vignette-data", "vignettes/selection-accuracy.csv")
threads <- as.integer(option("threads", "3"))
workers <- as.integer(option("workers", "4"))
quick <- "--quick" %in% args
# The parts to run, all by default; a run of some parts replaces only their
# sections of the reports.
all_parts <- c("calibration", "fwer", "power", "interactions", "cost", "real")
parts <- strsplit(option("parts", paste(all_parts, collapse = ",")), ",", fixed = TRUE)[[1]]
if (!all(parts %in% all_parts)) {
  stop("--parts takes some of ", paste(all_parts, collapse = ", "), call. = FALSE)
}
# A part's settings, or none where the part is not run.
chosen <- function(part, settings) if (part %in% parts) settings else list()
sets <- function(n) if (quick) max(4L, n %/% 10L) else n
started <- Sys.time()

# Data sets in forked workers, each search on one thread.
over_sets <- function(n, fun) {
  parallel::mclapply(seq_len(n), fun, mc.cores = workers, mc.preschedule = FALSE)
}

percent <- function(x) sprintf("%.1f%%", 100 * x)
# A share with its 95% Clopper-Pearson interval.
share <- function(hits, total, digits = 1) {
  ci <- stats::binom.test(hits, total)$conf.int
  sprintf("%.*f%% [%.*f, %.*f]", digits, 100 * hits / total, digits, 100 * ci[1], digits,
          100 * ci[2])
}
# Whether the interval reaches down to the nominal rate: no evidence of an
# anti-conservative share.
holds <- function(hits, total, nominal) stats::binom.test(hits, total)$conf.int[1] <= nominal

table_lines <- function(header, rows) {
  c(paste("|", paste(header, collapse = " | "), "|"),
    paste("|", paste(rep("---", length(header)), collapse = " | "), "|"),
    vapply(rows, function(r) paste("|", paste(r, collapse = " | "), "|"), character(1)))
}

# Mixed data -----------------------------------------------------------------

types <- c("continuous", "rounded", "binary", "genotype", "counts", "factor")

# One column of a type; allele frequencies, rates, shares and level counts
# vary from column to column.
make_column <- function(type, objects) {
  switch(type,
         continuous = stats::rnorm(objects),
         rounded = round(stats::rnorm(objects), 2),
         binary = stats::rbinom(objects, 1, stats::runif(1, 0.05, 0.5)),
         genotype = stats::rbinom(objects, 2, stats::runif(1, 0.02, 0.5)),
         counts = stats::rpois(objects, stats::runif(1, 0.3, 8)),
         factor = factor(sample.int(sample(3:20, 1), objects, replace = TRUE)),
         constant = rep(1, objects),
         monomorphic = rep(0L, objects))
}

# `per_type` columns of each type, plus a constant and a monomorphic column
# unless `constants` is FALSE; a decision of `classes` classes, the first of
# them a `minority` share of the objects and the others equal shares of the
# rest.
mixed_data <- function(objects, per_type, minority, which_types = types, classes = 2L,
                       constants = TRUE) {
  columns <- list()
  for (type in c(which_types, if (constants) c("constant", "monomorphic"))) {
    count <- if (type %in% c("constant", "monomorphic")) 1L else per_type
    for (i in seq_len(count)) columns[[paste0(type, "_", i)]] <- make_column(type, objects)
  }
  x <- as.data.frame(columns)
  y <- integer(objects)
  if (classes == 2L) {
    y[sample.int(objects, max(2L, round(minority * objects)))] <- 1L
  } else {
    first <- max(2L, round(minority * objects))
    y <- sample(c(rep(0L, first), rep_len(seq_len(classes - 1L), objects - first)))
  }
  list(x = x, y = y, type = sub("_[0-9]+$", "", names(x)))
}

# The data with classes of the variables' own: missing values in a share of
# the continuous and count columns, counted as a class of their own, and
# every factor counted by its own levels; with the search's arguments for it.
with_own_classes <- function(d) {
  for (j in which(d$type %in% c("continuous", "counts"))) {
    d$x[[j]][sample.int(nrow(d$x), round(stats::runif(1, 0.02, 0.2) * nrow(d$x)))] <- NA
  }
  factors <- names(d$x)[d$type == "factor"]
  d$args <- list(thresholds = c(1, stats::setNames(rep(19, length(factors)), factors)),
                 na_action = "level")
  d
}

# A setting's decision in words: its minority share for two classes, else the
# class count and the share of the first class where it is not an equal one.
decision_words <- function(s) {
  classes <- if (is.null(s$classes)) 2L else s$classes
  if (classes == 2L) return(paste0(percent(s$minority), " minority"))
  paste0(classes, " classes", if (abs(s$minority - 1 / classes) > 1e-9)
    paste0(", one of ", percent(s$minority)))
}

# 1. Null calibration per type ----------------------------------------------

cat("null calibration per variable type\n")
settings <- list(
  list(objects = 30, per_type = 2, minority = 0.5, k = 1, sets = 300),
  list(objects = 100, per_type = 4, minority = 0.5, k = 1, sets = 300),
  list(objects = 300, per_type = 4, minority = 0.05, k = 1, sets = 200),
  list(objects = 1000, per_type = 3, minority = 0.01, k = 1, sets = 150),
  list(objects = 100, per_type = 330, minority = 0.5, k = 1, sets = 10),
  list(objects = 100, per_type = 3, minority = 0.5, k = 2, sets = 200),
  list(objects = 300, per_type = 2, minority = 0.05, k = 2, sets = 150),
  list(objects = 200, per_type = 2, minority = 0.5, k = 3, sets = 60),
  # Decisions of more than two classes, balanced and with one small class.
  list(objects = 150, per_type = 4, minority = 1 / 3, classes = 3, k = 1, sets = 200),
  list(objects = 200, per_type = 3, minority = 1 / 5, classes = 5, k = 1, sets = 150),
  list(objects = 400, per_type = 3, minority = 1 / 8, classes = 8, k = 1, sets = 150),
  list(objects = 300, per_type = 4, minority = 0.05, classes = 3, k = 1, sets = 200),
  list(objects = 200, per_type = 2, minority = 1 / 4, classes = 4, k = 2, sets = 100),
  # Each variable's own class count: factors by their levels, missing values
  # as a class.
  list(objects = 200, per_type = 4, minority = 0.5, own = TRUE, k = 1, sets = 200),
  list(objects = 300, per_type = 4, minority = 1 / 3, classes = 3, own = TRUE, k = 1,
       sets = 150),
  list(objects = 200, per_type = 2, minority = 0.5, own = TRUE, k = 2, sets = 100),
  # Few variables: each type alone in its group, null gains from its own shuffles.
  list(objects = 100, per_type = 1, minority = 0.5, k = 1, sets = 500,
       types = "continuous", constants = FALSE),
  list(objects = 50, per_type = 1, minority = 0.5, k = 1, sets = 500,
       types = c("continuous", "genotype", "factor"), constants = FALSE),
  list(objects = 200, per_type = 1, minority = 0.05, k = 1, sets = 400,
       types = c("rounded", "binary", "counts"), constants = FALSE),
  list(objects = 50, per_type = 1, minority = 0.5, k = 2, sets = 400,
       types = c("continuous", "binary", "counts"), constants = FALSE),
  list(objects = 100, per_type = 1, minority = 0.5, k = 3, sets = 300,
       types = c("continuous", "genotype", "factor"), constants = FALSE))
# A setting's data, and its label.
setting_data <- function(s) {
  d <- mixed_data(s$objects, s$per_type, s$minority, if (is.null(s$types)) types else s$types,
                  classes = if (is.null(s$classes)) 2L else s$classes,
                  constants = !identical(s$constants, FALSE))
  if (isTRUE(s$own)) with_own_classes(d) else d
}
setting_label <- function(s) {
  variables <- s$per_type * length(if (is.null(s$types)) types else s$types) +
    if (identical(s$constants, FALSE)) 0 else 2
  paste0("N = ", s$objects, ", ", decision_words(s), ", V = ", variables, ", k = ", s$k,
         if (isTRUE(s$own)) ", own class counts and NA classes")
}
# The null p-values of `n_sets` data sets of setting `s` by each method, with
# every variable's type; `fresh` draws other data sets than the first run.
null_p_values <- function(s, n_sets, methods, fresh = FALSE) {
  runs <- over_sets(n_sets, function(i) {
    set.seed(100000 * s$k + 1000 * s$per_type + i + s$objects + 7919 * length(s$types) +
               if (fresh) 5000000 else 0)
    d <- setting_data(s)
    ranked <- function(method) {
      r <- do.call(rank_variables, c(list(d$x, d$y, tuple_size = s$k, seed = i, threads = 1,
                                          p_values = method), d$args))
      r$p_value[order(r$index)]
    }
    c(list(type = d$type),
      lapply(stats::setNames(nm = methods), function(m) suppressWarnings(ranked(m))))
  })
  type <- unlist(lapply(runs, `[[`, "type"))
  lapply(stats::setNames(nm = methods), function(m) {
    p <- unlist(lapply(runs, `[[`, m))
    list(p = p[!is.na(p)], type = type[!is.na(p)])
  })
}
# A row per variable type: the shares below 0.05 and 0.01, and whether both
# intervals reach the nominal rate.
type_rows <- function(label, null, which_types = c(types, "constant", "monomorphic")) {
  rows <- list()
  for (t in which_types) {
    values <- null$p[null$type == t]
    if (length(values) == 0L) next
    h05 <- sum(values < 0.05)
    h01 <- sum(values < 0.01)
    rows[[length(rows) + 1L]] <- c(
      label, t, length(values), share(h05, length(values)), share(h01, length(values)),
      if (holds(h05, length(values), 0.05) && holds(h01, length(values), 0.01)) "yes"
      else "**no**")
  }
  rows
}
calibration_rows <- list()
comparison_rows <- list()
# The cells outside their interval, each checked again on three times as
# many new data sets.
recheck_rows <- list()
checks <- 0L
for (s in chosen("calibration", settings)) {
  n_sets <- sets(s$sets)
  methods <- c("grouped", if (s$per_type <= 4) "permutation", "fit")
  null <- null_p_values(s, n_sets, methods)
  label <- paste0(setting_label(s), ", ", n_sets, " sets")
  rows <- type_rows(label, null$grouped)
  calibration_rows <- c(calibration_rows, rows)
  checks <- checks + 2L * length(rows)
  for (method in setdiff(methods, "grouped")) {
    comparison_rows <- c(comparison_rows, lapply(type_rows(label, null[[method]], types),
                                                 function(r) c(r[1], method, r[-1])))
  }
  missed <- vapply(rows, `[`, "", 2L)[vapply(rows, `[`, "", 6L) != "yes"]
  if (length(missed) > 0L) {
    again <- null_p_values(s, 3L * n_sets, "grouped", fresh = TRUE)$grouped
    recheck_rows <- c(recheck_rows, type_rows(paste0(setting_label(s), ", ", 3L * n_sets,
                                                     " new sets"), again, missed))
  }
  cat(" ", label, "done\n")
}
all_ok <- all(vapply(recheck_rows, `[`, "", 6L) == "yes")
calibration_header <- c("setting", "type", "null p-values", "p < 0.05 [95% interval]",
                        "p < 0.01 [95% interval]", "within")
calibration_table <- table_lines(calibration_header, calibration_rows)
recheck_table <- table_lines(calibration_header, recheck_rows)
comparison_table <- table_lines(
  c("setting", "method", "type", "null p-values", "p < 0.05 [95% interval]",
    "p < 0.01 [95% interval]", "within"), comparison_rows)
misses <- length(recheck_rows)

# 2. Family-wise error on mixed noise ----------------------------------------

cat("family-wise error\n")
fwer_rows <- list()
fwer_settings <- list(
  list(objects = 100, per_type = 4, minority = 0.5, k = 1, sets = 300),
  list(objects = 300, per_type = 4, minority = 0.05, k = 1, sets = 200),
  list(objects = 1000, per_type = 3, minority = 0.01, k = 1, sets = 150),
  list(objects = 50, per_type = 1, minority = 0.5, k = 1, sets = 300,
       types = c("continuous", "genotype", "factor"), constants = FALSE),
  # In pairs, with enough data sets to see the smallest p-values of single
  # variables, and two settings nearby.
  list(objects = 100, per_type = 3, minority = 0.5, k = 2, sets = 3000),
  list(objects = 200, per_type = 3, minority = 0.5, k = 2, sets = 3000),
  list(objects = 100, per_type = 2, minority = 0.5, k = 2, sets = 2000),
  list(objects = 200, per_type = 2, minority = 0.5, k = 3, sets = 100),
  list(objects = 150, per_type = 4, minority = 1 / 3, classes = 3, k = 1, sets = 200),
  list(objects = 300, per_type = 4, minority = 0.05, classes = 3, k = 1, sets = 200))
# The levels at which the smallest p-values of single variables are checked:
# Holm's first step among 20 variables, and a tenth of it.
tail_levels <- c(0.0025, 0.00025)
tail_rows <- list()
for (at in seq_along(chosen("fwer", fwer_settings))) {
  s <- fwer_settings[[at]]
  n_sets <- sets(s$sets)
  runs <- over_sets(n_sets, function(i) {
    set.seed(200000 + 10000 * at + i)
    d <- setting_data(s)
    r <- rank_variables(d$x, d$y, tuple_size = s$k, seed = i, threads = 1,
                        p_adjust = "westfall_young")
    kind <- ifelse(d$type %in% c("continuous", "rounded"), "continuous or rounded",
                   ifelse(d$type %in% c("constant", "monomorphic"), NA, "discrete"))
    list(found = c(westfall_young = any(r$adjusted_p < 0.05),
                   holm = any(p.adjust(r$p_value, "holm") < 0.05),
                   bh = any(p.adjust(r$p_value, "BH") < 0.05)),
         p = r$p_value[order(r$index)], kind = kind)
  })
  found <- do.call(rbind, lapply(runs, `[[`, "found"))
  fwer_rows[[length(fwer_rows) + 1L]] <- c(
    setting_label(s), n_sets, share(sum(found[, "westfall_young"]), n_sets),
    if (holds(sum(found[, "westfall_young"]), n_sets, 0.05)) "yes" else "**no**",
    share(sum(found[, "holm"]), n_sets), share(sum(found[, "bh"]), n_sets))
  cat(" ", tail(fwer_rows, 1)[[1]], "\n")
  if (s$sets < 1000) next
  p <- unlist(lapply(runs, `[[`, "p"))
  kind <- unlist(lapply(runs, `[[`, "kind"))
  for (k in c("continuous or rounded", "discrete")) {
    values <- p[kind %in% k & !is.na(p)]
    hits <- vapply(tail_levels, function(a) sum(values < a), numeric(1))
    tail_rows[[length(tail_rows) + 1L]] <- c(
      setting_label(s), k, length(values),
      vapply(seq_along(tail_levels), function(l) share(hits[l], length(values), 3), ""),
      if (all(mapply(holds, hits, length(values), tail_levels))) "yes" else "**no**")
  }
}
fwer_table <- table_lines(
  c("setting (no variable relevant)", "data sets", "any max-statistic discovery",
    "max-statistic within 5%", "any Holm discovery", "any BH discovery"), fwer_rows)
tail_table <- table_lines(
  c("setting (no variable relevant)", "variables", "null p-values",
    paste0("p < ", vapply(tail_levels, format, "", scientific = FALSE), " [95% interval]"), "within"),
  tail_rows)

# 3. Power on marginal effects, one at a time --------------------------------

cat("power at tuple size 1\n")
power_rows <- list()
power_settings <- list(list(relevant = 20, variables = 100, shift = 0.35),
                       list(relevant = 20, variables = 40, shift = 0.5),
                       list(relevant = 30, variables = 30, shift = 0.5),
                       list(relevant = 3, variables = 1000, shift = 0.8))
for (s in chosen("power", power_settings)) {
  n_sets <- sets(50L)
  runs <- over_sets(n_sets, function(i) {
    set.seed(300000 + 10 * s$variables + i)
    objects <- 200
    y <- rbinom(objects, 1, 0.5)
    x <- matrix(rnorm(objects * s$variables), objects, s$variables)
    x[, seq_len(s$relevant)] <- x[, seq_len(s$relevant)] + s$shift * y
    relevant <- seq_len(s$variables) <= s$relevant
    selected <- function(p) {
      list(holm = p.adjust(p, "holm") < 0.05, bh = p.adjust(p, "BH") < 0.05)
    }
    grouped <- rank_variables(x, y, seed = i, threads = 1)
    grouped <- grouped[order(grouped$index), ]
    wy <- rank_variables(x, y, seed = i, threads = 1, p_adjust = "westfall_young")
    wy <- wy[order(wy$index), ]
    permutation <- rank_variables(x, y, seed = i, threads = 1, p_values = "permutation")
    permutation <- permutation[order(permutation$index), ]
    # The same statistic with 20 times the null gains: how much power the
    # p-values lose to their few shuffles.
    exact <- rank_variables(x, y, seed = i, threads = 1, permutations = 20000)
    exact <- exact[order(exact$index), ]
    # The ranking's own gain tested in place of the averaged one.
    gain <- rank_variables(x, y, seed = i, threads = 1, p_statistic = "gain")
    gain <- gain[order(gain$index), ]
    wilcoxon <- apply(x, 2, function(v) stats::wilcox.test(v[y == 1], v[y == 0])$p.value)
    picks <- c(setNames(selected(grouped$p_value), c("grouped holm", "grouped BH")),
               list("grouped max-statistic" = wy$adjusted_p < 0.05),
               list("grouped 20000 holm" = p.adjust(exact$p_value, "holm") < 0.05),
               setNames(selected(gain$p_value), c("gain holm", "gain BH")),
               setNames(selected(permutation$p_value), c("permutation holm", "permutation BH")),
               setNames(selected(wilcoxon), c("Wilcoxon holm", "Wilcoxon BH")))
    rbind(power = vapply(picks, function(p) mean(p[relevant]), numeric(1)),
          false = vapply(picks, function(p) sum(p[!relevant]), numeric(1)))
  })
  power <- Reduce(`+`, runs) / length(runs)
  power_rows[[length(power_rows) + 1L]] <- c(
    paste0(s$relevant, " of ", s$variables, " shifted by ", s$shift, " sd, N = 200"), n_sets,
    vapply(colnames(power), function(m) sprintf("%s (%.2f)", percent(power["power", m]),
                                                power["false", m]), character(1)))
  cat(" ", tail(power_rows, 1)[[1]], "\n")
}
power_table <- table_lines(
  c("setting", "data sets", "default p-values + Holm", "default p-values + BH (the default)",
    "default p-values + max-statistic", "default p-values, 20000 null gains, + Holm", "the gain tested + Holm", "the gain tested + BH",
    "pooled permutation + Holm", "pooled permutation + BH", "Wilcoxon + Holm",
    "Wilcoxon + BH"), power_rows)

# 4. Interactions ------------------------------------------------------------

cat("interactions\n")
interaction_rows <- list()
interaction_settings <- list(list(k = 2, ways = 2, objects = 500, noise = 100, sets = 50),
                             list(k = 3, ways = 3, objects = 1000, noise = 30, sets = 20))
for (s in chosen("interactions", interaction_settings)) {
  n_sets <- sets(s$sets)
  found <- over_sets(n_sets, function(i) {
    set.seed(400000 + 100 * s$k + i)
    x <- matrix(runif(s$objects * (s$ways + s$noise)), s$objects)
    y <- rowSums(x[, seq_len(s$ways)] > 0.5) %% 2
    flipped <- sample.int(s$objects, round(0.05 * s$objects))
    y[flipped] <- 1 - y[flipped]
    sel <- relevant_variables(x, y, tuple_size = s$k, seed = i, threads = 1)
    c(all = all(seq_len(s$ways) %in% sel$index), noise = sum(sel$index > s$ways))
  })
  found <- do.call(rbind, found)
  interaction_rows[[length(interaction_rows) + 1L]] <- c(
    paste0(if (s$ways == 2) "exclusive-or pair" else "3-way parity", ", ", s$noise,
           " noise variables, N = ", s$objects), s$k, n_sets,
    share(sum(found[, "all"]), n_sets), percent(sum(found[, "noise"]) / (n_sets * s$noise)))
  cat(" ", tail(interaction_rows, 1)[[1]], "\n")
}
interaction_table <- table_lines(
  c("planted interaction", "tuple size", "data sets", "all members selected (default, BH)",
    "noise variables selected"), interaction_rows)

# 5. Cost next to the search -------------------------------------------------

cat("cost\n")
# Seconds per call of each function of `calls`, timed in turns: `rounds`
# rounds, in each a batch of every call in turn, each batch at least
# `batch_seconds` long (many calls of a millisecond, one of a second), so
# that the calls compared see the same load. Returns the batches' means per
# call, one row per round.
timed_in_turns <- function(calls, rounds = 7L, batch_seconds = 0.25) {
  elapsed <- function(f, n) {
    start <- proc.time()[["elapsed"]]
    for (i in seq_len(n)) f()
    (proc.time()[["elapsed"]] - start) / n
  }
  # A warm-up call of each sizes its batch.
  once <- vapply(calls, elapsed, double(1), n = 1L)
  sizes <- pmax(1L, ceiling(batch_seconds / pmax(once, 1e-4)))
  times <- matrix(NA_real_, rounds, length(calls), dimnames = list(NULL, names(calls)))
  for (r in seq_len(rounds)) {
    for (i in seq_along(calls)) times[r, i] <- elapsed(calls[[i]], sizes[i])
  }
  times
}
# A time per call with three significant digits.
seconds <- function(t) if (t < 1) sprintf("%.3g ms", 1000 * t) else sprintf("%.3g s", t)
cost_rows <- list()
# The most that the default p-values may cost, in searches, and the goal.
limits <- c("5 (2)", "10 (5)", "2")
workloads <- list(list(k = 1, objects = 1000, variables = 1000, kind = "continuous"),
                  list(k = 1, objects = 1000, variables = 10000, kind = "continuous"),
                  list(k = 1, objects = 1000, variables = 10000, kind = "continuous", D = 32),
                  list(k = 2, objects = 1000, variables = 1000, kind = "continuous"),
                  list(k = 3, objects = 1000, variables = 150, kind = "continuous"),
                  list(k = 1, objects = 1000, variables = 1000, kind = "genotype"),
                  list(k = 1, objects = 1000, variables = 1000, kind = "genotype", D = 32),
                  list(k = 2, objects = 1000, variables = 1000, kind = "genotype"))
cost_rounds <- if (quick) 3L else 7L
max_statistic_rounds <- if (quick) 2L else 3L
for (w in chosen("cost", workloads)) {
  set.seed(1)
  x <- if (w$kind == "continuous") matrix(runif(w$objects * w$variables), w$objects)
       else matrix(rbinom(w$objects * w$variables, 2,
                          rep(runif(w$variables, 0.05, 0.5), each = w$objects)), w$objects)
  y <- rbinom(w$objects, 1, 0.5)
  D <- if (is.null(w$D)) 2L else w$D
  ranked <- function(p_values, adjust = "BH") {
    force(p_values)
    function() rank_variables(x, y, tuple_size = w$k, seed = 1, threads = threads,
                              discretizations = D, p_values = p_values, p_adjust = adjust)
  }
  # The defaults (BH), and the max-statistic adjustment, which runs the most
  # shuffled searches, each in turns with the search.
  times <- timed_in_turns(list(search = ranked("none"), default = ranked("grouped")),
                          cost_rounds)
  grouped <- timed_in_turns(list(search = ranked("none"),
                                 max_statistic = ranked("grouped", "westfall_young")),
                            max_statistic_rounds)
  default_details <- attr(ranked("grouped")(), "p_values")
  details <- attr(ranked("grouped", "westfall_young")(), "p_values")
  # The round of the median ratio, whose times are shown beside it.
  middle <- function(t) {
    ratios <- t[, 2L] / t[, 1L]
    t[order(ratios)[(length(ratios) + 1L) %/% 2L], ]
  }
  default <- middle(times)
  most <- middle(grouped)
  cost_rows[[length(cost_rows) + 1L]] <- c(
    w$k, paste(w$objects, "x", w$variables, w$kind, "D =", D), seconds(default[["search"]]),
    seconds(default[["default"]]), sprintf("%.2f", default[["default"]] / default[["search"]]),
    limits[w$k],
    paste0(default_details$full_searches, " full, ", default_details$rounds, " focus"),
    seconds(most[["max_statistic"]]),
    sprintf("%.1f", most[["max_statistic"]] / most[["search"]]),
    paste0(details$full_searches, " full, ", details$rounds, " focus"))
  cat(" ", tail(cost_rows, 1)[[1]], "\n")
}
cost_table <- table_lines(c("tuple size", "objects x variables", "search",
                            "search + default p-values (BH)", "ratio", "limit (goal)",
                            "shuffled searches",
                            "search + p-values, max-statistic", "ratio", "shuffled searches"),
                          cost_rows)

# 6. Real data: selections and cross-validated accuracy ----------------------

cat("real data\n")
real_rows <- list()
cv_rows <- list()
have <- function(p) requireNamespace(p, quietly = TRUE)
real <- list()
if (have("mlbench")) {
  data("Sonar", package = "mlbench", envir = environment())
  data("Ionosphere", package = "mlbench", envir = environment())
  real$Sonar <- Sonar
  real$Ionosphere <- Ionosphere
}
if (have("kernlab")) {
  data("spam", package = "kernlab", envir = environment())
  names(spam)[names(spam) == "type"] <- "Class"
  real$spam <- spam
}
# With no variable kept, the model guesses the larger class of the training fold.
accuracy <- function(train, test, columns) {
  if (length(columns) == 0L) return(mean(test$Class == names(which.max(table(train$Class)))))
  model <- ranger::ranger(Class ~ ., data = train[c("Class", columns)], num.trees = 300,
                          num.threads = 1, seed = 1)
  mean(stats::predict(model, test)$predictions == test$Class)
}
# The selections made inside the training folds: the default (BH) and
# Holm's adjustment of the same p-values, one at a time and in pairs, and
# the default with the ranking's gain tested.
selections <- data.frame(
  key = c("default_one", "default_two", "holm_one", "holm_two", "gain_one"),
  label = c("default (BH), one at a time", "default (BH), in pairs", "Holm, one at a time",
            "Holm, in pairs", "default, one at a time, the gain tested"),
  tuple_size = c(1L, 2L, 1L, 2L, 1L), p_adjust = c("BH", "BH", "holm", "holm", "BH"),
  p_statistic = c("averaged", "averaged", "averaged", "averaged", "gain"),
  stringsAsFactors = FALSE)
# The variables kept at 0.05 by the default and by Holm's adjustment.
kept_by <- function(data, ...) {
  r <- rank_variables(Class ~ ., data = data, ...)
  list(BH = r$variable[r$adjusted_p < 0.05],
       holm = r$variable[p.adjust(r$p_value, "holm") < 0.05])
}
shuffles <- 10L
accuracy_records <- list()
for (name in names(if ("real" %in% parts) real else list())) {
  d <- real[[name]]
  for (k in 1:2) {
    kept <- kept_by(d, tuple_size = k, seed = 1, threads = threads)
    noise <- over_sets(shuffles, function(i) {
      shuffled <- d
      set.seed(1000 * k + i)
      shuffled$Class <- sample(d$Class)
      lengths(kept_by(shuffled, tuple_size = k, seed = i, threads = 1))
    })
    noise <- do.call(rbind, noise)
    in_words <- function(counts) {
      sprintf("%d (%d of %d kept any)", max(counts), sum(counts > 0), length(counts))
    }
    real_rows[[length(real_rows) + 1L]] <- c(
      name, paste(nrow(d), "x", ncol(d) - 1), k, length(kept$BH), length(kept$holm),
      in_words(noise[, "BH"]), in_words(noise[, "holm"]))
    cat(" ", tail(real_rows, 1)[[1]], "\n")
  }
  if (!have("ranger")) next
  set.seed(1)
  folds <- sample(rep(1:5, length.out = nrow(d)))
  result <- over_sets(10L, function(f) {
    fold <- (f - 1L) %% 5L + 1L
    if (f > 5L) {  # a second split of the objects
      set.seed(2)
      fold_of <- sample(rep(1:5, length.out = nrow(d)))
    } else fold_of <- folds
    train <- d[fold_of != fold, ]
    test <- d[fold_of == fold, ]
    one <- kept_by(train, seed = f, threads = 1)
    two <- kept_by(train, tuple_size = 2, seed = f, threads = 1)
    gain <- kept_by(train, seed = f, threads = 1, p_statistic = "gain")
    columns <- list(all = setdiff(names(d), "Class"), default_one = one$BH,
                    default_two = two$BH, holm_one = one$holm, holm_two = two$holm,
                    gain_one = gain$BH)
    rbind(accuracy = vapply(columns, function(cols) accuracy(train, test, cols), numeric(1)),
          kept = lengths(columns))
  })
  result <- Reduce(`+`, result) / length(result)
  accuracy_records[[name]] <- data.frame(
    data = name, objects = nrow(d), variables = ncol(d) - 1L,
    selection = c("all variables", selections$label),
    tuple_size = c(NA, selections$tuple_size), p_adjust = c(NA, selections$p_adjust),
    p_statistic = c(NA, selections$p_statistic),
    accuracy = round(result["accuracy", c("all", selections$key)], 4),
    kept = round(result["kept", c("all", selections$key)], 1),
    difference = round(result["accuracy", c("all", selections$key)] - result["accuracy", "all"],
                       4),
    row.names = NULL, stringsAsFactors = FALSE)
  with_kept <- function(key) {
    sprintf("%.3f (%.1f), %+.3f", result["accuracy", key], result["kept", key],
            result["accuracy", key] - result["accuracy", "all"])
  }
  cv_rows[[length(cv_rows) + 1L]] <- c(name, sprintf("%.3f", result["accuracy", "all"]),
                                       vapply(selections$key, with_kept, character(1)))
  cat(" ", tail(cv_rows, 1)[[1]], "\n")
}
real_table <- table_lines(c("data", "objects x variables", "tuple size", "kept (default, BH)",
                            "kept (Holm)",
                            paste0("decision shuffled ", shuffles,
                                   " times: most kept (default, BH)"),
                            "most kept (Holm)"), real_rows)
cv_table <- table_lines(c("data", "all variables", paste0(selections$label[1],
                                                           " (kept), difference"),
                          selections$label[-1]), cv_rows)
if (length(accuracy_records) > 0L) {
  utils::write.csv(do.call(rbind, accuracy_records), vignette_data, row.names = FALSE)
  cat("wrote", vignette_data, "\n")
}

# Report ---------------------------------------------------------------------

minutes <- as.numeric(difftime(Sys.time(), started, units = "mins"))
# Each part's section of the reports, headed by a marker with its date, so
# that a run of some parts replaces only theirs.
marker <- function(part) {
  paste0("<!-- part: ", part, ", ", format(Sys.time(), "%Y-%m-%d"),
         if (quick) ", quick run", " -->")
}
sections <- list(
  calibration = c(
    paste0("Null calibration of the default p-values, per variable type, on mixed data ",
           "(the decision independent of every column; each data set holds columns of every ",
           "type with allele frequencies, rates, shares and level counts drawn per column, ",
           "plus a constant and a monomorphic column). Shares of p-values below 0.05 and ",
           "0.01 with 95% Clopper-Pearson intervals; \"within\" means both intervals reach ",
           "the nominal rate (no evidence of too many small p-values):"), "",
    calibration_table, "",
    paste0("The table makes ", checks, " interval checks (", length(calibration_rows),
           " cells, two levels each); each is a one-sided test at 2.5%, so with every ",
           "share exactly nominal about ", sprintf("%.0f", 0.025 * checks), " would miss by ",
           "chance alone, fewer as many shares lie below nominal. ", misses, " cell",
           if (misses != 1L) "s", " missed",
           if (misses > 0L) paste0("; each was run again on three times as many new data ",
                                   "sets, where a fault would show again:") else "."),
    if (misses > 0L) c("", recheck_table)),
  fwer = c(
    paste0("Family-wise error on the same kind of mixed noise: share of data sets with any ",
           "adjusted p-value below 0.05:"), "",
    fwer_table, "",
    paste0("The smallest p-values of single variables, from the tail fitted to the null ",
           "gains of their group where a gain passes every one of them, on the settings ",
           "above with many data sets:"), "",
    tail_table),
  power = c(
    paste0("Power one at a time (share of the shifted variables selected at 0.05; in ",
           "brackets the noise variables selected per data set), against a Wilcoxon test and ",
           "the pooled permutation method (`p_values = \"permutation\"`, 100 searches). The ",
           "default p-values test the gain averaged over cuts anywhere in the range; with 20 ",
           "times the null gains (`permutations = 20000`) they show how much power their few ",
           "shuffles cost, and `p_statistic = \"gain\"` tests the ranking's gain itself:"), "",
    power_table),
  interactions = c("Planted interactions, selected with the defaults:", "",
                   interaction_table),
  cost = c(
    paste0("Cost of the grouped p-values next to the search, with the defaults (BH) and ",
           "with the max-statistic adjustment (", threads, " threads, ",
           parallel::detectCores(), " cores",
           if (nzchar(Sys.getenv("OMP_WAIT_POLICY"))) {
             paste0(", OMP_WAIT_POLICY=", Sys.getenv("OMP_WAIT_POLICY"))
           }, "; wall-clock per call, timed in turns with the ",
           "search in the same process: ", cost_rounds, " rounds (", max_statistic_rounds,
           " with the max-statistic ",
           "adjustment), each a batch of calls of at least a quarter of a second; shown: the ",
           "round of the median ratio):"), "",
    cost_table),
  real = c(
    paste0("Real data with the defaults: variables kept by the default (BH) and by Holm's ",
           "adjustment, and the most kept once the decision is shuffled (", shuffles,
           " shuffles):"), "",
    real_table, "",
    paste0("Cross-validated accuracy of a random forest (ranger, 300 trees) on all ",
           "variables and on the selection at 0.05 made inside each training fold: with the ",
           "default (BH) and with Holm's adjustment, one at a time and in pairs, and with ",
           "the ranking's gain tested (`p_statistic = \"gain\"`); 5 folds, twice; in ",
           "brackets the mean number of variables kept, then the difference to all ",
           "variables:"), "",
    cv_table),
  comparison = c(
    paste0("Per-type shares of the other methods on the same data sets (`\"permutation\"` ",
           "pools the shuffled gains of all variables, `\"fit\"` fits one law to all ",
           "observed gains):"), "",
    comparison_table))
sections <- lapply(stats::setNames(nm = names(sections)), function(part) {
  c(marker(part), sections[[part]], "")
})
ran <- c(parts, if ("calibration" %in% parts) "comparison")
section_order <- names(sections)

# A block's sections by part, each from its marker to the next.
read_sections <- function(lines) {
  at <- grep("^<!-- part: ", lines)
  ends <- c(at[-1] - 1L, length(lines))
  stats::setNames(lapply(seq_along(at), function(i) lines[at[i]:ends[i]]),
                  sub("^<!-- part: ([a-z]+).*$", "\\1", lines[at]))
}
# The lines of `text` between the markers `start` and `end` replaced by the
# sections of `wanted`: those run now, the others as they were. NULL if the
# markers are not there once each.
with_sections <- function(text, start, end, wanted) {
  a <- grep(start, text, fixed = TRUE)
  b <- grep(end, text, fixed = TRUE)
  if (length(a) != 1L || length(b) != 1L || b < a) return(NULL)
  blocks <- read_sections(text[seq_len(b - 1L)[-seq_len(a)]])
  blocks[intersect(ran, wanted)] <- sections[intersect(ran, wanted)]
  c(text[seq_len(a)], unlist(blocks[intersect(section_order, names(blocks))],
                             use.names = FALSE), text[b:length(text)])
}

block_start <- "<!-- calibration:start -->"
block_end <- "<!-- calibration:end -->"
header <- c("# Calibration, power and cost of the p-values", "",
            paste0("Made by `Rscript bench/relevance.R`; last run on ",
                   format(Sys.time(), "%Y-%m-%d"), " (", paste(parts, collapse = ", "),
                   ") in ", sprintf("%.0f", minutes), " minutes: data sets on ", workers,
                   " worker processes of one thread, cost figures on ", threads,
                   " threads, ", parallel::detectCores(), " cores",
                   if (quick) ", quick run (fewer data sets)", "; each section's date is ",
                   "in its marker."), "")
report <- if (file.exists(out)) with_sections(readLines(out), block_start, block_end,
                                              section_order)
if (is.null(report)) {
  report <- c(block_start, unlist(sections[ran], use.names = FALSE), block_end)
} else {
  report <- report[seq(grep(block_start, report, fixed = TRUE), length(report))]
}
writeLines(c(header, report), out)
cat("wrote", out, "; every type within (after the checks again):", all_ok, "\n")

if (file.exists(readme)) {
  text <- with_sections(readLines(readme),
                        "<!-- calibration:start (written by bench/relevance.R) -->",
                        block_end, setdiff(section_order, "comparison"))
  if (!is.null(text)) {
    writeLines(text, readme)
    cat(readme, ": tables of ", paste(parts, collapse = ", "), " updated\n", sep = "")
  }
}
