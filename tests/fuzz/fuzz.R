# Random calls of the R-level functions with arguments of every class:
# valid, odd and wrong ones. Each call may succeed or give an R error; none
# may crash R or trip a sanitizer. Run by `make sanitize` in an R whose
# package is built with AddressSanitizer and UndefinedBehaviorSanitizer.
library(zelvora)
args <- commandArgs(trailingOnly = TRUE)
calls <- if (length(args) > 0) as.integer(args[1]) else 2000L
set.seed(20261221)

pick <- function(...) {
  choices <- list(...)
  choices[[sample.int(length(choices), 1L)]]
}
int64 <- function(x) structure(x, class = "integer64")

random_count <- function() {
  pick(1, 2, 3, 0, -1, 1.5, NA, NaN, Inf, 2^31, 2^31 - 1, 1e300, "2", TRUE, NULL, c(1, 2),
       integer(0), int64(1), 1L, 5L)
}
random_number <- function() {
  pick(0, 0.5, 1, 1.5, -0.5, NA, NaN, Inf, -Inf, 1e300, 1e-300, 2^53, 1e20, "1", NULL,
       c(0.1, 0.2), int64(0.5), TRUE)
}
random_data <- function() {
  n <- sample(c(1:12, 40), 1)
  p <- sample(1:5, 1)
  x <- matrix(pick(runif(n * p), rnorm(n * p) * 1e30, round(runif(n * p) * 3),
                   rep(1, n * p), c(NA, runif(n * p - 1)), c(Inf, runif(n * p - 1)),
                   sample(c(-1e-46, 0, 1e-46), n * p, TRUE)), n, p)
  pick(x, as.data.frame(x), x[, 1], table(x[, 1] > 0.5, x[, 1] > 0.2), "x", NULL, x[0, , drop = FALSE],
       matrix(as.character(x), n), list(x), array(x, c(n, p, 1)), data.frame(f = factor(rep("a", n))),
       {colnames(x) <- strrep("v", 60 + seq_len(p)); x})
}
random_decision <- function(n) {
  pick(rep_len(0:1, n), rep_len(c(TRUE, FALSE), n), factor(rep_len(c("a", "b"), n)),
       rep_len(1:2, n), rep(0L, n), rep_len(c(0, 1, NA), n), rep_len(0:1, n + 1),
       int64(as.double(rep_len(0:1, n))), as.character(rep_len(0:1, n)),
       factor(rep_len(c("a", "b", "c"), n)), NULL, matrix(rep_len(0:1, 2 * n), n))
}

# Half the calls draw from valid arguments only, so that the searches run.
valid_call <- function(call) {
  n <- sample(c(8, 20, 60), 1)
  p <- sample(2:6, 1)
  x <- matrix(pick(runif(n * p), round(runif(n * p) * 2), rnorm(n * p) * 1e30,
                   sample(c(-1e-46, 0, 1e-46), n * p, TRUE)), n, p)
  y <- rep_len(0:1, n)[sample.int(n)]
  arguments <- list(x = pick(x, as.data.frame(x)), thresholds = pick(1, 2, 3, 7),
                    discretizations = pick(1, 4, 8, 9), seed = pick(1, 2^32 - 1),
                    spread = pick(0, 0.5, 1))
  if (call == "discretize") return(arguments)
  c(arguments, list(y = pick(y, factor(y), y == 1), tuple_size = pick(1, 2, min(3, p)),
                    pseudo_count = pick(0, 1, 1e9), reduction = pick("max", "mean"),
                    focus = pick(NULL, 1, c(2, 1)), threads = pick(1, 2),
                    engine = pick("auto", "scalar", "bits")))
}

outcomes <- c(value = 0, error = 0, warning = 0)
for (i in seq_len(calls)) {
  call <- pick("rank", "tuples", "discretize", "relevant")
  fun <- switch(call, rank = rank_variables, tuples = gain_tuples, discretize = discretize,
                relevant = relevant_variables)
  if (i %% 2 == 0) {
    arguments <- valid_call(call)
  } else {
    x <- random_data()
    rows <- if (is.null(dim(x))) length(x) else nrow(x)
    y <- random_decision(if (is.null(rows) || rows == 0) 4 else rows)
    arguments <- list(x = x)
    if (call != "discretize") arguments$y <- y
    if (runif(1) < 0.6) arguments$thresholds <- random_count()
    if (runif(1) < 0.6) arguments$discretizations <- random_count()
    if (runif(1) < 0.4) arguments$seed <- pick(1, 2^32 - 1, 2^32, -1, NA, int64(1), "1")
    if (runif(1) < 0.4) arguments$spread <- random_number()
    if (call != "discretize") {
      if (runif(1) < 0.6) arguments$tuple_size <- random_count()
      if (runif(1) < 0.4) arguments$pseudo_count <- random_number()
      if (runif(1) < 0.3) arguments$reduction <- pick("max", "mean", "median", 1)
      if (runif(1) < 0.3) arguments$focus <- pick(1, "V1", 0, 99, c(2, 1), NA, character(0))
      if (runif(1) < 0.3) arguments$engine <- pick("auto", "scalar", "avx", "avx2", "bits", "gpu")
      arguments$threads <- pick(1, 2, NULL, 0, 1000, NA, 2^31)
    }
    if (call == "tuples" && runif(1) < 0.5) arguments$threshold <- random_number()
  }
  # A search that could run for long is cut short by its size, not by time.
  big <- prod(unlist(lapply(arguments[c("thresholds", "discretizations")], function(v) {
    if (is.numeric(v) && length(v) == 1 && is.finite(v) && v > 0) v else 1
  })))
  if (big > 1e6) arguments$discretizations <- 1
  result <- tryCatch(withCallingHandlers(
    { value <- do.call(fun, arguments); if (runif(1) < 0.1) utils::capture.output(print(value)); "value" },
    warning = function(w) {
      outcomes[["warning"]] <<- outcomes[["warning"]] + 1
      invokeRestart("muffleWarning")
    }), error = function(e) "error")
  outcomes[[result]] <- outcomes[[result]] + 1
}
cat(sprintf("fuzz: %d calls, %d values, %d errors, %d warnings\n", calls,
            outcomes[["value"]], outcomes[["error"]], outcomes[["warning"]]))

