# Sparse matrices of the Matrix package as measurements: read column by
# column, with the results of the same matrix held dense.

skip_if_not_installed("Matrix")

# Columns that a sparse reader could get wrong: all zeros, no zeros, negative
# values beside the zeros, and long runs of tied values.
sparse_fixture <- function() {
  set.seed(11)
  n <- 30
  x <- cbind(all_zero = 0,
             no_zero = seq_len(n) / 7,
             negative = ifelse(seq_len(n) %% 3 == 0, -rpois(n, 3) - 1, 0),
             ties = rep(c(0, 0, 2, 2, 2, 5), length.out = n),
             rare = replace(numeric(n), c(4, 17), c(1.5, -0.25)),
             signal = rep(0:1, each = n / 2) * runif(n, 1, 2))
  y <- as.integer(x[, "signal"] > 0 | x[, "ties"] == 5)
  list(x = x, y = y)
}

test_that("a sparse matrix gives the dense matrix's results on every engine", {
  f <- sparse_fixture()
  table <- zelvora:::engine_table()
  engines <- table$name[table$supported]
  for (named in c(TRUE, FALSE)) {
    dense <- if (named) f$x else unname(f$x)
    sparse <- Matrix::Matrix(dense, sparse = TRUE)
    expect_s4_class(sparse, "dgCMatrix")
    context <- paste(if (named) "with" else "without", "column names")
    expect_identical(discretize(sparse, thresholds = 2, discretizations = 4, seed = 5),
                     discretize(dense, thresholds = 2, discretizations = 4, seed = 5),
                     info = context)
    for (engine in engines) {
      info <- paste(engine, context)
      args <- list(y = f$y, tuple_size = 2, discretizations = 8, seed = 3, engine = engine)
      expect_identical(do.call(rank_variables, c(list(sparse), args, p_values = "none")),
                       do.call(rank_variables, c(list(dense), args, p_values = "none")),
                       info = info)
      expect_identical(do.call(gain_tuples, c(list(sparse), args)),
                       do.call(gain_tuples, c(list(dense), args)), info = info)
    }
  }
  args <- list(y = f$y, discretizations = 8, seed = 3, p_values = "permutation",
               permutations = 19)
  expect_identical(do.call(relevant_variables, c(list(Matrix::Matrix(f$x, sparse = TRUE)), args)),
                   do.call(relevant_variables, c(list(f$x), args)))
  # Variables of other class counts are matched by constant columns, as sparse as the data.
  args$thresholds <- c(2, ties = 1)
  expect_identical(do.call(relevant_variables, c(list(Matrix::Matrix(f$x, sparse = TRUE)), args)),
                   do.call(relevant_variables, c(list(f$x), args)))
})

# The fixture as a dgCMatrix with stored zeros: some stored values set to 0.
with_stored_zeros <- function(x) {
  s <- Matrix::Matrix(x, sparse = TRUE)
  s@x[seq(1, length(s@x), by = 4)] <- 0
  s
}

test_that("sparse columns give the dense results in every search setting", {
  f <- sparse_fixture()
  sparse <- with_stored_zeros(f$x)
  expect_true(any(sparse@x == 0))
  dense <- as.matrix(sparse)
  three <- as.integer(dense[, "signal"] > 0) + as.integer(dense[, "ties"] == 5)
  holey <- dense
  holey[c(3, 8), "rare"] <- NA
  holey[c(2, 11, 20), "no_zero"] <- NaN
  cases <- list(
    pairs = list(y = f$y, tuple_size = 2),
    triples_focus = list(y = f$y, tuple_size = 3, focus = c("ties", "signal")),
    three_classes = list(y = three, tuple_size = 2),
    own_thresholds = list(y = three, tuple_size = 2, thresholds = c(2, ties = 1, rare = 4)),
    missing_level = list(y = f$y, tuple_size = 2, na_action = "level", holey = TRUE),
    missing_omitted = list(y = three, tuple_size = 1, na_action = "omit", holey = TRUE))
  for (name in names(cases)) {
    args <- cases[[name]]
    x <- if (isTRUE(args$holey)) holey else dense
    args$holey <- NULL
    args <- c(args, discretizations = 6, seed = 4)
    expect_identical(do.call(rank_variables, c(list(Matrix::Matrix(x, sparse = TRUE)), args,
                                               p_values = "none")),
                     do.call(rank_variables, c(list(x), args, p_values = "none")), info = name)
    if (is.null(args$na_action) || args$na_action == "level") {
      expect_identical(do.call(gain_tuples, c(list(Matrix::Matrix(x, sparse = TRUE)), args)),
                       do.call(gain_tuples, c(list(x), args)), info = name)
    }
  }
  # One object: every value of a column is tied.
  expect_identical(discretize(sparse[1, , drop = FALSE], 2, discretizations = 3, seed = 2),
                   discretize(dense[1, , drop = FALSE], 2, discretizations = 3, seed = 2))
})

