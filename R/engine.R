# Choice of the search implementation and the calls into the library.

engines <- c(scalar = 0L, avx = 1L, avx2 = 2L)
engine_lanes <- c(scalar = 1L, avx = 4L, avx2 = 8L)

# State kept for the session: which vector engines were seen to work.
session <- new.env(parent = emptyenv())

# Whether the processor has what the AVX and AVX2 engines need.
processor_support <- function() .Call("zelvora_processor", PACKAGE = "zelvora")

# The OpenMP thread count that a search started now would use.
openmp_threads <- function() .Call("zelvora_threads", PACKAGE = "zelvora")

# Whether a vector engine gives the scalar engine's gains on a small fixed
# problem; checked once per session, so that "auto" never picks an engine
# that does not work in this build.
engine_works <- function(engine) {
  known <- session$works[[engine]]
  if (!is.null(known)) return(known)
  i <- seq_len(64)
  x <- cbind((i * 37) %% 64, (i * 11) %% 64, (i * 5) %% 64) / 64
  y <- as.integer((x[, 1] > 0.5) != (x[, 2] > 0.5))
  gains <- function(impl) {
    tryCatch(search_call(x, y, integer(0), 0L, impl, 2L, 1L, 8L, 7, 0.5, 1, 0L, 0, 0L),
             error = function(e) rep(NA_real_, ncol(x)))
  }
  reference <- gains(0L)
  found <- gains(engines[[engine]])
  works <- all(is.finite(found)) && max(reference) > 0 &&
    isTRUE(all.equal(found, reference, tolerance = 1e-4))
  if (is.null(session$works)) session$works <- list()
  session$works[[engine]] <- works
  works
}

# The engine that runs: the one asked for, or for "auto" the widest one that
# the processor supports, that works, and whose lane count divides the
# number of discretizations (so that every discretization is searched).
choose_engine <- function(engine, discretizations) {
  supported <- processor_support()
  if (engine == "auto") {
    for (candidate in c("avx2", "avx")) {
      if (supported[[candidate]] && discretizations %% engine_lanes[[candidate]] == 0L &&
          engine_works(candidate)) {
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
  .Call("zelvora_search", data, decision, focus, as.integer(output_type),
        as.integer(implementation), as.integer(tuple_size), as.integer(thresholds),
        as.integer(discretizations), as.double(seed), as.double(spread),
        as.double(pseudo_count), as.integer(reduction), as.double(gain_threshold),
        as.integer(threads), PACKAGE = "zelvora")
}
