# Choice of the search engine and the calls into the library.

# The library's engine table: name, lanes, needs, supported, max_thresholds,
# max_tuple_size (NA: no limit), one row per engine, in the library's order.
engine_table <- function() {
  as.data.frame(.Call(zelvora_engines), stringsAsFactors = FALSE)
}

# The engine names that the R API accepts.
engine_names <- function() engine_table()$name

# Whether the processor has what the AVX and AVX2 engines need.
processor_support <- function() .Call(zelvora_processor)

# The core's thread count for a search that names none ("default") and the
# most threads it lets a search use ("limit").
thread_counts <- function() .Call(zelvora_threads)

# Sets the thread count of calls that name none, the raw .C entry's included;
# returns the previous count.
set_default_threads <- function(threads) .Call(zelvora_set_threads, threads)

# Whether row `e` of the engine table can run a search of this shape.
engine_handles <- function(e, discretizations, thresholds, tuple_size) {
  e$supported && discretizations %% e$lanes == 0L &&
    (is.na(e$max_thresholds) || thresholds <= e$max_thresholds) &&
    (is.na(e$max_tuple_size) || tuple_size <= e$max_tuple_size)
}

# The engine that runs: the one asked for, or for "auto" the bit-sliced engine
# wherever it handles the search (make bench measures it faster than every
# counting engine for all the tuple sizes and thresholds it handles, although
# its popcounts grow with the square or cube of the class count), else the
# widest counting engine that the processor supports and whose lane count
# divides the number of discretizations (so that every discretization is
# searched), as long as its lane counter stays small: from about 256 cells per
# decision on, the lanes' counters outgrow the caches and the scalar engine is
# as fast or faster (2D, 1000 objects, one thread: avx2 takes 0.83x the scalar
# time at 8 thresholds, 1.03x at 15, 1.39x at 31), and a lane block is one
# unit of work that an interrupt waits for.
vector_cells_limit <- 128
choose_engine <- function(engine, discretizations, thresholds = 1L, tuple_size = 1L) {
  table <- engine_table()
  rows <- split(table, seq_len(nrow(table)))
  names(rows) <- table$name
  if (engine == "auto") {
    if (engine_handles(rows$bits, discretizations, thresholds, tuple_size)) {
      return("bits")
    }
    counting <- table[is.na(table$max_thresholds), ]
    if ((thresholds + 1)^tuple_size > vector_cells_limit) counting <- counting[counting$lanes == 1L, ]
    for (candidate in counting$name[order(-counting$lanes)]) {
      if (engine_handles(rows[[candidate]], discretizations, thresholds, tuple_size)) {
        return(candidate)
      }
    }
    return("scalar")
  }
  e <- rows[[engine]]
  if (!e$supported) {
    fail("engine = \"", engine, "\" needs a processor with ", e$needs,
         ", which this one lacks; use engine = \"auto\" or \"scalar\"")
  }
  if (discretizations %% e$lanes != 0L) {
    fail("engine = \"", engine, "\" searches discretizations in blocks of ", e$lanes,
         ", so 'discretizations' (", discretizations, ") must be a multiple of ", e$lanes,
         "; use engine = \"auto\" to fall back to another engine")
  }
  if (!is.na(e$max_thresholds) && thresholds > e$max_thresholds) {
    fail("engine = \"", engine, "\" handles at most ", e$max_thresholds,
         " thresholds, not ", thresholds, "; use engine = \"auto\" or \"scalar\"")
  }
  if (!is.na(e$max_tuple_size) && tuple_size > e$max_tuple_size) {
    fail("engine = \"", engine, "\" handles tuples of at most ", e$max_tuple_size,
         " variables, not ", tuple_size, "; use engine = \"auto\" or \"scalar\"")
  }
  engine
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
                        progress = NULL, max_rows = NULL) {
  .Call(zelvora_search, data, decision, focus, as.integer(output_type),
        as.integer(implementation), as.integer(tuple_size), as.integer(thresholds),
        as.integer(discretizations), as.double(seed), as.double(spread),
        as.double(pseudo_count), as.integer(reduction), as.double(gain_threshold),
        as.integer(threads), if (!is.null(range)) as.double(range), progress,
        if (!is.null(max_rows)) as.double(max_rows))
}
