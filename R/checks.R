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
    if (tuple_size == 3) {  # the table of all pairs, where it fits in 256 MB
      pair_bytes <- choose(variables, 2) * discretizations * (8 * classes^2 + 8)
      if (pair_bytes <= 256 * 2^20) data_bytes <- data_bytes + pair_bytes
    }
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

check_threads <- function(threads) {
  if (is.null(threads)) return(0L)
  check_count(threads, "threads", lower = 1)
}
