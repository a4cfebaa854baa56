# The classes that the search counts, for inspection and for other packages.

discretize <- function(x, thresholds = 1, discretizations = 1, seed = NULL, spread = 0.5,
                       na_action = c("fail", "omit", "level"), threads = NULL) {
  complete <- prepare_data(x, NULL, na_action)
  data <- complete$data
  thresholds <- check_thresholds(thresholds, variable_names(data))
  classes <- variable_classes(data, thresholds)
  discretizations <- check_count(discretizations, "discretizations", lower = 1)
  spread <- check_number(spread, "spread", lower = 0, upper = 1)
  threads <- check_threads(threads)
  objects <- nrow(data)
  variables <- ncol(data)
  cells <- as.double(objects) * variables * discretizations
  if (cells > 2^52) {
    fail("the classes of ", discretizations, " discretizations of ", objects, " x ",
         variables, " values do not fit in one R array")
  }
  check_memory(objects, variables, discretizations, max(classes, 2L) - 1L, 0L, threads,
               unordered = any(attr(data, "unordered_levels") > 0))
  seed <- check_seed(seed)
  classes <- as_user_error(.Call(zelvora_discretize, data, unname(thresholds), discretizations,
                                 seed, spread, threads))
  dimnames(classes) <- list(rownames(data), variable_names(data), NULL)
  attr(classes, "parameters") <- list(thresholds = thresholds,
                                      discretizations = discretizations, seed = seed,
                                      spread = spread, omitted = complete$omitted)
  classes
}
