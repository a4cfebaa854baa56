# The user's data as the search reads it: the measurements as a double matrix
# (objects by variables) that marks its unordered variables, or as a sparse
# column-compressed matrix of doubles that the library reads column by
# column, the decision as
# class codes 0, 1, ..., and the objects with missing values refused or left out.

# What can be done with objects that have missing values: refuse them, leave
# them out, or count a variable's missing values as one more class of it.
na_actions <- c("fail", "omit", "level")

# Measurements and decision, checked and converted, with the number of
# objects left out for missing values. With `defer_missing`, a double
# matrix is not scanned for missing values when they are to be refused:
# `missing_unchecked` is then TRUE and the search's own pass over the values
# finds them (see run_search()).
prepare_data <- function(x, y, na_action = "fail", arg = "x", defer_missing = FALSE) {
  na_action <- check_choice(na_action, na_actions, "na_action")
  check_table(x, arg)
  if (is_sparse(x)) x <- sparse_columns(x, arg)
  objects <- NROW(x)
  # A decision taken from a data frame as df["Class"] is that one column.
  if (is.data.frame(y) && ncol(y) == 1L) y <- y[[1L]]
  if (!is.null(y)) check_decision_length(y, objects)
  if (na_action == "level") {
    if (!is.null(y) && anyNA(as.vector(y))) refuse_missing_decision(y)
    return(list(data = with_missing_class(as_measurements(x, arg), x),
                decision = if (!is.null(y)) as_decision(y, objects), omitted = 0L))
  }
  deferred <- defer_missing && na_action == "fail" && is.matrix(x) && is.double(x)
  incomplete <- incomplete_objects(if (deferred) NULL else x, y, arg, objects)
  omitted <- 0L
  if (any(incomplete)) {
    if (na_action == "fail") refuse_missing(x, y, arg)
    omitted <- sum(incomplete)
    if (omitted == objects) {
      fail("every object has a missing value, so na_action = \"omit\" leaves none; ",
           "impute the missing values or leave out the columns that hold most of them")
    }
    keep <- !incomplete
    x <- x[keep, , drop = FALSE]
    if (!is.null(y)) y <- if (is.null(dim(y))) y[keep] else y[keep, , drop = FALSE]
  }
  list(data = as_measurements(x, arg),
       decision = if (!is.null(y)) as_decision(y, objects - omitted),
       omitted = omitted, missing_unchecked = deferred)
}

# Stops as prepare_data() would have where the measurements of a search whose
# check was deferred have missing values.
refuse_deferred_missing <- function(prepared) {
  if (isTRUE(prepared$missing_unchecked) && anyNA(prepared$data)) {
    refuse_missing(prepared$data, NULL, "x")
  }
}

# Stops unless x is a matrix or data frame of a kind the search can read,
# with at least one object and one variable.
check_table <- function(x, arg) {
  if (inherits(x, "table")) {
    fail("'", arg, "' is a ", length(dim(x)), "-way table of counts, but the search needs ",
         "one row per object and one column per variable: a data frame or a matrix")
  }
  if (is_sparse(x)) {
    # The Matrix package's classes need its methods, even for dim().
    if (!requireNamespace("Matrix", quietly = TRUE)) {
      fail("'", arg, "' is a sparse matrix of class '", class(x)[1], "', which needs the ",
           "Matrix package; install it, or give a dense matrix (as.matrix(", arg, "))")
    }
  } else if (is.data.frame(x)) {
    usable <- vapply(x, usable_column, logical(1))
    if (!all(usable)) {
      bad <- names(x)[!usable]
      kinds <- vapply(x[!usable], function(col) class(col)[1], character(1))
      fail("'", arg, "' must have numeric, logical, factor or character columns only; ",
           quoted(paste0(bad, " (", kinds, ")")), if (length(bad) > 1L) " are not" else " is not",
           ". Convert them or leave them out")
    }
  } else if (!is.matrix(x)) {
    if (is.null(dim(x)) && (is.numeric(x) || is.logical(x) || is.factor(x) ||
                            is.character(x))) {
      fail("'", arg, "' must be a matrix or a data frame with one column per variable; ",
           "for a single variable use data.frame(", arg, ")")
    }
    fail("'", arg, "' must be a numeric matrix or a data frame, not ",
         paste0("a ", class(x)[1]))
  } else if (!(is.numeric(x) || is.logical(x))) {
    fail("'", arg, "' must be a numeric, integer or logical matrix, not a ", typeof(x),
         " matrix; put categorical variables into a data frame (as.data.frame(", arg, "))")
  }
  if (nrow(x) == 0L || ncol(x) == 0L) empty_data(arg, nrow(x), ncol(x))
  invisible()
}

is_sparse <- function(x) isS4(x) && methods::is(x, "sparseMatrix")

