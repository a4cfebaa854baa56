# Choice of the search implementation and the calls into the library.

engines <- c(scalar = 0L, avx = 1L, avx2 = 2L)
engine_lanes <- c(scalar = 1L, avx = 4L, avx2 = 8L)

# Whether the processor has what the AVX and AVX2 engines need.
processor_support <- function() .Call(zelvora_processor)

# The OpenMP thread count that a search started now would use.
openmp_threads <- function() .Call(zelvora_threads)

# The engine that runs: the one asked for, or for "auto" the widest one that
# the processor supports and whose lane count divides the number of
# discretizations (so that every discretization is searched).
choose_engine <- function(engine, discretizations) {
  supported <- processor_support()
  if (engine == "auto") {
    for (candidate in c("avx2", "avx")) {
      if (supported[[candidate]] && discretizations %% engine_lanes[[candidate]] == 0L) {
        return(candidate)
      }
    }
    return("scalar")
  }
  if (engine != "scalar") {
    if (!supported[[engine]]) {
      fail("engine = \"", engine, "\" needs a processor with ",
           if (engine == "avx") "AVX" else "AVX2 and FMA",
           ", which this one lacks; use engine = \"auto\" or \"scalar\"")
    }
    lanes <- engine_lanes[[engine]]
    if (discretizations %% lanes != 0L) {
      fail("engine = \"", engine, "\" searches discretizations in blocks of ", lanes,
           ", so 'discretizations' (", discretizations, ") must be a multiple of ", lanes,
           "; use engine = \"auto\" to fall back to another engine")
    }
  }
  engine
}

# The library's search on a checked double matrix, 0/1 integer decision and
# ascending 1-based focus columns.
search_call <- function(data, decision, focus, output_type, implementation, tuple_size,
                        thresholds, discretizations, seed, spread, pseudo_count,
                        reduction, gain_threshold, threads) {
  .Call(zelvora_search, data, decision, focus, as.integer(output_type),
        as.integer(implementation), as.integer(tuple_size), as.integer(thresholds),
        as.integer(discretizations), as.double(seed), as.double(spread),
        as.double(pseudo_count), as.integer(reduction), as.double(gain_threshold),
        as.integer(threads))
}
