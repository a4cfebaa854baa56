# p-values from searches with the decision shuffled, pooled only within
# groups of variables that share their null law, with a fitted tail for the
# smallest ones; and the step-down max-statistic adjustment built on them.
#
# Why pooling within a group is sound: the cuts of a variable depend on the
# order of its values, its ties and its own seeded draws, never on the
# decision. Shuffling the decision keeps the cuts, and under the null the
# shuffled gain has the same law as the observed one. Two variables whose
# sorted values have the same runs of ties (every run of length 1 for
# continuous values without ties) are cut by the same rule at thresholds
# drawn from the same law, so their statistics have the same null law too,
# as long as they search the same kind of partners (inside or outside the
# focus). Variables of other tie patterns (binary, counts, genotypes,
# factors) do not share it: their gains are bounded and lumped differently.
# Rounded measurements with only a few short runs of ties count as
# continuous (see tie_patterns()).

# Null gains of a variable's group at least as large as its own that make it
# clearly unremarkable: it is not searched again (sequential stopping). In
# tuples, where each round searches all of a variable's tuples, three: a
# variable stopped with h such gains among n null gains has the p-value
# (1 + h) / (1 + n), valid for every h, since under the null its gain is as
# likely to rank anywhere among the shuffled ones, wherever the count stops;
# only p-values of about 0.1 and more come out coarser.
enough_exceedances <- 10L
tuple_exceedances <- 3L
stopping_exceedances <- function(tuple_size) {
  if (tuple_size == 1L) enough_exceedances else tuple_exceedances
}

# A group's upper tail is fitted to its null gains once it holds at least
# 100. It gives the p-values of gains above every null gain; once the group
# holds this many null gains (200 for continuous variables, whose gains have
# a nearly continuous law; 1000 for variables with ties, whose gains sit on a
# few bounded values that a smooth tail fitted to fewer of them passes by),
# also of those with fewer than enough_exceedances above them.
tail_sample <- 100L
full_tail_sample <- function(group) if (endsWith(group, "continuous")) 200L else 1000L

# The share of a group's null gains above the threshold of its fitted tail,
# and the most of them used.
tail_share <- 0.1
max_tail_size <- 500L

# Groups of at most this many members count their null gains of a round
# member by member, all together; larger ones sort their members' gains.
small_group <- 32L

# Groups short of null gains after the full searches are searched again up
# to this many (or the null sample asked for, if smaller).
group_null_sample <- tail_sample

# Restricted searches at least this share of a full search run in the
# search's shards, as the full ones do; smaller ones cost less than starting
# the shards would.
sharded_round_share <- 0.1

# The most gains of the rounds of searches restricted to the short groups
# that are searched together ahead of need, where shuffles_together(): as
# every call cuts all variables and builds their masks anew, the rounds left
# are searched in one call where they fit.
ahead_gain_entries <- 2^22

# Tuples: the fewest rounds restricted to the short groups searched in one
# call, ahead of need.
min_rounds_ahead <- 4L
# Pairs: more, as the bit-sliced engine counts pairs of binary and 0/1/2
# variables against all the decisions of a call in one pass over the pairs,
# which each further decision adds little to.
pair_rounds_ahead <- 6L

# Full searches with shuffled decisions behind the max-statistic adjustment.
max_statistic_searches <- 100L

# The work that the shuffled searches may take, in counted cells and sorted
# values, beyond which fewer shuffled searches run (coarser p-values): a few
# seconds, and for the searches restricted to small groups as much counting
# as 100 full searches. Only huge data with few variables reach it.
shuffle_budget <- 1e9

# The work of a search: every variable's values sorted and cut, and every
# searched variable counted once per discretization and partner tuple.
search_work <- function(objects, variables, searched, discretizations, tuple_size) {
  variables * objects * log2(objects + 1) +
    searched * objects * discretizations * choose(variables - 1, tuple_size - 1)
}

# The default null sample of every group: null gains of its variables over
# all shuffled decisions. Triples keep to fewer, as each search costs more.
default_null_sample <- function(tuple_size) c(1000L, 500L, 200L)[min(tuple_size, 3L)]

# Each column's tie pattern: "continuous" where no value repeats, or where
# every run of equal values is short (at most 1% of the objects, and at
# most 3), so that a cut moves by at most that many ranks, and the sizes of
# its classes by at most 1%; otherwise the lengths of the runs of equal
# values in sorted order (and whether the values are unordered codes, which
# are cut otherwise).
tie_patterns <- function(data, threads = 0L) {
  # Per column NULL where no value repeats, else the lengths of the runs of
  # equal values in sorted order.
  runs <- if (is.matrix(data) && is.double(data)) {
    .Call(zelvora_tie_runs, data, as.integer(threads))
  } else {
    lapply(seq_len(ncol(data)), function(j) {
      values <- data[, j]
      if (anyDuplicated(values)) rle(sort(values))$lengths
    })
  }
  patterns_of_runs(runs, data)
}

