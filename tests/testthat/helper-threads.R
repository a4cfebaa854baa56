# Tests run on at most 2 threads unless a test sets its own count: a call that
# gives none would otherwise take every logical processor of a shared machine.
options(zelvora.threads = 2L)
