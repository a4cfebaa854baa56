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
discretize(x, thresholds = 1, discretizations = 1, seed = NULL, spread = 0.5,
  na_action = c("fail", "omit", "level"), threads = NULL)
}
\arguments{
  \item{x}{the measurements, as for \code{\link{rank_variables}}.}
  \item{thresholds}{the number of thresholds: one for every variable, one per
    variable or named by variable, as for \code{\link{rank_variables}}; a
    variable's classes run from 0 to its \code{thresholds} (to its level count
    less one for a factor with no more levels than that, and to 1 for a
    logical).}
  \item{discretizations}{the number of random discretizations of every
    variable. Discretization \code{d} of a variable does not depend on how
    many there are, so the first \code{d} of a larger call are the same.}
  \item{seed}{a whole number from 0 to 4294967295, or \code{NULL} to draw one
    from R's random number generator; recorded in the result.}
  \item{spread}{from 0 to 1: how far the thresholds deviate from equal
    frequency cuts (see \code{\link{rank_variables}}).}
  \item{na_action}{\code{"fail"} (the default) stops when a value is missing
    and names the columns; \code{"omit"} leaves out the objects with missing
    values (their rows are then absent from the result); \code{"level"} gives
    the missing values of a variable a class of their own, one above its
    other classes.}
  \item{threads}{the number of threads for this call, or \code{NULL} for the
    default, as for \code{\link{rank_variables}}; the classes do not depend
    on it.}
}
\details{
The variables are cut on \code{threads} threads, or when it is \code{NULL} on
those that the option \code{zelvora.threads}, \env{OMP_NUM_THREADS} or the
number of logical processors give, as for \code{\link{rank_variables}}; the
result does not depend on their number.
The memory check counts every thread's buffers, and the cutting can be
interrupted between discretizations.


The values are sorted, and the thresholds fall at random positions of that
order: the runs between them have lengths proportional to random weights
around 1 (see \code{spread}). A threshold cuts the sorted values after its
position, and an object's class is the number of cuts below its value.

Tied values always share their class. Where a cut falls inside a run of tied
values, it moves to the nearer end of that run, on the side where it leaves
objects both below and above it; when both ends are as near, it moves to the
upper end. A cut between two distinct values stays where it is, so variables
without ties are cut exactly at the drawn positions. With this rule a run of
ties is treated the same wherever it lies in the order: a two-valued variable
is split in every discretization whatever its balance (a 0/1 variable with
90\% ones as well as its negation), and negating a discrete variable changes
only which positions are drawn, not whether its ties can be split. The values
are compared as the doubles they are.

An unordered factor or character column has no order: each discretization
puts its levels into \code{thresholds + 1} groups at random (fewer when it
has fewer levels; every group holds at least one level), and the class is
the group's number (see \code{\link{rank_variables}}). Ordered factors are
cut by their level numbers, logicals as 0 and 1.

The classes of a variable depend only on the seed, the discretization, the
variable's column number and its values: moving a column to another position
changes its discretizations, and so does leaving out a column before it (as
\code{Class ~ . - id} does), which changes the gains of the columns after it a
little, within the spread of the random cuts.

The raw entry \code{.C("Zelvora", ...)} keeps its own rule, in which a value
passes a threshold only when it is strictly greater (so a run of ties
containing the drawn position always falls below the cut), and narrows the
values to single precision before cutting them.
}
\value{
An integer array of objects x variables x discretizations with classes from 0
to \code{thresholds}; the row and column names of \code{x} are kept. The
attribute \code{"parameters"} records \code{thresholds},
\code{discretizations}, \code{seed}, \code{spread} and \code{omitted}, the
number of objects left out for missing values.
}
\seealso{\code{\link{rank_variables}}}
\examples{
x <- planted_pair[-1]
classes <- discretize(x, thresholds = 2, discretizations = 3, seed = 1)
dim(classes)
table(classes[, "x03", 1], planted_pair$class)

# A binary variable with 90\% ones is split in every discretization.
v <- rep(c(0, 1), c(10, 90))
table(discretize(data.frame(v), discretizations = 4, seed = 1))

# The same seed reproduces the classes behind a ranking.
r <- rank_variables(x, planted_pair$class, thresholds = 2, discretizations = 3,
                    seed = 1, threads = 2)
attr(r, "parameters")$seed
}
\keyword{manip}