# A sparse matrix of the Matrix package as a column-compressed one of doubles
# (class dgCMatrix, whose slots the library reads): triplet, row-compressed,
# symmetric, triangular, logical and pattern matrices are converted.
sparse_columns <- function(x, arg = "x") {
  # Slots set by hand are not checked by R; the library reads them as they are.
  problem <- methods::validObject(x, test = TRUE)
  if (!isTRUE(problem)) {
    fail("'", arg, "' is not a valid sparse matrix (", problem, "); build it with ",
         "Matrix::sparseMatrix() or Matrix::Matrix(sparse = TRUE)")
  }
  if (methods::is(x, "dgCMatrix")) return(x)
  x <- methods::as(x, "CsparseMatrix")
  x <- methods::as(x, "generalMatrix")
  methods::as(x, "dMatrix")
}

# The column of each stored value of a dgCMatrix, 1-based.
stored_columns <- function(x) rep.int(seq_len(ncol(x)), diff(x@p))

# Columns that the search can read: numbers (dates and times included, as the
# numbers they are), logicals, factors and characters.
usable_column <- function(col) {
  # integer64 keeps its bits in doubles that are no numbers of its own.
  if (!is.null(dim(col)) || inherits(col, "integer64")) return(FALSE)
  if (is.factor(col) || is.character(col) || is.logical(col)) return(TRUE)
  is.numeric(unclass(col)) && !is.complex(col)
}

check_decision_length <- function(y, objects, arg = "y") {
  one_column <- length(dim(y)) == 1L || (length(dim(y)) == 2L && ncol(y) == 1L)
  if (!is.null(dim(y)) && !one_column) {
    fail("'", arg, "' must be a vector with one decision per object, not a ",
         paste(dim(y), collapse = " x "), " array")
  }
  if (NROW(y) != objects || length(y) != objects) {
    fail("'", arg, "' has ", length(y), " value", if (length(y) != 1L) "s",
         " but 'x' has ", objects, " row", if (objects != 1L) "s",
         " (objects); give one decision per object")
  }
}

# TRUE for every object with a missing (NA, NaN) measurement or decision.
# A double matrix without NA is scanned in place; x NULL: the decision only.
incomplete_objects <- function(x, y, arg, objects = NROW(x)) {
  missing <- if (is.null(x)) {
    logical(objects)
  } else if (is.data.frame(x)) {
    Reduce(`|`, lapply(x, is.na), logical(objects))
  } else if (is_sparse(x)) {
    # Only stored values can be missing; the others are zeros.
    seq_len(objects) %in% (x@i[is.na(x@x)] + 1L)
  } else if (anyNA(x)) {
    rowSums(is.na(x)) > 0
  } else {
    logical(objects)
  }
  if (!is.null(y)) missing <- missing | is.na(as.vector(y))
  missing
}

refuse_missing_decision <- function(y) {
  missing <- which(is.na(as.vector(y)))
  fail("'y' has ", length(missing), " missing value", if (length(missing) > 1L) "s",
       " (first at position ", missing[1], "); na_action = \"level\" makes a class of the ",
       "missing measurements, but every object needs a decision: leave those objects out ",
       "(na_action = \"omit\") or give them a decision")
}

# The measurements with the attribute "missing_class" (1 for each column with
# missing values, whose NA then form a class of their own) when some column
# has them; `x` is the table they were made from.
with_missing_class <- function(data, x) {
  missing <- if (is.data.frame(x)) vapply(x, anyNA, logical(1))
             else if (is_sparse(data)) seq_len(ncol(data)) %in% stored_columns(data)[is.na(data@x)]
             else colSums(is.na(data)) > 0
  if (any(missing)) attr(data, "missing_class") <- as.integer(unname(missing))
  data
}

# Stops naming the columns with missing values and how many each has.
refuse_missing <- function(x, y, arg) {
  per_column <- if (is.data.frame(x)) vapply(x, function(col) sum(is.na(col)), numeric(1))
                else if (is_sparse(x)) tabulate(stored_columns(x)[is.na(x@x)], ncol(x))
                else colSums(is.na(x))
  labels <- variable_names(x)
  bad <- which(per_column > 0)
  objects <- sum(incomplete_objects(x, y, arg))
  parts <- character(0)
  if (length(bad) > 0L) {
    parts <- paste0("'", arg, "' has missing values (NA, NaN) in ",
                    if (length(bad) == 1L) "column " else paste0(length(bad), " columns: "),
                    paste0("'", utils::head(labels[bad], 5L), "' (", utils::head(per_column[bad], 5L), ")", collapse = ", "),
                    if (length(bad) > 5L) paste0(" and ", length(bad) - 5L, " more"))
  }
  y_missing <- if (is.null(y)) 0L else sum(is.na(as.vector(y)))
  if (y_missing > 0L) {
    parts <- c(parts, paste0("'y' has ", y_missing, " missing value",
                             if (y_missing > 1L) "s", " (first at position ",
                             which(is.na(as.vector(y)))[1], ")"))
  }
  fail(paste(parts, collapse = " and "), "; impute them, or use na_action = \"omit\" ",
       "to leave out the ", objects, if (objects != 1L) " objects that have them" else " object that has them")
}

