# Tests run on at most 2 threads unless a test sets its own count: a call that
# gives none would otherwise take every logical processor of a shared machine.
options(zelvora.threads = 2L)

# Skips a test that needs more than one thread: a build without OpenMP (or a
# forked child) runs every search on one.
skip_if_single_threaded <- function() {
  if (!zelvora:::thread_counts()[["parallel"]]) skip("this build runs on one thread")
}
