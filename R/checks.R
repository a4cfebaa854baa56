# Argument checks and conversions shared by the user-level functions. Every
# check runs before any C++ code; messages name the argument and say what to
# fix.

fail <- function(...) stop(paste0(...), call. = FALSE)

# Quotes and joins names for a message, at most `max` of them.
quoted <- function(x, max = 5L) {
  shown <- paste0("'", utils::head(x, max), "'", collapse = ", ")
  if (length(x) > max) paste0(shown, " and ", length(x) - max, " more") else shown
}

# A single whole number within [lower, upper], returned as an integer.
check_count <- function(value, name, lower = 1, upper = .Machine$integer.max) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      !is.finite(value) || value != round(value)) {
    fail("'", name, "' must be one whole number, not ", describe_value(value))
  }
  if (value < lower || value > upper) {
    range <- if (upper == .Machine$integer.max) paste0("at least ", lower)
             else paste0("from ", lower, " to ", upper)
    fail("'", name, "' must be ", range, ", not ", format(value))
  }
  as.integer(value)
}

# A single finite number within [lower, upper].
check_number <- function(value, name, lower = -Inf, upper = Inf) {
  if (!is.numeric(value) || length(value) != 1L || !is.finite(value)) {
    fail("'", name, "' must be one finite number, not ", describe_value(value))
  }
  if (value < lower || value > upper) {
    range <- if (is.infinite(upper)) paste0("at least ", lower)
             else paste0("from ", lower, " to ", upper)
    fail("'", name, "' must be ", range, ", not ", format(value))
  }
  as.double(value)
}

describe_value <- function(value) {
  if (is.null(value)) return("NULL")
  if (length(value) != 1L) return(paste0("a ", class(value)[1], " of length ", length(value)))
  if (is.numeric(value) || is.logical(value)) return(format(value))
  paste0("a ", class(value)[1])
}

# Rejects arguments that no method takes (a misspelt name would otherwise be
# ignored without a word).
check_no_dots <- function(...) {
  extra <- list(...)
  if (length(extra) == 0L) return(invisible())
  labels <- names(extra)
  if (is.null(labels)) labels <- rep("", length(extra))
  labels[labels == ""] <- "(unnamed)"
  fail("unknown argument", if (length(extra) > 1L) "s", ": ", quoted(labels),
       "; see the help page for the arguments")
}

# Column names of x, with V1, V2, ... for those that are missing.
variable_names <- function(x) {
  labels <- colnames(x)
  if (is.null(labels)) labels <- rep("", ncol(x))
  missing <- is.na(labels) | labels == ""
  labels[missing] <- paste0("V", seq_len(ncol(x))[missing])
  labels
}