# The measurements as a double matrix, objects by variables. A double matrix
# is returned as it is (no copy), so its column names may be missing: take
# them from variable_names(). Other matrices are converted. A data frame's
# ordered factors become their level numbers, and its unordered factors,
# character and logical columns the codes 0, 1, ... of the values they hold;
# the attribute "unordered_levels" then gives each column's level count (0
# for a column cut by its order). The columns of a logical matrix have the
# two levels FALSE and TRUE. Missing values stay NA. A sparse matrix stays sparse, as a
# dgCMatrix: the library reads its slots in place and expands one column at a
# time, where that variable's values are read.
as_measurements <- function(x, arg = "x") {
  check_table(x, arg)
  if (is_sparse(x)) return(sparse_columns(x, arg))
  if (!is.data.frame(x)) {
    # Any change to a double matrix, even of its names, would copy it.
    logical <- is.logical(x)
    if (!is.double(x)) storage.mode(x) <- "double"
    if (logical) attr(x, "unordered_levels") <- rep(2L, ncol(x))
    return(x)
  }
  columns <- lapply(x, column_values)
  m <- unlist(lapply(columns, `[[`, "values"), use.names = FALSE)
  dim(m) <- c(nrow(x), ncol(x))
  dimnames(m) <- list(if (.row_names_info(x) > 0L) row.names(x), variable_names(x))
  levels <- vapply(columns, `[[`, integer(1), "levels")
  if (any(levels > 0L)) attr(m, "unordered_levels") <- unname(levels)
  m
}

# One data frame column as doubles and its level count (0: cut by order).
column_values <- function(col) {
  if (is.ordered(col)) return(list(values = as.double(as.integer(col)), levels = 0L))
  # A logical is counted by its two values, as a factor of them is.
  if (is.factor(col) || is.character(col) || is.logical(col)) {
    present <- if (is.factor(col)) levels(col)[levels(col) %in% col] else sort(unique(col))
    present <- present[!is.na(present)]
    codes <- match(as.character(col), present) - 1L
    return(list(values = as.double(codes), levels = max(length(present), 1L)))
  }
  list(values = as.double(unclass(col)), levels = 0L)
}

empty_data <- function(arg, rows, cols) {
  fail("'", arg, "' has ", rows, " row", if (rows != 1L) "s", " and ", cols, " column",
       if (cols != 1L) "s", "; it needs at least one object (row) and one variable (column)")
}

# Most classes a decision may have, as the library allows: every tuple's
# counter holds one part per class, and past a few hundred classes most of
# them have too few objects for their counts to mean anything.
max_decision_classes <- 256L

# The decision as integer class codes 0, 1, ..., with the label of each code
# (named by the code): a factor's levels that occur, in level order; the
# sorted distinct values of a character, logical or whole-number vector.
as_decision <- function(y, objects, arg = "y") {
  if (is.null(y)) fail("'", arg, "' (the decision) is missing")
  check_decision_length(y, objects, arg)
  if (anyNA(y)) {
    fail("'", arg, "' has ", sum(is.na(y)), " missing value",
         if (sum(is.na(y)) > 1L) "s", " (first at position ", which(is.na(y))[1],
         "); every object needs a decision")
  }
  if (is.character(y)) y <- factor(as.vector(y))
  if (is.factor(y)) {
    # A subset of a data set keeps the levels it no longer has, as in
    # subset(iris, Species != "setosa"); model functions drop them too.
    y <- droplevels(y)
    code <- as.integer(y) - 1L
    labels <- levels(y)
  } else if (is.logical(y)) {
    code <- as.integer(y)
    labels <- c("FALSE", "TRUE")
  } else if (is.numeric(y) && !inherits(y, "integer64")) {
    values <- sort(unique(as.vector(y)))
    if (any(!is.finite(values) | values != round(values))) {
      odd <- values[!is.finite(values) | values != round(values)]
      fail("'", arg, "' must hold class codes (whole numbers), a logical vector, a factor ",
           "or a character vector; its values include ", quoted(format(odd, trim = TRUE)),
           "; cut a numeric outcome into classes first, as with cut()")
    }
    if (length(values) <= 2L && all(values %in% c(0, 1))) values <- c(0, 1)
    code <- if (identical(values, c(0, 1)) && is.integer(y) && is.null(attributes(y))) y
            else match(as.vector(y), values) - 1L
    labels <- format(values, trim = TRUE, scientific = FALSE)
  } else {
    fail("'", arg, "' must be class codes (whole numbers), a logical vector, a factor or a ",
         "character vector, not of class '", class(y)[1], "'",
         if (inherits(y, "integer64")) " (use as.integer(y))" else "")
  }
  counts <- tabulate(code + 1L, nbins = length(labels))
  if (sum(counts > 0L) < 2L) {
    fail("'", arg, "' is constant: all ", objects, " objects have the decision '",
         labels[counts > 0L], "'; the search needs objects of at least two classes")
  }
  if (length(labels) > max_decision_classes) {
    fail("'", arg, "' has ", length(labels), " classes, more than the ", max_decision_classes,
         " a decision may have: each class needs its own part of every counter, and with ",
         "so many classes most have too few objects to count; merge classes or cut the ",
         "outcome into fewer")
  }
  list(code = code, labels = stats::setNames(labels, seq_along(labels) - 1L))
}
