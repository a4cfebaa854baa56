\name{planted_pair}
\alias{planted_pair}
\docType{data}
\title{Example data with an interaction that no one-variable test sees}
\description{
300 objects with a two-class decision and 40 numeric variables. The decision
is the exclusive-or of \code{x07 > 0.5} and \code{x19 > 0.5}, with 5\% of the
decisions flipped: each of the two alone carries no information about it,
together they nearly determine it. \code{x03}, \code{x11} and \code{x25} are
shifted by the decision (by 0.6, 0.45 and 0.3) and are informative one at a
time; the other 35 variables are uniform noise on [0, 1].
}
\usage{planted_pair}
\format{
A data frame with 300 rows and 41 columns: \code{class}, a factor with levels
\code{"control"} and \code{"case"}, and the numeric variables \code{x01} to
\code{x40}, rounded to 4 decimals.
}
\source{
Simulated; the script \file{data-raw/planted_pair.R} in the package sources
makes it.
}
\examples{
table(planted_pair$class)
# Alone, x07 says nothing about the decision; with x19 it says nearly all.
table(planted_pair$x07 > 0.5, planted_pair$class)
table(xor(planted_pair$x07 > 0.5, planted_pair$x19 > 0.5), planted_pair$class)
}
\keyword{datasets}
