# Makes data/planted_pair.rda; run from the package folder:
#   Rscript data-raw/planted_pair.R
# 300 objects and 40 variables. The decision is the exclusive-or of x07 and
# x19 (with 5% of the decisions flipped), so that neither of the two carries
# any information about it alone; x03, x11 and x25 are shifted by the
# decision and are informative one at a time; the other 35 are uniform noise.
set.seed(20260101, kind = "Mersenne-Twister", normal.kind = "Inversion",
         sample.kind = "Rejection")
objects <- 300
variables <- 40
x <- matrix(runif(objects * variables), objects, variables,
            dimnames = list(NULL, sprintf("x%02d", seq_len(variables))))
case <- (x[, "x07"] > 0.5) != (x[, "x19"] > 0.5)
flipped <- sample.int(objects, round(0.05 * objects))
case[flipped] <- !case[flipped]
shifts <- c(x03 = 0.6, x11 = 0.45, x25 = 0.3)
for (name in names(shifts)) {
  x[, name] <- runif(objects) + shifts[[name]] * case
}
planted_pair <- data.frame(class = factor(ifelse(case, "case", "control"),
                                          levels = c("control", "case")),
                           round(x, 4))
save(planted_pair, file = file.path("data", "planted_pair.rda"), compress = "xz")
