\name{discretize}
\alias{discretize}
\title{The random discretizations that the search uses}
\description{
Cuts every variable \code{discretizations} times at \code{thresholds} random
quantiles and returns the classes, the same that \code{\link{rank_variables}}
and \code{\link{gain_tuples}} count for the same data, \code{thresholds},
\code{seed} and \code{spread}. Use it to inspect the discretizations or to give
the same classes to other packages.
}
\usage{
discretize(x, thresholds = 1, discretizations = 1, seed = NULL, spread = 0.5)
}
\arguments{
  \item{x}{the measurements, as for \code{\link{rank_variables}}.}
  \item{thresholds}{the number of thresholds; classes run from 0 to
    \code{thresholds}.}
  \item{discretizations}{the number of random discretizations of every
    variable. Discretization \code{d} of a variable does not depend on how
    many there are, so the first \code{d} of a larger call are the same.}
  \item{seed}{a whole number from 0 to 4294967295, or \code{NULL} to draw one
    from R's random number generator; recorded in the result.}
  \item{spread}{from 0 to 1: how far the thresholds deviate from equal
    frequency cuts (see \code{\link{rank_variables}}).}
}
\details{
A variable's thresholds are values of the variable itself, and an object's class
is the number of thresholds below its value (a value equal to a threshold stays
below it). The classes of a variable depend only on the seed, the
discretization, the variable's column number and its values: moving a column
to another position changes its discretizations.
}
\value{
An integer array of objects x variables x discretizations with classes from 0
to \code{thresholds}; the row and column names of \code{x} are kept. The
attribute \code{"parameters"} records \code{thresholds},
\code{discretizations}, \code{seed} and \code{spread}.
}
\seealso{\code{\link{rank_variables}}}
\examples{
x <- planted_pair[-1]
classes <- discretize(x, thresholds = 2, discretizations = 3, seed = 1)
dim(classes)
table(classes[, "x03", 1], planted_pair$class)

# The same seed reproduces the classes behind a ranking.
r <- rank_variables(x, planted_pair$class, thresholds = 2, discretizations = 3,
                    seed = 1, threads = 2)
attr(r, "parameters")$seed
}
\keyword{manip}
