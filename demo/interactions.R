# Finds the planted exclusive-or pair of the bundled example: one variable at
# a time it is invisible, two at a time it tops the ranking.
library(zelvora)

data(planted_pair, package = "zelvora")
pair <- c("x07", "x19")

cat("planted_pair: ", nrow(planted_pair), " objects, ", ncol(planted_pair) - 1,
    " variables; the decision is the exclusive-or of ", pair[1], " and ", pair[2],
    "\n\n", sep = "")

single <- rank_variables(class ~ ., data = planted_pair, tuple_size = 1, seed = 2026)
print(single, n = 8)
cat("Ranks of the pair one variable at a time:",
    paste0(pair, " #", single$rank[match(pair, single$variable)], collapse = ", "), "\n\n")

pairs <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 2026)
print(pairs, n = 8)
cat("Ranks of the pair in pairs:",
    paste0(pair, " #", pairs$rank[match(pair, pairs$variable)], collapse = ", "), "\n\n")

tuples <- gain_tuples(class ~ ., data = planted_pair, tuple_size = 2, seed = 2026)
print(tuples, n = 5)

png_file <- Sys.getenv("ZELVORA_DEMO_PNG", file.path(tempdir(), "interactions.png"))
grDevices::png(png_file, width = 1350, height = 450)
old <- graphics::par(mfrow = c(1, 3), cex = 0.9)
plot(single, n = 12)
plot(pairs, n = 12)
plot(tuples, n = 12)
graphics::par(old)
invisible(grDevices::dev.off())
cat("\nPlot of both rankings and what the pairs add written to", normalizePath(png_file), "\n")
