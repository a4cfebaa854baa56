library(testthat)
library(zelvora)

test_check("zelvora")
