\name{gain_tuples}
\alias{gain_tuples}
\alias{gain_tuples.default}
\alias{gain_tuples.matrix}
\alias{gain_tuples.data.frame}
\alias{gain_tuples.sparseMatrix}
\alias{gain_tuples.formula}
\alias{print.zelvora_tuples}
\alias{plot.zelvora_tuples}
\title{Tuples whose members carry information about the decision}
\description{
Searches every tuple of \code{tuple_size} variables, as
\code{\link{rank_variables}} does, and reports one row for every tuple member
whose gain exceeds \code{threshold}: the member, its gain and all members of
its tuple. A tuple appears once for each of its members that passes.
}
\usage{
gain_tuples(x, ...)

\method{gain_tuples}{matrix}(x, y, tuple_size = 2, threshold = 0,
  thresholds = 1, discretizations = 32, seed = NULL, spread = 0.5,
  pseudo_count = 1, reduction = c("max", "mean"), focus = NULL,
  engine = "auto", threads = NULL,
  max_rows = 10000, na_action = c("fail", "omit", "level"), shards = 1,
  checkpoint = NULL, progress = NULL, ...)

\method{gain_tuples}{data.frame}(x, y, tuple_size = 2, threshold = 0,
  thresholds = 1, discretizations = 32, seed = NULL, spread = 0.5,
  pseudo_count = 1, reduction = c("max", "mean"), focus = NULL,
  engine = "auto", threads = NULL,
  max_rows = 10000, na_action = c("fail", "omit", "level"), shards = 1,
  checkpoint = NULL, progress = NULL, ...)

\method{gain_tuples}{formula}(x, data, ..., na.action = NULL)

\method{gain_tuples}{default}(x, ..., checkpoint = NULL, max_rows = 10000)

\method{print}{zelvora_tuples}(x, n = 10, digits = 4, ...)

\method{plot}{zelvora_tuples}(x, n = 25, col = NULL, main = NULL, ...)
}
\arguments{
  \item{x, y, data}{the measurements and the decision, or a formula and a
    data frame, as for \code{\link{rank_variables}}. For the print method, a
    result of \code{gain_tuples}.}
  \item{tuple_size}{the number of variables in a tuple (2 for pairs).}
  \item{threshold}{a member is reported when its gain is strictly greater than
    this. Gains are in bits summed over the objects and the pseudo-count (see
    \code{\link{rank_variables}}); the default 0 reports every member with a
    positive gain, which for wide data is a long table, so raise it there.}
  \item{max_rows}{the largest number of rows returned: when more members
    pass the threshold, the \code{max_rows} largest gains are kept (equal
    gains: the earlier in the search order; in the search order) and a message
    says how many passed. The search itself keeps no more rows than these, so
    a low threshold on a long search needs little memory. \code{Inf} returns
    all of them.}
  \item{thresholds, discretizations, seed, spread, pseudo_count, reduction, engine, threads, na_action, na.action, shards, checkpoint, progress}{as
    for \code{\link{rank_variables}}.}
  \item{focus}{\code{NULL}, or column names or numbers: only tuples that
    contain a focus variable are searched, and only focus members are
    reported.}
  \item{n}{the number of rows to print, those with the largest gains; for
    \code{plot}, the number of variables shown.}
  \item{col, main}{the colours of the heatmap (low to high) and its title.}
  \item{digits}{significant digits of the printed gains.}
  \item{\dots}{for the formula method, the arguments of the matrix method;
    for \code{plot}, further arguments to \code{\link[graphics]{image}}
    (or \code{\link[graphics]{barplot}} for tuples of one); others take no
    further arguments.}
}
\value{
A data frame of class \code{"zelvora_tuples"}, one row per reported member, in
the order the search finds them (tuples in lexicographic order of their column
numbers, members in column order within a tuple):
\item{variable}{the reported member's name.}
\item{index}{its 1-based column number.}
\item{gain}{its gain, in double precision (as for \code{\link{rank_variables}}).}
\item{member_1, member_2, \dots}{the names of the tuple's members in
  increasing column order (\code{variable} is one of them).}
The attribute \code{"members"} holds the members' column numbers as an integer
matrix with one row per row of the result, and \code{"parameters"} the
parameters used, as for \code{\link{rank_variables}}, plus \code{threshold}
and \code{passed}, the number of members that passed it (more than the rows
when \code{max_rows} cut the table).
\code{print} says how many passed and shows the \code{n} rows with the
largest gains, under their row numbers in the search order.

\code{plot} draws a symmetric map of what pairs add: the \code{n} variables
with the largest gains in the report, best first, on both axes, and in the
cell of \code{a} and \code{b} what the two add beyond the better of them
alone. A member's gain is what it adds to the other members of its tuple, so
in a pair the smaller of the two members' gains is the pair's gain less the
larger of the two single gains; for triples the cell shows the largest such
smaller gain of \code{a} and \code{b} among the tuples that hold both. The
two halves of an exclusive-or light up, while a strong variable with noise
partners does not. The legend states the scale (from 0, in the unit of the
gains); a cell is white where the report lacks a member's gain (it is at
most the threshold, or the smallest gain kept by \code{max_rows}), so for
wide data a smaller report misses pairs: use \code{focus} or a higher
\code{max_rows}. Tuples of one variable are drawn as bars. Both return
\code{x} invisibly.
}
\seealso{\code{\link{rank_variables}}}
\examples{
tuples <- gain_tuples(class ~ ., data = planted_pair, threshold = 100, seed = 1,
                      threads = 2)
tuples
# The rows of the planted pair (x07, x19):
tuples[tuples$member_1 == "x07" & tuples$member_2 == "x19", ]

# Which variables interact with x03?
gain_tuples(class ~ ., data = planted_pair, focus = "x03", threshold = 125, seed = 1,
            threads = 2)

# What pairs add beyond their better member: x07 with x19 stands out.
plot(gain_tuples(class ~ ., data = planted_pair, seed = 1, threads = 2), n = 15)
}
\keyword{multivariate}
