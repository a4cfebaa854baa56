# Choice of the search engine and the calls into the library.

# The library's engine table: name, lanes, needs, supported, max_thresholds,
# max_tuple_size (NA: no limit), popcount (the popcount path that the bits
# engine counts with on this processor; NA for the others), finishing_lanes
# (how many discretizations the bits engine finishes at once in vector lanes
# after counting: 8 with AVX-512, 4 with AVX2, else 1, pairs of two classes
# always one at a time; NA for the others),
# one row per engine, in the library's order.
# The table is fixed for the process (the processor's checks run once), so it
# is built once: searches with shuffled decisions look engines up by the hundred.
engine_table <- function() {
  if (is.null(session_cache$engines)) {
    session_cache$engines <- as.data.frame(.Call(zelvora_engines), stringsAsFactors = FALSE)
  }
  session_cache$engines
}
session_cache <- new.env(parent = emptyenv())

# The engine names that the R API accepts.
engine_names <- function() engine_table()$name

# Whether this processor runs each engine, by engine name.
processor_support <- function() {
  table <- engine_table()
  supported <- table$supported
  names(supported) <- table$name
  supported
}

# The core's thread count for a search that names none ("default") and the
# most threads it lets a search use ("limit").
thread_counts <- function() .Call(zelvora_threads)

# Sets the thread count of calls that name none, the raw .C entry's included;
# returns the previous count.
set_default_threads <- function(threads) .Call(zelvora_set_threads, threads)

# The engine that runs: the one asked for, refused with the library's reason
# when it cannot run this search, or for "auto" the one the library's engine
# table picks for this shape.
choose_engine <- function(engine, discretizations, thresholds = 1L, tuple_size = 1L,
                          decision_classes = 2L) {
  chosen <- .Call(zelvora_choose_engine, engine, as.integer(discretizations),
                  as.integer(thresholds), as.integer(tuple_size), as.integer(decision_classes))
  if (nzchar(chosen[["refusal"]])) fail(chosen[["refusal"]])
  chosen[["engine"]]
}

# The index of an engine in the library's table.
engine_index <- function(engine) match(engine, engine_names()) - 1L

# Lanes of an engine: how many discretizations it copies and searches together.
engine_lanes <- function(engine) {
  table <- engine_table()
  table$lanes[table$name == engine]
}

# The library's search on a checked double matrix, integer class codes 0, 1, ... and
# ascending 1-based focus columns.
search_call <- function(data, decision, focus, output_type, implementation, tuple_size,
                        thresholds, discretizations, seed, spread, pseudo_count,
                        reduction, gain_threshold, threads, range = NULL,
                        progress = NULL, max_rows = NULL, refuse_missing = FALSE) {
  .Call(zelvora_search, data, decision, focus, as.integer(output_type),
        as.integer(implementation), as.integer(tuple_size), unname(as.integer(thresholds)),
        as.integer(discretizations), as.double(seed), as.double(spread),
        as.double(pseudo_count), as.integer(reduction), as.double(gain_threshold),
        as.integer(threads), if (!is.null(range)) as.double(range), progress,
        if (!is.null(max_rows)) as.double(max_rows), isTRUE(refuse_missing))
}
