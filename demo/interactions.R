# Finds a planted exclusive-or pair through the raw entry point: one variable
# at a time it is invisible, two at a time it tops the ranking.
library(zelvora)

set.seed(2026)
n <- 300
p <- 30
x <- matrix(runif(n * p), n, p, dimnames = list(NULL, sprintf("V%02d", seq_len(p))))
y <- as.integer((x[, 7] > 0.5) != (x[, 19] > 0.5))

rank_by <- function(tuple_size) {
  out <- .C("Zelvora", 0L, 0L, nrow(x), ncol(x), as.integer(tuple_size), 1L, 16L,
            42L, 0.5, 1, 0L, 0, integer(0), 0L, as.double(x), y, double(ncol(x)),
            PACKAGE = "zelvora")
  gains <- out[[17]]
  top <- order(gains, decreasing = TRUE)[1:5]
  data.frame(variable = colnames(x)[top], gain = round(gains[top], 3))
}

cat("Top variables, one at a time:\n")
print(rank_by(1), row.names = FALSE)
cat("\nTop variables, in pairs:\n")
print(rank_by(2), row.names = FALSE)