# The tie patterns of the columns of `data` from their runs of ties (NULL
# where no value repeats), as tie_patterns() finds them.
patterns_of_runs <- function(runs, data) {
  unordered <- attr(data, "unordered_levels")
  coded <- if (is.null(unordered)) logical(ncol(data)) else unordered > 0L
  short_run <- max(1, min(3, floor(0.01 * nrow(data))))
  patterns <- rep("continuous", ncol(data))
  counts <- lengths(runs)
  longest <- vapply(runs[counts > 0L], max, integer(1))
  tied <- counts > 0L
  tied[tied] <- longest > short_run
  # Unordered codes with any repeat, whatever its length.
  tied[coded] <- !vapply(runs[coded], is.null, logical(1))
  # The runs written out, pasted together for all columns of one run count.
  for (count in unique(counts[tied])) {
    columns <- which(tied & counts == count)
    words <- if (count == 0L) rep("", length(columns)) else {
      table <- matrix(unlist(runs[columns], use.names = FALSE), count)
      do.call(paste, unname(split(table, row(table))))
    }
    patterns[columns] <- paste0(ifelse(coded[columns], "unordered ", ""), "ties ", words)
  }
  patterns
}

# The prepared search run again with another decision, focus, tuple size or
# pseudo-count; the same seed, so the same cuts.
search_again <- function(prepared, decision, focus = prepared$focus,
                         tuple_size = prepared$parameters$tuple_size,
                         pseudo_count = prepared$parameters$pseudo_count, long_run = FALSE) {
  prepared$decision <- decision
  prepared$focus <- focus
  prepared$parameters$tuple_size <- tuple_size
  prepared$parameters$pseudo_count <- pseudo_count
  # Shuffled searches may run in shards (`long_run`), but a checkpoint
  # folder holds the observed search only, and their progress shows as one
  # bar of their own.
  options <- prepared$long_run
  options$checkpoint <- NULL
  options$progress <- FALSE
  if (!long_run || is.null(options$shards)) options$shards <- 1L
  prepared$long_run <- options
  run_search(prepared, output_type = 0L)
}

# Whether the searches of shuffled decisions are made together, on the
# bit-sliced engine: the cuts are found once per call. One variable at a
# time, a few decisions are counted as one of their joint classes, or many
# against masks of the cuts built once; in tuples, the masks are built once
# and each decision replaces only the decision's own. They give exactly the
# gains of search_again(). Tuples asked to run in shards keep to one search
# a decision, which the shards share.
shuffles_together <- function(prepared) {
  p <- prepared$parameters
  identical(p$engine, "bits") &&
    (p$tuple_size == 1L || is.null(prepared$long_run$shards) || prepared$long_run$shards <= 1L)
}

# Decision entries of the shuffled decisions counted together in one call,
# so that their masks and the draws stay small and the bar moves.
shuffle_chunk_entries <- 2^24

# Tuples: shuffled searches per call, at least; the bar moves about ten
# times in a longer run of them.
tuple_shuffle_chunk <- 4L

# The values of the prepared search cut and packed into masks once, for
# every later call of shuffled_searches(), where shuffles_together().
shuffle_masks <- function(prepared) {
  p <- prepared$parameters
  as_user_error(.Call(
    zelvora_shuffle_masks, prepared$data, prepared$decision,
    as.integer(engine_index(p$engine)), as.integer(p$tuple_size), as.integer(p$thresholds),
    as.integer(p$discretizations), as.double(p$seed), as.double(p$spread),
    as.double(p$pseudo_count), match(p$reduction, c("max", "mean")) - 1L,
    as.integer(prepared$threads)))
}

# Whether the shuffled searches of the prepared search, whose columns have
# tie patterns `patterns`, count against masks built once: in tuples always,
# where shuffles_together(); one at a time, a few searches cost less
# counted as one decision of their joint classes, so only where columns
# with ties will likely form groups searched again in rounds.
masks_pay <- function(prepared, patterns) {
  shuffles_together(prepared) &&
    (prepared$parameters$tuple_size > 1L || any(patterns != "continuous"))
}

# Whether the first call of the shuffled searches of the prepared search
# finds the runs of ties of its columns as it cuts them (one variable at a
# time, a double matrix), so that the values are read once for both.
runs_with_shuffles <- function(prepared) {
  shuffles_together(prepared) && prepared$parameters$tuple_size == 1L &&
    is.matrix(prepared$data) && is.double(prepared$data)
}

# Whether a few columns spread over the data (the first, the middle and the
# last) repeat no value, so that the others likely repeat none either. Only
# the cost depends on it: finding the runs of ties as the values are cut
# saves a pass over them, but columns with ties, which form small groups
# searched again, are counted faster against masks built once.
ties_unlikely <- function(data) {
  columns <- unique(c(1L, (ncol(data) + 1L) %/% 2L, ncol(data)))
  !any(vapply(columns, function(j) anyDuplicated(data[, j]) > 0L, logical(1)))
}

