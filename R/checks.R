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
  refuse_integer64(value, name)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      !is.finite(value) || value != round(value)) {
    fail("'", name, "' must be one whole number, not ", describe_value(value))
  }
  if (value > upper) {
    fail("'", name, "' is too large: ", format(value, scientific = FALSE),
         " is more than its limit of ", format(upper, scientific = FALSE))
  }
  if (value < lower) {
    fail("'", name, "' must be at least ", lower, ", not ", format(value))
  }
  as.integer(value)
}

# bit64's integer64 stores its integers in the bits of doubles, which R's
# arithmetic reads as tiny or huge doubles.
refuse_integer64 <- function(value, name) {
  if (inherits(value, "integer64")) {
    fail("'", name, "' is an integer64 vector (package bit64), whose values R reads ",
         "as unrelated doubles; convert it first, with as.integer() or as.double()")
  }
}

# A single finite number within [lower, upper].
check_number <- function(value, name, lower = -Inf, upper = Inf) {
  refuse_integer64(value, name)
  if (!is.numeric(value) || length(value) != 1L || !is.finite(value)) {
    fail("'", name, "' must be one finite number, not ", describe_value(value))
  }
  if (value > upper) {
    fail("'", name, "' is too large: ", format(value), " is more than its limit of ",
         format(upper, scientific = upper >= 1e15))
  }
  if (value < lower) fail("'", name, "' must be at least ", lower, ", not ", format(value))
  as.double(value)
}

