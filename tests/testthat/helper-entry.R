# Calls the raw entry point with named arguments; returns the .C result list.
zelvora_c <- function(data, decision, implementation = 0L, output_type = 0L,
                      tuple_size = 1L, thresholds = 1L, discretizations = 4L,
                      seed = 1L, spread = 0.5, pseudo_count = 0, reduction = 0L,
                      gain_threshold = 0, focus = integer(0),
                      focus_count = length(focus),
                      result = rep(-1, ncol(data)), naok = FALSE) {
  .C("Zelvora",
     as.integer(implementation), as.integer(output_type),
     as.integer(nrow(data)), as.integer(ncol(data)), as.integer(tuple_size),
     as.integer(thresholds), as.integer(discretizations), as.integer(seed),
     as.double(spread), as.double(pseudo_count), as.integer(reduction),
     as.double(gain_threshold), as.integer(focus), as.integer(focus_count),
     as.double(data), as.integer(decision), as.double(result),
     NAOK = naok, PACKAGE = "zelvora")
}

# A data set whose decision is the exclusive-or of columns 1 and 2.
xor_data <- function(n = 400, p = 8, seed = 11) {
  set.seed(seed)
  x <- matrix(runif(n * p), n, p)
  y <- as.integer((x[, 1] > 0.5) != (x[, 2] > 0.5))
  list(x = x, y = y)
}