# Whether the observed search is counted in the first call of the shuffled
# ones (see observed_with_masks()): one variable at a time without masks
# (`patterns` NULL where the first shuffled searches find them), and in
# pairs (`pairs`) on the masks, where the bit-sliced engine counts another
# decision of a call for little more.
observed_with_shuffles <- function(prepared, patterns, pairs = FALSE) {
  options <- prepared$long_run
  k <- prepared$parameters$tuple_size
  shuffles_together(prepared) &&
    (if (k == 1L) is.null(patterns) || !masks_pay(prepared, patterns) else pairs && k == 2L) &&
    !isTRUE(options$progress) && (is.null(options$shards) || options$shards <= 1L)
}

# The gains of the prepared search, with the tie patterns of its columns and
# the masks of its values where masks_pay() and no bar is shown: the search
# is counted on those masks then, so the values are cut once for it and the
# shuffled searches.
# Where runs_with_shuffles() and ties_unlikely(), the patterns are left
# NULL: the first shuffled searches find them. Where observed_with_shuffles()
# (`pairs` as there), the gains are left NA (`gains` NULL): the first
# shuffled searches count the observed decision beside the shuffled ones, in
# the same pass over the values or the masks.
observed_with_masks <- function(prepared, pairs = FALSE) {
  if (runs_with_shuffles(prepared) && ties_unlikely(prepared$data)) {
    gains <- if (!observed_with_shuffles(prepared, NULL)) run_search(prepared, output_type = 0L)
    return(list(gains = gains, masks = NULL, patterns = NULL))
  }
  patterns <- tie_patterns(prepared$data, prepared$threads)
  if (observed_with_shuffles(prepared, patterns, pairs)) {
    masks <- if (prepared$parameters$tuple_size > 1L) shuffle_masks(prepared)
    return(list(gains = NULL, masks = masks, patterns = patterns))
  }
  if (!masks_pay(prepared, patterns) || isTRUE(prepared$long_run$progress)) {
    return(list(gains = run_search(prepared, output_type = 0L), masks = NULL,
                patterns = patterns))
  }
  masks <- shuffle_masks(prepared)
  gains <- as_user_error(.Call(zelvora_masked_shuffled_gains, masks, as.integer(prepared$focus),
                               as.integer(prepared$threads), matrix(prepared$decision)))
  list(gains = gains[, 1L], masks = masks, patterns = patterns)
}

# The gains of `count` searches against the shuffled decisions `draw()`
# gives (drawn in turn, so the same seed gives the same shuffles whichever
# way they are searched), one column each, as search_again() with `focus`
# finds them; `bar` is told of `done` plus the searches done. `masks`, from
# shuffle_masks(prepared), spares cutting the values again. With `runs`
# TRUE, where runs_with_shuffles() and without masks, the first call also
# finds the runs of ties of the columns, as tie_patterns() reads them: the
# attribute "runs".
shuffled_searches <- function(prepared, count, draw, focus = prepared$focus, long_run = FALSE,
                              bar = NULL, done = 0L, masks = NULL, runs = FALSE) {
  gains <- matrix(0, ncol(prepared$data), count)
  runs <- runs && is.null(masks) && runs_with_shuffles(prepared)
  if (!shuffles_together(prepared)) {
    for (b in seq_len(count)) {
      gains[, b] <- with_bar(bar, search_again(prepared, draw(), focus = focus,
                                               long_run = long_run))
      if (!is.null(bar)) bar(done + b)
    }
    return(gains)
  }
  p <- prepared$parameters
  objects <- length(prepared$decision)
  chunk <- max(1L, min(count, floor(shuffle_chunk_entries / objects)))
  if (p$tuple_size > 1L && !is.null(bar)) {
    chunk <- min(chunk, max(tuple_shuffle_chunk, ceiling(count / 10)))
  }
  for (from in seq(1L, count, by = chunk)) {
    columns <- from:min(count, from + chunk - 1L)
    shuffles <- matrix(vapply(columns, function(b) draw(), integer(objects)), objects)
    if (!is.null(masks)) {
      gains[, columns] <- with_bar(bar, as_user_error(.Call(
        zelvora_masked_shuffled_gains, masks, as.integer(focus), as.integer(prepared$threads),
        shuffles)))
      if (!is.null(bar)) bar(done + max(columns))
      next
    }
    found <- with_bar(bar, as_user_error(.Call(
      zelvora_shuffled_gains, prepared$data, prepared$decision, as.integer(focus),
      as.integer(engine_index(p$engine)), as.integer(p$tuple_size), as.integer(p$thresholds),
      as.integer(p$discretizations), as.double(p$seed), as.double(p$spread),
      as.double(p$pseudo_count), match(p$reduction, c("max", "mean")) - 1L,
      as.integer(prepared$threads), shuffles, runs && from == 1L)))
    if (runs && from == 1L) {
      tie_runs <- found[[2L]]
      found <- found[[1L]]
    }
    if (length(columns) == count) gains <- found else gains[, columns] <- found
    if (!is.null(bar)) bar(done + max(columns))
  }
  if (runs) attr(gains, "runs") <- tie_runs
  gains
}