describe_value <- function(value) {
  if (is.null(value)) return("NULL")
  if (length(value) != 1L) return(paste0("a ", class(value)[1], " of length ", length(value)))
  if (is.numeric(value) || is.logical(value)) return(format(value))
  if (is.character(value) && !is.na(value)) return(paste0("\"", value, "\""))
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
# about how much it would take. The library's engine record estimates what
# the engine allocates at its peak (a tuple size of 0: a discretization into
# an R array); `report_rows` is how many rows of a tuple report are kept (0
# for the per-variable maxima), `unordered` whether some variables are
# unordered; counters have one part per decision class (`decision_classes`);
# `classes` is every variable's class count (NULL: thresholds + 1 for all).
# Returns the estimate's parts, in bytes.
check_memory <- function(objects, variables, discretizations, thresholds, tuple_size,
                         threads, engine = "scalar", report_rows = 0, unordered = FALSE,
                         decision_classes = 2L, walk_tuples = -1, classes = NULL,
                         focus_variables = 0L, few_values = c(0L, 0L),
                         available = available_memory()) {
  threads <- max(threads, 1)
  bytes <- memory_estimate(objects, variables, discretizations, thresholds, tuple_size, threads,
                           engine, report_rows, unordered, decision_classes, walk_tuples,
                           classes, focus_variables, few_values)
  total <- sum(bytes)
  # The system is not asked (a read of /proc/meminfo) for what any machine
  # that runs R has free.
  if (missing(available) && total < small_memory) return(invisible(bytes))
  if (!is.na(available) && total > available) {
    discretizing <- attr(bytes, "cutting_threads")
    result <- if (tuple_size == 0) "the result" else if (report_rows > 0) "the report" else
      "the maxima"
    parts <- c(paste0(format_bytes(bytes[["classes"]]), " for ", discretizations,
                      " discretizations of ", objects, " x ", variables, " values"),
               paste0(format_bytes(bytes[["cutting"]]), " for cutting them on ", discretizing,
                      " thread", if (discretizing != 1) "s"),
               if (tuple_size > 0) paste0(format_bytes(bytes[["search"]]),
                                          " for the counters of ", threads, " thread",
                                          if (threads != 1) "s", " and the gains"),
               paste0(format_bytes(bytes[["result"]]), " for ", result))
    fail("this ", if (tuple_size > 0) "search" else "discretization", " would take ",
         format_bytes(total), " of memory (", paste(parts, collapse = ", "),
         "), but only ", format_bytes(available), " is available; use fewer ",
         "discretizations, thresholds or threads",
         if (tuple_size > 0) ", or a smaller tuple_size")
  }
  invisible(bytes)
}

# Bytes that any machine running R has free.
small_memory <- 64 * 2^20

# The library's estimate of the bytes a search allocates at its peak, by what
# they are for; `walk_tuples`: the tuples walked (a shard's, a focused walk's),
# -1 for every tuple of the size; `focus_variables`: those of a focused walk;
# `few_values`: the most distinct values of a variable of at most four and
# the count of such variables (few_values()).
memory_estimate <- function(objects, variables, discretizations, thresholds, tuple_size,
                            threads, engine, report_rows = 0, unordered = FALSE,
                            decision_classes = 2L, walk_tuples = -1, classes = NULL,
                            focus_variables = 0L, few_values = c(0L, 0L)) {
  .Call(zelvora_memory_estimate, engine_index(engine), as.integer(objects),
        as.integer(variables), as.integer(discretizations), as.integer(thresholds),
        as.integer(tuple_size), as.integer(threads), as.double(report_rows),
        isTRUE(unordered), as.integer(decision_classes), as.double(walk_tuples),
        as.integer(if (is.null(classes)) integer() else classes), as.integer(focus_variables),
        as.integer(few_values[[1L]]), as.integer(few_values[[2L]]))
}

# The most distinct values of a column of at most four (binary and 0/1/2
# measurements, whose triples the bits engine counts from tables of their
# own), 0 when no column has so few, and the count of such columns: a few
# values of each column settle most of them.
few_values <- function(data) {
  objects <- nrow(data)
  if (objects == 0L) return(c(0L, 0L))
  column <- if (is_sparse(data)) {
    function(j) {
      stored <- data@x[seq.int(data@p[j] + 1L, length.out = data@p[j + 1L] - data@p[j])]
      if (length(stored) < objects) c(0, stored) else stored
    }
  } else {
    function(j) data[, j]
  }
  counts <- vapply(seq_len(ncol(data)), function(j) {
    values <- column(j)
    if (length(unique(values[seq_len(min(length(values), 16L))])) > 4L) return(0L)
    n <- length(unique(values))
    if (n <= 4L) n else 0L
  }, integer(1))
  c(max(counts, 0L), sum(counts > 0L))
}

# Bytes of the library's large buffers now and at their peak since the last
# reset (reset = TRUE starts the peak again).
memory_counter <- function(reset = FALSE) .Call(zelvora_memory_counter, reset)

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

# The thread count of one call, always at least 1: `threads` when given, else
# the option zelvora.threads, else OMP_NUM_THREADS, else every logical
# processor. A count above the limit (OMP_THREAD_LIMIT, a few threads per
# logical processor, what the address-space limit and OMP_STACKSIZE allow) is
# capped with a warning: the OpenMP runtime ends the process when it cannot
# create a thread.
check_threads <- function(threads) {
  counts <- thread_counts()
  name <- "threads"
  if (is.null(threads)) {
    threads <- getOption("zelvora.threads")
    name <- "option zelvora.threads"
  }
  if (is.null(threads)) {
    threads <- env_count("OMP_NUM_THREADS")
    name <- "OMP_NUM_THREADS"
  }
  if (is.na(threads)) threads <- counts[["default"]]
  threads <- check_count(threads, name, lower = 1)
  # A build without OpenMP, or a forked child, runs everything on one thread
  # whatever is asked: nothing for the user to change, so no warning.
  if (!counts[["parallel"]]) return(1L)
  limit <- min(counts[["limit"]], env_count("OMP_THREAD_LIMIT"), na.rm = TRUE)
  if (threads > limit) {
    warning(name, " = ", threads, " is more than this machine allows (", limit,
            " threads: OMP_THREAD_LIMIT, ", thread_factor, " per logical processor, ",
            "and the thread stacks that the address-space limit and OMP_STACKSIZE allow); ",
            "using ", limit, call. = FALSE)
    threads <- as.integer(limit)
  }
  threads
}

# Threads the core may start per logical processor (as in the C++ core).
thread_factor <- 4L

# A positive whole number from an environment variable (the first of a
# comma-separated list, as OpenMP reads OMP_NUM_THREADS), or NA.
env_count <- function(name) {
  value <- suppressWarnings(as.numeric(strsplit(Sys.getenv(name), ",", fixed = TRUE)[[1]][1]))
  if (length(value) == 1L && is.finite(value) && value >= 1 && value == round(value) &&
      value <= .Machine$integer.max) value else NA_real_
}
