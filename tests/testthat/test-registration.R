# Symbol lookup is off for the library, so a .Call whose routine is missing
# from the table, or whose argument count differs, fails only when it runs.
test_that("every .Call of the package names a registered routine with its argument count", {
  registered <- getDLLRegisteredRoutines("zelvora")$.Call
  expected <- vapply(registered, function(r) r$numParameters, integer(1))
  names(expected) <- vapply(registered, function(r) r$name, "")
  calls <- list()
  walk <- function(e) {
    if (!is.call(e)) return(invisible())
    if (identical(e[[1]], quote(.Call))) calls[[length(calls) + 1]] <<- e
    lapply(as.list(e)[-1], function(a) if (!missing(a)) walk(a))
    invisible()
  }
  ns <- asNamespace("zelvora")
  for (name in ls(ns, all.names = TRUE)) {
    f <- get(name, envir = ns)
    if (is.function(f) && !is.primitive(f)) walk(body(f))
  }
  expect_gt(length(calls), 0)
  for (call in calls) {
    routine <- as.character(call[[2]])
    expect_true(routine %in% names(expected), info = routine)
    expect_identical(length(call) - 2L, expected[[routine]], info = routine)
  }
})