# The variables that every discretization leaves with one class. One at a
# time, such a variable's gain depends on the decision's class sizes only,
# so it equals a constant column's gain in the observed search and in every
# shuffled one (`full`, one column each), which other variables never do.
# In larger tuples its gain depends on its partners; then (and without
# shuffled searches) the masks of its cuts tell, `masks` from
# shuffle_masks(prepared), or else a search one at a
# time without pseudo-count, against a decision that singles out one object,
# finds it: any split of the objects gains there, as the class holding that
# object has another share of it than the rest.
constant_after_cutting <- function(prepared, gains, full = NULL, masks = NULL) {
  if (prepared$parameters$tuple_size == 1L && !is.null(full)) {
    alone <- prepared
    alone$data <- constant_columns(prepared)
    constant_gain <- search_again(alone, prepared$decision, focus = integer(0))
    same <- function(g) !is.na(g) & abs(g - constant_gain) <= 1e-9 * (1 + constant_gain)
    return(same(gains) & rowSums(!same(full)) == 0L)
  }
  if (!is.null(masks)) return(.Call(zelvora_masks_constant, masks))
  lone <- integer(nrow(prepared$data))
  lone[1L] <- 1L
  gains <- search_again(prepared, lone, focus = integer(0), tuple_size = 1L,
                        pseudo_count = 0)
  gains <= 0
}

# The groups of variables that share a null law: tie pattern, and inside or
# outside the focus. Constant variables and those not searched belong to none.
exchangeable_groups <- function(patterns, focus, tuple_size, usable) {
  side <- if (length(focus) > 0L && tuple_size > 1L) {
    ifelse(seq_along(patterns) %in% focus, "focus: ", "others: ")
  } else ""
  key <- if (identical(side, "")) patterns else paste0(side, patterns)
  key[!usable] <- NA_character_
  names <- unique(key[!is.na(key)])
  # One law for all, the common case of continuous data.
  if (length(names) == 1L) return(stats::setNames(list(which(!is.na(key))), names))
  groups <- split(seq_along(key), factor(key, levels = names))
  groups[lengths(groups) > 0L]
}

# The smallest p-value any shuffling of the decision can show: one over the
# number of its distinct orders, N! / (n_1! n_2! ...) for n_c objects of
# class c (choose(N, n) for two classes).
smallest_permutation_p <- function(decision) {
  counts <- tabulate(decision + 1L)
  exp(sum(lfactorial(counts)) - lfactorial(length(decision)))
}

# Generalized Pareto tail fitted by maximum likelihood to the excesses over
# the threshold, with a shape of 0 (exponential) or more: a light tail is
# not extrapolated below what an exponential one gives.
fit_pareto_tail <- function(pool) {
  n <- length(pool)
  size <- min(max_tail_size, max(floor(tail_share * n), min(20L, floor(n / 5))))
  if (size < 10L) return(NULL)
  sorted <- if (is.unsorted(pool)) sort(pool, decreasing = TRUE) else rev(pool)
  threshold <- sorted[size + 1L]
  excess <- sorted[sorted > threshold] - threshold
  if (length(unique(excess)) < 5L) return(NULL)
  negative_log_likelihood <- function(par) {
    scale <- exp(par[1])
    shape <- par[2]
    if (shape < 1e-8) return(length(excess) * log(scale) + sum(excess) / scale)
    length(excess) * log(scale) + (1 + 1 / shape) * sum(log1p(shape * excess / scale))
  }
  best <- tryCatch(
    stats::optim(c(log(mean(excess)), 0.1), negative_log_likelihood, method = "L-BFGS-B",
                 lower = c(log(mean(excess)) - 10, 0), upper = c(log(mean(excess)) + 10, 0.9)),
    error = function(e) NULL)
  par <- if (is.null(best)) c(log(mean(excess)), 0) else best$par
  list(threshold = threshold, share = length(excess) / (n + 1), scale = exp(par[1]),
       shape = par[2], excesses = length(excess))
}

# Upper tail probability beyond `x` (above the threshold) of one more draw
# from the law the tail was fitted to, its uncertainty included: for an
# exponential tail, P(Y > y) = (1 + y / S)^-m, with S the sum of the m
# excesses, holds exactly when Y and the excesses share one exponential law,
# while the fitted exp(-y m / S) is too small far out, where an S from few
# excesses errs most. A heavier fitted tail is widened alike, its shape
# raised by 1 / m; with many excesses the two laws agree.
pareto_upper_tail <- function(x, tail) {
  shape <- tail$shape + 1 / tail$excesses
  y <- pmax(x - tail$threshold, 0) / tail$scale
  tail$share * (1 + shape * y)^(-1 / shape)
}

# The p-values of `gains` against one group's null gains: (1 + b) / (1 + n),
# with b of the n null gains at least as large; where b is below `tail_from`
# the fitted tail, if smaller. Gains equal up to rounding count as equal.
# `above`, if given, is b for each gain, against the sorted pool.
group_p_values <- function(gains, pool, tail, tail_from, floor, above = NULL) {
  n <- length(pool)
  b <- above
  if (is.null(b)) {
    if (is.unsorted(pool)) pool <- sort(pool)
    b <- n - findInterval(gains * (1 - 1e-9) - 1e-12, pool)
  }
  p <- (1 + b) / (1 + n)
  if (!is.null(tail)) {
    far <- b < tail_from & gains > tail$threshold
    p[far] <- pmin(p[far], pareto_upper_tail(gains[far], tail))
  }
  pmax(p, floor)
}

