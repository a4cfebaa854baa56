\name{zelvora-package}
\alias{zelvora-package}
\alias{zelvora}
\docType{package}
\title{Exhaustive search for informative variables and their interactions}
\description{
Ranks the variables of a data set by the information they carry about a binary
decision, alone or together with other variables, by an exhaustive search over
all pairs or triples of randomly discretized variables.
}
\details{
\code{\link{rank_variables}} gives each variable's largest gain in any tuple,
\code{\link{gain_tuples}} the tuples behind the gains, and
\code{\link{discretize}} the classes that the search counts.
\code{\link{relevant_variables}} selects the variables whose p-values, adjusted
for their number, pass a level, and \code{\link{mlr_filters_zelvora}} is the
filter for mlr3. The vignette \code{vignette("relevance", package = "zelvora")}
shows both on the example and on a real data set.
\code{\link{planted_pair}} is a small example with an exclusive-or pair, and
\code{demo("interactions", package = "zelvora")} walks through it.

The library's own entry point, \code{.C("Zelvora", ..., PACKAGE = "zelvora")},
takes 17 arguments with 0-based variable indices; the functions above check
their arguments, speak 1-based indices and names, and return data frames.
}
\keyword{package}