# The measurements as a double matrix, objects by variables. A double matrix
# is returned as it is (no copy), so its column names may be missing: take
# them from variable_names(). Integer and logical matrices and data frames
# are converted.
as_measurements <- function(x, arg = "x") {
  if (is.data.frame(x)) {
    usable <- vapply(x, function(col) {
      is.null(dim(col)) && (is.numeric(col) || is.logical(col)) && !is.factor(col)
    }, logical(1))
    if (!all(usable)) {
      bad <- names(x)[!usable]
      kinds <- vapply(x[!usable], function(col) class(col)[1], character(1))
      fail("'", arg, "' must have numeric, integer or logical columns only; ",
           quoted(paste0(bad, " (", kinds, ")")), if (length(bad) > 1L) " are not" else " is not",
           ". Convert them to numbers or leave them out")
    }
    labels <- variable_names(x)
    if (nrow(x) == 0L || ncol(x) == 0L) empty_data(arg, nrow(x), ncol(x))
    m <- unlist(lapply(x, as.double), use.names = FALSE)
    dim(m) <- c(nrow(x), ncol(x))
    dimnames(m) <- list(if (.row_names_info(x) > 0L) row.names(x), labels)
    return(m)
  }
  if (!is.matrix(x)) {
    if (is.null(dim(x)) && (is.numeric(x) || is.logical(x))) {
      fail("'", arg, "' must be a matrix or a data frame with one column per variable; ",
           "for a single variable use matrix(", arg, ")")
    }
    fail("'", arg, "' must be a numeric matrix or a data frame, not ",
         paste0("a ", class(x)[1]))
  }
  if (!(is.numeric(x) || is.logical(x))) {
    fail("'", arg, "' must be a numeric, integer or logical matrix, not a ",
         typeof(x), " matrix")
  }
  if (nrow(x) == 0L || ncol(x) == 0L) empty_data(arg, nrow(x), ncol(x))
  # Any change to a double matrix, even of its names, would copy it.
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

empty_data <- function(arg, rows, cols) {
  fail("'", arg, "' has ", rows, " row", if (rows != 1L) "s", " and ", cols, " column",
       if (cols != 1L) "s", "; it needs at least one object (row) and one variable (column)")
}

# Stops when x holds NA, NaN or an infinite value, naming the columns. The
# scan reads x in place.
check_finite <- function(x, arg = "x") {
  # min() and max() are primitives that read x without copying it.
  if (!anyNA(x) && is.finite(min(x)) && is.finite(max(x))) return(invisible())
  bad <- colSums(!is.finite(x)) > 0
  labels <- variable_names(x)[bad]
  first <- which(!is.finite(x[, which(bad)[1]]))[1]
  fail("'", arg, "' has missing (NA, NaN) or infinite values in ",
       if (length(labels) == 1L) "column " else paste0(length(labels), " columns: "),
       quoted(labels), " (first in row ", first, " of column '", labels[1], "'). ",
       "Remove or impute them first")
}

# The decision as an integer vector of 0 and 1, with the labels that were
# mapped to 0 and 1.
as_decision <- function(y, objects, arg = "y") {
  if (is.null(y)) fail("'", arg, "' (the decision) is missing")
  one_column <- length(dim(y)) == 1L || (length(dim(y)) == 2L && ncol(y) == 1L)
  if (!is.null(dim(y)) && !one_column) {
    fail("'", arg, "' must be a vector with one decision per object, not a ",
         paste(dim(y), collapse = " x "), " array")
  }
  if (length(y) != objects) {
    fail("'", arg, "' has ", length(y), " value", if (length(y) != 1L) "s",
         " but 'x' has ", objects, " row", if (objects != 1L) "s",
         " (objects); give one decision per object")
  }
  if (anyNA(y)) {
    fail("'", arg, "' has ", sum(is.na(y)), " missing value",
         if (sum(is.na(y)) > 1L) "s", " (first at position ", which(is.na(y))[1],
         "); every object needs a decision")
  }
  if (is.factor(y)) {
    lv <- levels(y)
    if (length(lv) != 2L) {
      fail("'", arg, "' must be two-class, but the factor has ", length(lv), " level",
           if (length(lv) != 1L) "s", if (length(lv) > 0L) paste0(" (", quoted(lv), ")"),
           if (length(lv) > 2L) "; merge them or use droplevels() on a subset" else "")
    }
    code <- as.integer(y) - 1L
    labels <- lv
  } else if (is.logical(y)) {
    code <- as.integer(y)
    labels <- c("FALSE", "TRUE")
  } else if (is.numeric(y)) {
    values <- sort(unique(as.vector(y)))
    if (!all(values %in% c(0, 1))) {
      fail("'", arg, "' must be two-class: 0/1 numbers, a logical vector or a factor ",
           "with two levels; its values include ",
           quoted(format(setdiff(values, c(0, 1)), trim = TRUE)),
           if (identical(values, c(1, 2))) " (recode 1/2 to 0/1, or use factor(y))" else "")
    }
    code <- if (is.integer(y) && is.null(attributes(y))) y else as.integer(y)
    labels <- c("0", "1")
  } else {
    fail("'", arg, "' must be 0/1 numbers, a logical vector or a factor with two levels, ",
         "not a ", class(y)[1], if (is.character(y)) " (use factor(y))" else "")
  }
  counts <- tabulate(code + 1L, nbins = 2L)
  if (any(counts == 0L)) {
    fail("'", arg, "' is constant: all ", objects, " objects have the decision '",
         labels[counts > 0L], "'; the search needs objects of both classes")
  }
  list(code = code, labels = stats::setNames(labels, c("0", "1")))
}

# Focus variables as ascending, unique 1-based column numbers.
focus_columns <- function(focus, labels) {
  if (is.null(focus)) return(integer(0))
  if (length(focus) == 0L) {
    fail("'focus' is empty; use focus = NULL to search all tuples")
  }
  if (anyNA(focus)) fail("'focus' has missing values")
  if (is.character(focus)) {
    unknown <- setdiff(focus, labels)
    if (length(unknown) > 0L) {
      fail("unknown focus variable", if (length(unknown) > 1L) "s", ": ", quoted(unknown),
           "; 'focus' takes column names of 'x' or column numbers")
    }
    repeated <- intersect(focus, labels[duplicated(labels)])
    if (length(repeated) > 0L) {
      fail("focus variable ", quoted(repeated), " names more than one column; ",
           "give column numbers instead")
    }
    columns <- match(focus, labels)
  } else if (is.numeric(focus)) {
    if (any(focus != round(focus))) fail("'focus' column numbers must be whole numbers")
    outside <- focus[focus < 1 | focus > length(labels)]
    if (length(outside) > 0L) {
      fail("'focus' column numbers must lie in 1 to ", length(labels), " (the columns of 'x'); ",
           "got ", paste(format(outside), collapse = ", "))
    }
    columns <- as.integer(focus)
  } else {
    fail("'focus' must be column names or column numbers, not a ", class(focus)[1])
  }
  sort(unique(columns))
}

# Bytes that the system could still give this process, or NA when unknown.
available_memory <- function() {
  info <- "/proc/meminfo"
  if (!file.exists(info)) return(NA_real_)
  lines <- tryCatch(readLines(info, warn = FALSE), error = function(e) character(0))
  line <- grep("^MemAvailable:", lines, value = TRUE)
  if (length(line) != 1L) return(NA_real_)
  as.double(gsub("[^0-9]", "", line)) * 1024
}

format_bytes <- function(bytes) {
  units <- c("bytes", "kB", "MB", "GB", "TB", "PB", "EB")
  power <- max(0, min(length(units) - 1, floor(log(max(bytes, 1), 1000))))
  paste(format(signif(bytes / 1000^power, 3)), units[power + 1])
}

# Stops when a search or a discretization could not fit in memory, saying
# about how much it would take: the float copy of the data and its classes
# (once more in lane order for a vector engine with `lanes` > 1), and every
# thread's counters (lanes x cells of floats and of integer counts per decision).
# With `packed`, the classes are bit masks (one per class but the last) and
# every thread holds one variable's classes while it packs them.
check_memory <- function(objects, variables, discretizations, thresholds, tuple_size,
                         threads, lanes = 1L, result_bytes = 0,
                         available = available_memory(), packed = FALSE) {
  classes <- thresholds + 1
  cells <- classes^tuple_size
  per_thread <- lanes * (16 * cells + 8 * cells / classes)
  if (cells > .Machine$integer.max) {
    fail("tuple_size = ", tuple_size, " with thresholds = ", thresholds, " needs counters of ",
         classes, "^", tuple_size, " = ", format(signif(cells, 3)),
         " cells per decision (", format_bytes(per_thread), " per thread), more than the ",
         "largest counter (2^31 - 1 cells); use fewer thresholds or a smaller tuple_size")
  }
  copies <- if (lanes > 1L) 2 else 1
  data_bytes <- 4 * objects * variables * (copies * discretizations + 1) + 8 * objects
  if (packed) {
    mask_bytes <- 64 * max(1, ceiling(objects / 512))
    data_bytes <- 4 * objects * variables + 8 * objects +
      variables * discretizations * (thresholds * mask_bytes + 8 * classes)
    per_thread <- per_thread + 4 * discretizations * objects
  }
  counter_bytes <- per_thread * threads
  total <- data_bytes + counter_bytes + result_bytes
  if (!is.na(available) && total > available) {
    fail("this search would take ", format_bytes(total), " of memory (",
         format_bytes(data_bytes), " for ", discretizations, " discretizations of ",
         objects, " x ", variables, " values, ", format_bytes(counter_bytes),
         " for the counters of ", threads, " thread", if (threads != 1) "s",
         if (result_bytes > 0) paste0(", ", format_bytes(result_bytes), " for the result"),
         "), but only ", format_bytes(available), " is available; use fewer ",
         "discretizations, thresholds or threads, or a smaller tuple_size")
  }
  invisible(total)
}

# The seed: given, or drawn from R's random number generator.
check_seed <- function(seed) {
  if (is.null(seed)) return(as.double(sample.int(.Machine$integer.max, 1L)))
  check_number(seed, "seed")
  if (seed != round(seed) || seed < 0 || seed > 4294967295) {
    fail("'seed' must be a whole number from 0 to 4294967295, not ", format(seed))
  }
  as.double(seed)
}

# One of `choices`; the whole vector (the default) means the first.
check_choice <- function(value, choices, name) {
  if (identical(value, choices)) return(choices[1])
  if (is.character(value) && length(value) == 1L && value %in% choices) return(value)
  fail("'", name, "' must be one of ", paste0("\"", choices, "\"", collapse = ", "),
       ", not ", if (is.character(value) && length(value) == 1L) paste0("\"", value, "\"")
                 else describe_value(value))
}

# The thread count of one call: `threads`, else the option zelvora.threads,
# else 0 (OpenMP's default).
check_threads <- function(threads) {
  if (is.null(threads)) threads <- getOption("zelvora.threads")
  if (is.null(threads)) return(0L)
  check_count(threads, "threads", lower = 1)
}