# p-values by shuffling the decision. A few full searches give every group
# its first null gains; then the variables of groups still short of
# `null_sample` null gains are searched again (as focus variables: each
# keeps its gain over all its tuples) with more shuffled decisions, until
# their group has enough or they are clearly unremarkable. `masks`, from
# shuffle_masks(prepared) or NULL, spares cutting the values once more;
# `patterns` are the columns' tie patterns (NULL: found by the first shuffled
# searches where runs_with_shuffles(), else here). With `observed` FALSE, `gains`
# only marks the variables searched (NA: not searched), and the observed
# gains come from the first shuffled searches, which count the decision too.
p_values_by_groups <- function(gains, prepared, null_sample, max_statistic, masks = NULL,
                               patterns = tie_patterns(prepared$data, prepared$threads),
                               observed = TRUE) {
  p <- prepared$parameters
  k <- p$tuple_size
  variables <- length(gains)
  searched <- !is.na(gains)
  objects <- nrow(prepared$data)
  full_work <- search_work(objects, variables, sum(searched), p$discretizations, k)
  full_searches <- if (k >= 3L) 1L else max(2L, ceiling(null_sample / max(1, sum(searched))))
  full_searches <- as.integer(min(full_searches, max(2L, floor(shuffle_budget / full_work))))
  if (max_statistic) full_searches <- max(full_searches, max_statistic_searches)
  decision <- prepared$decision
  draw <- function() decision[sample.int(length(decision))]
  bar <- NULL
  if (!is.null(prepared$long_run)) {
    bar <- progress_bar(prepared$long_run$progress, full_searches,
                        "Searching with shuffled decisions", environment())
  }
  # Without the tie patterns, the first shuffled searches find them where
  # they can (always where they count the observed decision too); the masks,
  # if they pay, are built once they are known.
  find_runs <- is.null(patterns) && is.null(masks) && runs_with_shuffles(prepared) &&
    (!observed || ties_unlikely(prepared$data))
  if (is.null(patterns) && !find_runs) patterns <- tie_patterns(prepared$data, prepared$threads)
  if (is.null(masks) && !find_runs && masks_pay(prepared, patterns)) {
    masks <- shuffle_masks(prepared)
  }
  if (observed) {
    full <- shuffled_searches(prepared, full_searches, draw, long_run = TRUE, bar = bar,
                              masks = masks, runs = find_runs)
  } else {
    # The decision first, then the same shuffles drawn in the same order.
    first <- TRUE
    draw_after_decision <- function() {
      if (!first) return(draw())
      first <<- FALSE
      decision
    }
    full <- shuffled_searches(prepared, full_searches + 1L, draw_after_decision,
                              long_run = TRUE, masks = masks, runs = find_runs)
  }
  if (find_runs) {
    patterns <- patterns_of_runs(attr(full, "runs"), prepared$data)
    attr(full, "runs") <- NULL
  }
  if (!observed) {
    gains <- full[, 1L]
    gains[!searched] <- NA_real_
    full <- full[, -1L, drop = FALSE]
  }
  constant <- searched & constant_after_cutting(prepared, gains, full, masks)
  gains[constant] <- 0
  keys <- class_keys(prepared)
  groups <- exchangeable_groups(if (any(nzchar(keys))) paste0(keys, patterns) else patterns,
                                prepared$focus, k, searched & !constant)
  group_of <- integer(variables)
  for (g in seq_along(groups)) group_of[groups[[g]]] <- g
  usable <- group_of > 0L
  floor <- smallest_permutation_p(decision)
  # A group's null gains: its members' in the full searches, and in the
  # rounds restricted to the short groups, one column a round (NA where a
  # member was not searched), for the variables with a row there.
  round_row <- integer(variables)
  round_gains <- matrix(NA_real_, 0L, 0L)
  pool_of <- function(g) {
    members <- groups[[g]]
    rows <- round_row[members]
    searched_again <- round_gains[rows[rows > 0L], , drop = FALSE]
    c(full[members, ], searched_again[!is.na(searched_again)])
  }
  # Per variable, the null gains of its group at least as large as its own,
  # and per group the number of null gains, kept up to date as they come.
  # Each value is placed among the members' sorted gains (a short vector
  # that stays in cache), and a member's count is that of the values placed
  # at or above its gain.
  # The members' order is found once per group, as the gains do not change.
  # Only groups short of null gains after the full searches are counted
  # (their variables alone are searched again).
  target <- min(null_sample, group_null_sample)
  pool_size <- lengths(groups) * as.numeric(full_searches)
  short <- pool_size < target
  thresholds <- gains * (1 - 1e-9) - 1e-12
  members_order <- vector("list", length(groups))
  members_order[short] <- lapply(groups[short], function(members) {
    if (length(members) > 1L) order(thresholds[members]) else 1L
  })
  at_least <- function(values, g) {
    members <- groups[[g]]
    order <- members_order[[g]]
    placed <- tabulate(findInterval(values, thresholds[members][order]) + 1L,
                       length(members) + 1L)
    counts <- numeric(length(members))
    counts[order] <- rev(cumsum(rev(placed)))[-1L]
    counts
  }
  single <- lengths(groups)[pmax(group_of, 1L)] == 1L & usable
  exceed <- numeric(variables)
  # A group of one, the common case of discrete data, counts at once.
  counted <- single & short[pmax(group_of, 1L)]
  exceed[counted] <- rowSums(full[counted, , drop = FALSE] >= thresholds[counted], na.rm = TRUE)
  for (g in which(lengths(groups) > 1L & short)) exceed[groups[[g]]] <- at_least(pool_of(g), g)
  # A variable with a user's focus keeps its tuples only in a search with
  # that focus; otherwise the variables still counted are the focus.
  user_focus <- length(prepared$focus) > 0L && k > 1L
  # The restricted searches may count as much as 100 full searches do, but
  # sort no more than the budget allows.
  round_budget <- max(shuffle_budget, 100 * (full_work - search_work(objects, variables, 0,
                                                                        p$discretizations, k)))
  # Every pair of members (from, to) of the groups of 2 to small_group
  # members: a null gain of `from` counts for `to` when at least its gain.
  small <- which(lengths(groups) >= 2L & lengths(groups) <= small_group)
  pair_from <- unlist(lapply(groups[small], function(m) rep(m, times = length(m))))
  pair_to <- unlist(lapply(groups[small], function(m) rep(m, each = length(m))))
  few_variables <- unlist(groups[small])
  few_members <- seq_len(variables) %in% few_variables
  # Their places among the members of small groups, and among those groups.
  few_place <- integer(variables)
  few_place[few_variables] <- seq_along(few_variables)
  small_place <- integer(length(groups))
  small_place[small] <- seq_along(small)
  # Only the variables of groups short now are ever searched again.
  short_now <- which(usable & pool_size[pmax(group_of, 1L)] < target)
  round_row[short_now] <- seq_along(short_now)
  round_gains <- matrix(NA_real_, length(short_now), target)
  # The rounds searched together ahead of need: one variable at a time all
  # that may be needed, as a round costs little beside cutting. In tuples, a
  # round costs its tuples, so no more rounds than before any active variable
  # could reach stop_at (each round adds at most its group's
  # active members to its count), or min_rounds_ahead if more, which pays
  # for cutting and masking once per call.
  stop_at <- stopping_exceedances(k)
  rounds_ahead <- function(active) {
    if (k == 1L) return(Inf)
    in_group <- tabulate(group_of[active], length(groups))[group_of[active]]
    max(if (k == 2L) pair_rounds_ahead else min_rounds_ahead,
        min(ceiling((stop_at - exceed[active]) / in_group)))
  }
  rounds <- 0L
  round_work <- 0
  ahead <- matrix(0, variables, 0L)
  ahead_used <- 0L
  # The variables still counted: in a group short of null gains and below
  # stop_at. Pools and counts only grow, so none ever returns.
  active <- which(usable & pool_size[pmax(group_of, 1L)] < target & exceed < stop_at)
  if (length(active) > 0L && is.null(masks) && find_runs && masks_pay(prepared, patterns)) {
    masks <- shuffle_masks(prepared)
  }
  # A round's null gains `null` counted for the variables `counted` of groups
  # of more than one member.
  count_in_groups <- function(counted, null) {
    # Small groups count in one vector step, member by member.
    few <- counted[few_members[counted]]
    if (length(few) > 0L) {
      in_round <- logical(length(few_variables))
      in_round[few_place[few]] <- TRUE
      hit <- in_round[few_place[pair_from]] &
        ((null[pair_from] >= thresholds[pair_to]) %in% TRUE)
      exceed[few_variables] <<- exceed[few_variables] +
        tabulate(few_place[pair_to[hit]], length(few_variables))
      pool_size[small] <<- pool_size[small] + tabulate(small_place[group_of[few]], length(small))
    }
    shared <- counted[!few_members[counted]]
    for (g in unique(group_of[shared])) {
      new <- null[shared[group_of[shared] == g]]
      exceed[groups[[g]]] <<- exceed[groups[[g]]] + at_least(new, g)
      pool_size[g] <<- pool_size[g] + length(new)
    }
  }
  repeat {
    if (k == 1L && ahead_used < ncol(ahead) && length(active) > 0L) {
      # One at a time, where one call holds all the rounds, the rounds held
      # ahead are walked with the same rounds, stops and budget as one round
      # at a time (in tuples, a call holds a few rounds, too few for this to
      # pay). A group of one, the common case of discrete data, depends on
      # its own row alone: the exceedances along it give the rounds it
      # takes, all at once, for spans of rounds that grow as its variables
      # stop. The other groups go round by round.
      left <- (ahead_used + 1L):ncol(ahead)
      alone <- active[single[active]]
      others <- active[!single[active]]
      walked <- 0L
      stopped <- FALSE
      span_size <- 8L
      while (!stopped && walked < length(left)) {
        span <- left[(walked + 1L):min(length(left), walked + span_size)]
        span_size <- 2L * span_size
        alone <- alone[pool_size[group_of[alone]] < target & exceed[alone] < stop_at]
        alone_in_round <- numeric(length(span))
        if (length(alone) > 0L) {
          alone_null <- t(ahead[alone, span, drop = FALSE])
          hits <- alone_null >= rep(thresholds[alone], each = length(span))
          hits[is.na(hits)] <- FALSE
          # Per variable (column) and round (row), its exceedances before
          # the round.
          before <- matrix(cumsum(hits), length(span)) - hits
          before <- before - rep(before[1L, ] - exceed[alone], each = length(span))
          counting <- before < stop_at &
            outer(seq_along(span) - 1L, pool_size[group_of[alone]], "+") < target
          alone_in_round <- rowSums(counting)
        }
        done <- 0L
        for (j in seq_along(span)) {
          others <- others[pool_size[group_of[others]] < target & exceed[others] < stop_at]
          in_round <- alone_in_round[j] + length(others)
          if (in_round == 0 || rounds >= target) {
            stopped <- TRUE
            break
          }
          round_work <- round_work + search_work(objects, variables, in_round,
                                                 p$discretizations, k)
          if (round_work > round_budget) {
            stopped <- TRUE
            break
          }
          rounds <- rounds + 1L
          done <- j
          if (length(others) > 0L) {
            null <- ahead[, span[j]]
            round_gains[round_row[others], rounds] <- null[others]
            count_in_groups(others, null)
          }
        }
        if (length(alone) > 0L && done > 0L) {
          taken <- counting & row(counting) <= done
          cells <- which(taken, arr.ind = TRUE)
          round_gains[cbind(round_row[alone[cells[, 2L]]], rounds - done + cells[, 1L])] <-
            alone_null[taken]
          exceed[alone] <- exceed[alone] + colSums(hits & taken)
          pool_size[group_of[alone]] <- pool_size[group_of[alone]] + colSums(taken)
        }
        walked <- walked + done
      }
      ahead_used <- ahead_used + walked
      if (stopped) break
    }
    active <- active[pool_size[group_of[active]] < target & exceed[active] < stop_at]
    if (length(active) == 0L || rounds >= target) break
    this_round <- search_work(objects, variables, length(active), p$discretizations, k)
    round_work <- round_work + this_round
    if (round_work > round_budget) break
    rounds <- rounds + 1L
    focus <- if (user_focus) prepared$focus else active
    null <- if (shuffles_together(prepared)) {
      # Searched together ahead of need, for the variables active now
      # (the active ones only ever leave): the same shuffles in the same
      # order as one search a round.
      if (ahead_used == ncol(ahead)) {
        ahead <- shuffled_searches(prepared, max(1L, min(target - rounds + 1L,
                                                         floor(ahead_gain_entries / variables),
                                                         rounds_ahead(active))),
                                   draw, focus = focus, masks = masks)
        ahead_used <- 0L
      }
      ahead_used <- ahead_used + 1L
      ahead[, ahead_used]
    } else {
      search_again(prepared, draw(), focus = focus,
                   long_run = this_round >= sharded_round_share * full_work)
    }
    round_gains[round_row[active], rounds] <- null[active]
    # A group of one counts at once.
    alone <- active[single[active]]
    exceed[alone] <- exceed[alone] + ((null[alone] >= thresholds[alone]) %in% TRUE)
    pool_size[group_of[alone]] <- pool_size[group_of[alone]] + 1
    count_in_groups(active[!single[active]], null)
  }
  p_value <- rep(NA_real_, variables)
  p_value[constant] <- 1
  # A group's tail is fitted only where it gives a p-value: where a member's
  # gain passes all but fewer than tail_from of the group's null gains.
  tails <- vector("list", length(groups))
  null_count <- numeric(length(groups))
  tail_from_of <- function(g, n) {
    if (n >= full_tail_sample(names(groups)[g])) enough_exceedances else 1L
  }
  null_p <- if (max_statistic) full else NULL
  empirical_p <- rep(NA_real_, variables)
  # Groups of one, the common case of discrete data, all at once: the null
  # gains above a gain, counted as group_p_values() counts them.
  lone <- if (max_statistic) integer(0) else which(lengths(groups) == 1L)
  if (length(lone) > 0L) {
    v <- unlist(groups[lone], use.names = FALSE)
    shifted <- gains[v] * (1 - 1e-9) - 1e-12
    above <- rowSums(full[v, , drop = FALSE] > shifted)
    n <- rep(as.numeric(ncol(full)), length(v))
    again <- round_row[v] > 0L
    if (any(again)) {
      searched_again <- round_gains[round_row[v[again]], , drop = FALSE]
      above[again] <- above[again] + rowSums(searched_again > shifted[again], na.rm = TRUE)
      n[again] <- n[again] + rowSums(!is.na(searched_again))
    }
    p_value[v] <- pmax((1 + above) / (1 + n), floor)
    null_count[lone] <- n
    for (i in which(n >= tail_sample)) {
      g <- lone[i]
      if (above[i] >= tail_from_of(g, n[i])) next
      pool <- sort.int(pool_of(g), method = "quick")
      tails[g] <- list(fit_pareto_tail(pool))
      p_value[v[i]] <- group_p_values(gains[v[i]], pool, tails[[g]], tail_from_of(g, n[i]),
                                      floor)
    }
  }
  for (g in setdiff(seq_along(groups), lone)) {
    members <- groups[[g]]
    pool <- sort.int(pool_of(g), method = "quick")
    null_count[g] <- length(pool)
    tail_from <- tail_from_of(g, length(pool))
    above <- length(pool) - findInterval(gains[members] * (1 - 1e-9) - 1e-12, pool)
    if (length(pool) >= tail_sample && any(above < tail_from)) {
      tails[g] <- list(fit_pareto_tail(pool))
    }
    p_value[members] <- group_p_values(gains[members], pool, tails[[g]], tail_from, floor,
                                       above)
    if (max_statistic) {
      # Without the tail, and the observed gain ranked among the null ones,
      # every search's p-values are ranks among the same gains: under no
      # information, the observed search is one more shuffled one.
      empirical_p[members] <- group_p_values(gains[members], pool, NULL, 1L, 0)
      observed <- rep(gains[members], full_searches)
      shifted <- full[members, ] * (1 - 1e-9) - 1e-12
      null_p[members, ] <- (length(pool) + 1 - sorted_find_interval(shifted, pool) -
                              (observed < shifted)) / (1 + length(pool))
    }
  }
  if (max_statistic) {
    null_p[constant, ] <- 1
    empirical_p[constant] <- 1
  }
  list(p_value = p_value, gains = gains, null_p = null_p, empirical_p = empirical_p,
       details = list(method = "grouped", null_sample = null_sample,
                      full_searches = full_searches, rounds = rounds,
                      constant = which(constant),
                      groups = plain_data_frame(
                        group = names(groups),
                        variables = unname(lengths(groups)), null_gains = null_count,
                        tail = !vapply(tails, is.null, logical(1))),
                      smallest_p = floor, smallest_class = smallest_class(decision)))
}

