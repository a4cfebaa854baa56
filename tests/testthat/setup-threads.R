# Searches that name no thread count run on two threads, as CRAN asks of
# checks on its shared machines.
options(zelvora.threads = 2L)