test_that("a checkpoint folder takes the same matrix sparse or dense", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  f <- sparse_fixture()
  sparse <- with_stored_zeros(f$x)
  dense <- as.matrix(sparse)
  fingerprint <- function(x) zelvora:::data_fingerprint(zelvora:::as_measurements(x), f$y)
  expect_identical(fingerprint(sparse), fingerprint(dense))
  moved <- Matrix::Matrix(f$x, sparse = TRUE)
  rare <- moved@p[match("rare", colnames(moved))] + 1L
  moved@i[rare] <- moved@i[rare] + 1L  # a stored value one row lower
  changed <- list(moved_value = moved, negative_zero_kept = replace(dense, 1, -0),
                  one_value = replace(dense, 7, 1e-300))
  same <- vapply(changed, function(x) identical(fingerprint(x), fingerprint(dense)), TRUE)
  expect_identical(same, c(moved_value = FALSE, negative_zero_kept = TRUE, one_value = FALSE))
  folder <- tempfile("zelvora-checkpoint")
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  args <- list(y = f$y, tuple_size = 2, seed = 3, shards = 3, threads = 1, p_values = "none")
  first <- suppressMessages(do.call(rank_variables, c(list(dense), args, checkpoint = folder)))
  again <- suppressMessages(do.call(rank_variables, c(list(sparse), args, checkpoint = folder)))
  expect_identical(again, first)
})

test_that("every sparse form of the Matrix package is read as its columns", {
  f <- sparse_fixture()
  general <- Matrix::Matrix(f$x, sparse = TRUE)
  symmetric <- Matrix::forceSymmetric(general[1:6, ])
  forms <- list(
    triplet = list(x = methods::as(general, "TsparseMatrix"), dense = f$x),
    row_compressed = list(x = methods::as(general, "RsparseMatrix"), dense = f$x),
    logical = list(x = general != 0, dense = f$x != 0),
    pattern = list(x = methods::as(general != 0, "nMatrix"), dense = (f$x != 0) + 0),
    symmetric = list(x = symmetric, dense = as.matrix(symmetric)))
  for (form in names(forms)) {
    case <- forms[[form]]
    y <- f$y[seq_len(nrow(case$dense))]
    y[1:2] <- 0:1
    expect_identical(rank_variables(case$x, y, discretizations = 4, seed = 9, p_values = "none"),
                     rank_variables(case$dense, y, discretizations = 4, seed = 9,
                                    p_values = "none"),
                     info = form)
  }
})

test_that("missing values among the stored values are refused or left out as in a dense matrix", {
  f <- sparse_fixture()
  for (bad in c(NA, NaN, Inf, -Inf)) {
    dense <- f$x
    dense[c(5, 9), "negative"] <- bad
    dense[7, "no_zero"] <- bad
    sparse <- Matrix::Matrix(dense, sparse = TRUE)
    info <- format(bad)
    dense_result <- tryCatch(rank_variables(dense, f$y, seed = 1, p_values = "none"),
                             error = conditionMessage)
    expect_identical(tryCatch(rank_variables(sparse, f$y, seed = 1, p_values = "none"),
                              error = conditionMessage), dense_result, info = info)
    expect_identical(rank_variables(sparse, f$y, seed = 1, p_values = "none", na_action = "omit"),
                     rank_variables(dense, f$y, seed = 1, p_values = "none", na_action = "omit"),
                     info = info)
  }
  dense <- f$x
  dense[c(5, 9), "negative"] <- NaN
  dense[7, "no_zero"] <- NA
  expect_error(discretize(Matrix::Matrix(dense, sparse = TRUE)),
               "'x' has missing values \\(NA, NaN\\) in 2 columns: 'no_zero' \\(1\\), 'negative' \\(2\\)")
})

test_that("a sparse matrix whose slots point outside it is refused, not read", {
  # R refuses it by name; the library checks the slots again, for calls that
  # reach it directly.
  f <- sparse_fixture()
  broken <- list(row_past_end = function(s) { s@i[1] <- nrow(s); s },
                 negative_row = function(s) { s@i[2] <- -1L; s },
                 pointers_past_values = function(s) { s@p[length(s@p)] <- length(s@x) + 5L; s },
                 falling_pointers = function(s) { s@p[3] <- s@p[4] + 1L; s })
  for (fault in names(broken)) {
    s <- broken[[fault]](Matrix::Matrix(f$x, sparse = TRUE))
    expect_error(rank_variables(s, f$y, seed = 1, p_values = "none"),
                 "'x' is not a valid sparse matrix \\(.*slot", info = fault)
    expect_error(discretize(s), "'x' is not a valid sparse matrix", info = fault)
    expect_error(zelvora:::search_call(s, f$y, integer(0), 0L, 0L, 1L, 1L, 1L, 1, 0.5, 1, 0L,
                                       0, 1L),
                 "must be a double matrix or a valid dgCMatrix", info = fault)
    expect_error(.Call("zelvora_discretize", s, 1L, 1L, 1, 0.5, 1L, PACKAGE = "zelvora"),
                 "must be a double matrix or a valid dgCMatrix", info = fault)
  }
})
