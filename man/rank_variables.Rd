\name{rank_variables}
\alias{rank_variables}
\alias{rank_variables.default}
\alias{rank_variables.matrix}
\alias{rank_variables.data.frame}
\alias{rank_variables.formula}
\alias{print.zelvora_ranking}
\alias{plot.zelvora_ranking}
\title{Rank variables by their information about a binary decision}
\description{
Ranks every variable by the largest information gain about the decision that
it shows in any tuple of \code{tuple_size} variables. Every variable is
discretized \code{discretizations} times at random quantiles, and every tuple
is searched exhaustively in every discretization, so that variables that
matter only together with others (such as the two halves of an exclusive-or)
rank high with \code{tuple_size = 2} although no one-variable test sees them.
}
\usage{
rank_variables(x, ...)

\method{rank_variables}{matrix}(x, y, tuple_size = 1, thresholds = 1,
  discretizations = 32, seed = NULL, spread = 0.5, pseudo_count = 1,
  reduction = c("max", "mean"), focus = NULL,
  engine = c("auto", "scalar", "avx", "avx2", "bits"), threads = NULL,
  p_values = c("fit", "permutation", "none"), permutations = 100,
  p_adjust = "holm", ...)

\method{rank_variables}{data.frame}(x, y, tuple_size = 1, thresholds = 1,
  discretizations = 32, seed = NULL, spread = 0.5, pseudo_count = 1,
  reduction = c("max", "mean"), focus = NULL,
  engine = c("auto", "scalar", "avx", "avx2", "bits"), threads = NULL,
  p_values = c("fit", "permutation", "none"), permutations = 100,
  p_adjust = "holm", ...)

\method{rank_variables}{formula}(x, data, ...)

\method{rank_variables}{default}(x, ...)

\method{print}{zelvora_ranking}(x, n = 10, digits = 4, ...)

\method{plot}{zelvora_ranking}(x, n = 20, col = "steelblue", main = NULL,
  xlab = "information gain (bits)", ...)
}
\arguments{
  \item{x}{the measurements: a numeric, integer or logical matrix, or a data
    frame of numeric, integer or logical columns, with one row per object and
    one column per variable. Column names are kept; missing ones become
    \code{V1}, \code{V2}, \dots. No value may be \code{NA}, \code{NaN} or
    infinite. For the formula method, a formula such as \code{Class ~ .} with
    the decision on its left side. For the print and plot methods, a result of
    \code{rank_variables}.}
  \item{y}{the decision of every object: 0/1 numbers, a logical vector
    (\code{FALSE} is 0) or a factor with two levels (the first level is 0).
    Both classes must occur.}
  \item{data}{a data frame holding the variables of the formula.}
  \item{tuple_size}{the number of variables in a tuple: 1 ranks variables one
    at a time, 2 in pairs, 3 in triples. At most the number of variables.}
  \item{thresholds}{the number of random thresholds per discretization; every
    variable then has \code{thresholds + 1} classes. A counter has
    \code{(thresholds + 1)^tuple_size} cells per decision, so keep this small
    for larger tuples.}
  \item{discretizations}{the number of random discretizations of every
    variable. Each tuple is evaluated once per discretization and its gains
    are reduced over them (see \code{reduction}).}
  \item{seed}{a whole number from 0 to 4294967295 that fixes the random
    discretizations. When \code{NULL}, it is drawn from R's random number
    generator, so \code{set.seed()} makes a run repeatable; the seed used is
    recorded in the result either way.}
  \item{spread}{from 0 to 1: how much the random thresholds deviate from equal
    frequency cuts. The runs of sorted values between thresholds have lengths
    proportional to weights drawn from \code{[1 - spread, 1 + spread)}; with
    0 every discretization cuts at the same quantiles.}
  \item{pseudo_count}{a non-negative pseudo-count mass added to every counter,
    split between the decisions by their frequencies and spread evenly over
    the cells. It damps the gains of sparse counters.}
  \item{reduction}{how a variable's gains are reduced over the
    discretizations: their maximum (\code{"max"}) or their mean
    (\code{"mean"}).}
  \item{focus}{\code{NULL} to search all tuples, or the variables of interest
    as column names or 1-based column numbers (in any order; repeats are
    dropped). Only tuples that contain at least one focus variable are
    searched; the other variables then gain only through such tuples (with
    \code{tuple_size = 1} their gain is 0).}
  \item{engine}{the implementation of the search. \code{"scalar"} runs
    anywhere; \code{"avx"} processes 4 discretizations at a time and needs a
    processor with AVX; \code{"avx2"} processes 8 at a time and needs AVX2
    and FMA. A vector engine searches whole blocks of its lane count only, so
    asking for it by name needs \code{discretizations} to be a multiple of 4
    or 8. \code{"bits"} counts 64 objects at a time: it keeps every
    variable's classes as bit masks (one per class but the last) and fills a
    tuple's counter from the population counts of ANDed masks, with the
    processor's vector popcount where it has one (AVX-512 or AVX2) and plain
    instructions elsewhere. It handles tuples of 1 to 3 variables and up to 7
    thresholds, searches every discretization, and needs a sixteenth of the
    memory of the 32-bit classes that the other engines keep (for one
    threshold). \code{"auto"} (the default) picks \code{"bits"} wherever it
    handles the search, since it is measured fastest there; otherwise \code{"avx2"} if the processor supports it and
    \code{discretizations} is a multiple of 8, else \code{"avx"} if it is
    supported and \code{discretizations} is a multiple of 4, else
    \code{"scalar"}, so that every discretization is always searched. The
    engines agree up to rounding; the one used is recorded in the result.
    \code{"bits"} computes gains in double precision, while the others sum in
    single precision (as the library's \code{.C} entry does), so their gains
    differ in the digits that float sums lose: about 1e-5 of a gain at a
    thousand objects, whole bits at millions.}
  \item{threads}{the number of threads for this call, or \code{NULL} for the
    option \code{zelvora.threads} if it is set, else the OpenMP default (which
    follows \env{OMP_NUM_THREADS}). The previous setting
    is restored afterwards, also after an error. The result does not depend on
    the number of threads.}
  \item{p_values}{how the p-values are computed (see the section on
    p-values): \code{"fit"} (the default) fits the law of the gains under no
    information to the bulk of the variables, \code{"permutation"} searches
    again with the decision shuffled, \code{"none"} gives no p-values.}
  \item{permutations}{the number of shuffled decisions for
    \code{p_values = "permutation"}; each costs one search.}
  \item{p_adjust}{the adjustment of the p-values for many variables, a method
    of \code{\link[stats]{p.adjust}}: \code{"holm"} (the default) controls the
    chance of any false discovery, \code{"BH"} the false discovery rate.}
  \item{n}{the number of top variables to print or plot; \code{Inf} for all.}
  \item{digits}{significant digits of the printed gains.}
  \item{col, main, xlab}{bar colour, title and axis label of the plot.}
  \item{\dots}{for the formula method, the arguments of the matrix method;
    for the plot method, further arguments to \code{\link[graphics]{barplot}}.
    Other methods take no further arguments, and a misspelt argument name is an
    error.}
}
\details{
For a tuple and a discretization, the search counts the objects of every
combination of the members' classes and decision. The gain of a member is the
drop of the conditional entropy of the decision, in bits, when the member joins
the other members of the tuple, times the total count of the counter (the
number of objects plus \code{pseudo_count}). For \code{tuple_size = 1} the
gain is thus the number of objects times the mutual information of the
discretized variable and the decision. A variable's gain in the ranking is the
largest gain it shows in any tuple, after the reduction over the
discretizations.

Every argument is checked in R before the search starts, including whether the
counters and the discretized data fit in the available memory; the message
says how much memory the search would need. The discretizations depend only on
the seed, the variable's column number and its values, so the same call gives
the same result on every machine and with any number of threads.
\code{\link{discretize}} returns the classes that the search uses.
}
\section{p-values}{
A variable's p-value is the probability that a variable carrying no
information about the decision, alone or together with any
\code{tuple_size - 1} others, shows a gain at least as large as the one
observed. For one tuple, one discretization and no pseudo-count,
\eqn{2 \ln 2} times a member's gain follows approximately a chi-squared law
with \eqn{(c - 1) c^{k - 1}}{(c - 1) c^(k - 1)} degrees of freedom (\eqn{c =}
\code{thresholds + 1} classes, \eqn{k =} \code{tuple_size}). The ranking's gain
is a maximum over the discretizations and over all partner tuples, which are
many and correlated, so that plain chi-squared p-values would be far too small
in pairs and triples.

With \code{p_values = "fit"}, the law of \eqn{X = 2 \ln 2} times the gain is
modelled as that of the largest of \eqn{m} independent tests,
\eqn{P(X \le x) = F_\nu(x / s)^m}{P(X <= x) = F_nu(x / s)^m}, where
\eqn{F_\nu}{F_nu} is the chi-squared distribution function with \eqn{\nu}{nu}
degrees of freedom; the effective number of tests \eqn{m \ge 1}{m >= 1}, the
scale \eqn{s \ge 1}{s >= 1} and \eqn{\nu}{nu} are fitted by maximum
likelihood to the gains of all variables, most of which carry no information in
wide data. The family holds the law of a maximum of chi-squared tests, its
Gumbel limit included, and its bounds keep the upper tail from falling faster
than one chi-squared test's, as no maximum can. The fit is robust to the
relevant variables: a first fit counts the top fifth of the values only as
being there; then the variables that the fitted law calls significant at 1\%
after Bonferroni's adjustment are left out, the law is refitted to the others
(conditioned on lying below them), and so on until that set is stable. On
noise nothing is left out, so every variable informs the tail; relevant
variables too weak to be left out only widen the law, which makes the p-values
conservative. The fit costs a small, fixed time (beyond 300 variables it uses a
weighted summary of the sorted gains) and needs at least 20 variables;
with fewer, the p-values are \code{NA} with a warning. With focus variables,
those inside and outside the focus take part in different numbers of tuples,
so each group gets its own law. Variables whose gain is 0 (constant ones) get
the p-value 1. The fitted parameters are in the attribute \code{"p_values"}.
The fit assumes that most variables carry no information. Where most do (as in
many small, curated data sets), it fits their law instead, and its p-values
are far too large; a fitted scale above 3 (it stays below about 2 on noise)
gives a warning that says so, and the permutations below are then the method to
use.

With \code{p_values = "permutation"}, the search runs \code{permutations} more
times with the same discretizations (the same seed) and the decision shuffled
by R's random number generator (so \code{set.seed()} makes it repeatable), and
a variable's p-value is \eqn{(1 + e) / (1 + n)}, where \eqn{e} of the
\eqn{n} gains of all shuffled searches (pooled over the variables of its
group) are at least as large as its own. This assumes nothing about the law
but that the variables share it, which holds for variables without ties since
the discretization sees only their ranks; variables with many ties (such as
binary ones) have smaller gains under no information, so for them both
methods are conservative.

On noise (200 objects, 100 variables, 100 data sets) the fitted p-values
are close to uniform: 4 to 6\% of them lie below 0.05 for tuple sizes 1 to 3,
and 1 to 4\% of the data sets have any variable with a Holm-adjusted p-value
below 0.05; the benchmark script \file{bench/relevance.R} gives the full
calibration.
}
\value{
A data frame of class \code{"zelvora_ranking"} with one row per variable, in
the column order of \code{x}:
\item{variable}{the column name.}
\item{index}{the 1-based column number in \code{x}.}
\item{gain}{the variable's largest gain, in bits (see Details).}
\item{rank}{its rank by decreasing gain; ties share the smallest rank.}
\item{p_value}{(unless \code{p_values = "none"}) the variable's p-value, see
  the section on p-values.}
\item{adjusted_p}{the p-values adjusted by \code{p_adjust}.}
The attribute \code{"parameters"} is a list of the parameters used:
\code{tuple_size}, \code{thresholds}, \code{discretizations}, \code{seed},
\code{spread}, \code{pseudo_count}, \code{reduction}, \code{focus} (names),
\code{engine}, \code{threads} and \code{decision}, a character vector that
gives the labels of \code{y} coded as \code{"0"} and \code{"1"}.
The attribute \code{"p_values"} records the method (\code{method}), the
adjustment (\code{adjustment}) and, for the fit, the nominal degrees of
freedom and the fitted law of every group (\code{df}, \code{scale},
\code{tests}, the number of variables \code{left_out} of the fit and of
\code{variables}), or the number of \code{permutations}.

\code{print} shows the \code{n} variables with the largest gains, largest
first, and \code{plot} draws their gains as horizontal bars; both return
\code{x} invisibly.
}
\seealso{
\code{\link{gain_tuples}} for the tuples behind the gains,
\code{\link{relevant_variables}} for the selection by p-value,
\code{\link{discretize}} for the classes, \code{\link{planted_pair}} for the
example data.
}
\examples{
# One variable at a time, the planted exclusive-or pair is invisible ...
single <- rank_variables(class ~ ., data = planted_pair, seed = 1, threads = 2)
single

# ... in pairs it tops the ranking.
pairs <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1,
                        threads = 2)
print(pairs, n = 5)
plot(pairs, n = 10)

# The same with a matrix and a logical decision, restricted to tuples that
# contain x07, on two threads.
x <- as.matrix(planted_pair[-1])
y <- planted_pair$class == "case"
focused <- rank_variables(x, y, tuple_size = 2, focus = "x07", threads = 2, seed = 1)
head(focused[order(focused$rank), ], 3)
attr(focused, "parameters")$decision

# p-values from 50 searches with the decision shuffled.
set.seed(1)
shuffled <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1,
                           p_values = "permutation", permutations = 50, threads = 2)
print(shuffled, n = 6)
}
\keyword{multivariate}
