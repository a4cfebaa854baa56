# Searches that name no thread count run on two threads, as CRAN asks of
# checks on its shared machines: the R-level functions through the option,
# the raw .C entry through the thread count it takes from OpenMP.
options(zelvora.threads = 2L)
zelvora:::set_default_threads(2L)