# The columns given, of equal length, as data.frame(..., stringsAsFactors =
# FALSE) makes them, without its checks.
plain_data_frame <- function(...) {
  columns <- list(...)
  structure(columns, row.names = .set_row_names(length(columns[[1L]])), class = "data.frame")
}

# findInterval(x, vec) for many x: findInterval walks on from its last
# answer, so asked in ascending order it reads the sorted `vec` once rather
# than searching it anew for each x.
sorted_find_interval <- function(x, vec) {
  order <- order(x, method = "radix")
  found <- integer(length(x))
  found[order] <- findInterval(x[order], vec)
  found
}

# The code and size of the decision's smallest class.
smallest_class <- function(decision) {
  counts <- tabulate(decision + 1L)
  counts[counts == 0L] <- NA_integer_
  list(code = which.min(counts) - 1L, objects = min(counts, na.rm = TRUE))
}

# Evaluates `expr` with R's random numbers seeded by `seed`, leaving the
# caller's random number stream as it was.
with_seed <- function(seed, expr) {
  where <- globalenv()
  had <- exists(".Random.seed", envir = where, inherits = FALSE)
  if (had) old <- get(".Random.seed", envir = where, inherits = FALSE)
  on.exit(if (had) assign(".Random.seed", old, envir = where)
          else rm(".Random.seed", envir = where))
  set.seed(seed %% .Machine$integer.max)
  expr
}

# Step-down max-statistic adjustment (Westfall and Young's minP) of the
# p-values `p` by the p-values `null_p` of the full searches with shuffled
# decisions (one column each), computed alike: the adjusted p-value of the
# i-th smallest is the share of searches whose smallest null p-value among
# the variables from the i-th smallest on is at most it, made monotone. The
# result is at least `reported`, the p-values shown, and monotone in them.
max_statistic_adjustment <- function(p, null_p, reported = p) {
  tested <- which(!is.na(p))
  adjusted <- rep(NA_real_, length(p))
  if (length(tested) == 0L) return(adjusted)
  order <- tested[order(p[tested], reported[tested])]
  searches <- ncol(null_p)
  # Successive minima from the largest p-value down, per search.
  minima <- apply(null_p[rev(order), , drop = FALSE], 2L, cummin)
  minima <- matrix(minima, ncol = searches)[rev(seq_along(order)), , drop = FALSE]
  count <- rowSums(minima <= p[order] * (1 + 1e-12))
  adjusted[order] <- pmin(1, pmax(cummax((1 + count) / (1 + searches)), reported[order]))
  by_reported <- tested[order(reported[tested], adjusted[tested])]
  adjusted[by_reported] <- cummax(adjusted[by_reported])
  adjusted
}