# Wide data of every kind of column (constant, binary, 0/1/2, counts, ties,
# continuous) in one search: enough tuples to fill the bits engine's batches
# of tuples of few classings, whose every path must give the exact scalar
# engine's gains. A mismatch fails the run.
mixed_column <- function(n) {
  switch(sample.int(6, 1),
         rep(sample(0:2, 1), n),
         rbinom(n, 1, runif(1, 0.02, 0.5)),
         rbinom(n, 2, runif(1, 0.05, 0.5)),
         rpois(n, runif(1, 0.3, 4)),
         round(runif(n) * 5),
         runif(n))
}
mismatches <- 0L
wide_calls <- max(10L, calls %/% 15L)
for (i in seq_len(wide_calls)) {
  k <- sample(2:3, 1)
  n <- sample(c(30, 64, 65, 130), 1)
  p <- if (k == 2) sample(20:70, 1) else sample(8:24, 1)
  x <- vapply(seq_len(p), function(j) mixed_column(n), numeric(n))
  y <- sample(rep_len(seq_len(sample(2:3, 1)) - 1L, n))
  arguments <- list(x = x, y = y, tuple_size = k, thresholds = sample(1:3, 1),
                    discretizations = pick(1, 4, 16, 33, 64), seed = i, spread = pick(0, 0.5),
                    pseudo_count = pick(0, 1), reduction = pick("max", "mean"),
                    focus = pick(NULL, NULL, sample.int(p, 1)), threads = pick(1, 2),
                    p_values = "none")
  gains <- lapply(c("bits", "scalar"), function(engine) {
    ranked <- do.call(rank_variables, c(arguments, list(engine = engine)))
    ranked$gain[order(ranked$index)]
  })
  if (!isTRUE(all.equal(gains[[1]], gains[[2]], tolerance = 1e-9))) {
    mismatches <- mismatches + 1L
    cat("bits and scalar engines differ on wide mixed data, call", i, ":\n")
    utils::str(arguments[names(arguments) != "x"])
  }
}
cat(sprintf("fuzz: %d wide mixed searches, %d where the engines differ\n", wide_calls, mismatches))
if (mismatches > 0L) stop("the bits engine differs from the scalar engine", call. = FALSE)

# Default p-values of pairs over measurements of few distinct values
# (constant, binary, 0/1/2, a few levels), whose shuffled decisions the bits
# engine counts several at a time in one pass over the pairs: every shape must
# run clean and give the same p-values on one thread and on two.
few_values_column <- function(n) {
  switch(sample.int(4, 1),
         rep(sample(0:2, 1), n),
         rbinom(n, 1, runif(1, 0.02, 0.5)),
         rbinom(n, 2, runif(1, 0.05, 0.5)),
         sample(0:3, n, TRUE))
}
thread_differences <- 0L
shuffled_calls <- max(6L, calls %/% 60L)
for (i in seq_len(shuffled_calls)) {
  n <- sample(c(30, 64, 65, 130), 1)
  p <- sample(3:40, 1)
  x <- vapply(seq_len(p), function(j) few_values_column(n), numeric(n))
  y <- sample(rep_len(0:1, n))
  arguments <- list(x = x, y = y, tuple_size = 2, thresholds = sample(1:2, 1),
                    discretizations = pick(1, 2, 4, 5), seed = i, reduction = pick("max", "mean"),
                    focus = pick(NULL, NULL, sample.int(p, 1)), engine = "bits",
                    p_adjust = pick("BH", "westfall_young"))
  p_values <- lapply(1:2, function(threads) {
    ranked <- do.call(rank_variables, c(arguments, list(threads = threads)))
    ranked$p_value[order(ranked$index)]
  })
  if (!identical(p_values[[1]], p_values[[2]])) {
    thread_differences <- thread_differences + 1L
    cat("p-values of pairs differ between one thread and two, call", i, ":\n")
    utils::str(arguments[names(arguments) != "x"])
  }
}
cat(sprintf("fuzz: %d p-value searches of pairs, %d where the threads differ\n", shuffled_calls,
            thread_differences))
if (thread_differences > 0L) stop("p-values depend on the number of threads", call. = FALSE)
