\name{relevant_variables}
\alias{relevant_variables}
\alias{relevant_variables.default}
\alias{relevant_variables.matrix}
\alias{relevant_variables.data.frame}
\alias{relevant_variables.sparseMatrix}
\alias{relevant_variables.formula}
\alias{selected_names}
\alias{formula.zelvora_selection}
\alias{print.zelvora_selection}
\title{Select the variables that carry information about a binary decision}
\description{
Ranks the variables as \code{\link{rank_variables}} does and keeps those whose
p-value, adjusted for the number of variables, lies below \code{level}: the
variables that carry information about the decision alone or, with
\code{tuple_size} 2 or 3, together with others.
}
\usage{
relevant_variables(x, ...)

\method{relevant_variables}{matrix}(x, y, ..., level = 0.05,
  p_values = "grouped", permutations = NULL, p_adjust = "BH")

\method{relevant_variables}{data.frame}(x, y, ..., level = 0.05,
  p_values = "grouped", permutations = NULL, p_adjust = "BH")

\method{relevant_variables}{formula}(x, data, ..., na.action = NULL)

\method{relevant_variables}{default}(x, ...)

selected_names(x)

\method{formula}{zelvora_selection}(x, ...)

\method{print}{zelvora_selection}(x, n = 20, digits = 4, ...)
}
\arguments{
  \item{x}{the measurements (a matrix, a sparse matrix or a data frame) or a formula, as for
    \code{\link{rank_variables}}; for \code{selected_names}, \code{formula}
    and \code{print}, a result of \code{relevant_variables}.}
  \item{y}{the decision of every object, as for \code{\link{rank_variables}}.}
  \item{data}{a data frame holding the variables of the formula.}
  \item{na.action}{for the formula method, \code{na.omit} or \code{na.fail}, as
    for \code{\link{rank_variables}}.}
  \item{level}{from 0 to 1: the variables whose adjusted p-value lies below it
    are selected.}
  \item{p_values}{\code{"grouped"} (the default), \code{"permutation"} or
    \code{"fit"}: how the p-values are computed (see the section on p-values
    in \code{\link{rank_variables}}).}
  \item{permutations}{the size of the null sample, as for
    \code{\link{rank_variables}}.}
  \item{p_adjust}{the adjustment for many variables: \code{"BH"} (the
    default) keeps the expected share of irrelevant variables among the
    selected ones (the false discovery rate) below \code{level}: the error
    to bound when variables are screened for a model, and where none is
    relevant, the chance of selecting any at all. \code{"holm"} keeps the
    chance of selecting any irrelevant variable below \code{level}, for any
    dependence between the variables, and \code{"westfall_young"} keeps the
    same chance by the step-down max-statistic adjustment, which selects
    more where variables are correlated (many similar measurements) but
    costs 100 full searches with shuffled decisions: use one of these two
    when every selected variable must count, as in a claim that each is
    informative.}
  \item{n}{the number of selected variables to print; \code{Inf} for all.}
  \item{digits}{significant digits of the printed numbers.}
  \item{\dots}{for the matrix and data frame methods, the search arguments of
    \code{\link{rank_variables}} (\code{tuple_size}, \code{discretizations},
    \code{seed}, \code{threads}, \dots); for the formula method, these and the
    arguments above. Ignored by \code{formula}; passed on to
    \code{\link{print.data.frame}} by \code{print}.}
}
\details{
Relevant here means informative about the decision, alone or together with
partners: a variable is selected if it is informative in any tuple of
\code{tuple_size} variables, so with \code{tuple_size = 2} both halves of an
exclusive-or pair are selected along with the variables that matter alone.
It does not mean that the variable causes the decision, nor that it adds
anything to the others: a variable that merely follows a relevant one (a
second measurement of the same thing, a proxy) is informative too and is
selected. To keep one of a set of redundant variables, group the selected
variables by their correlation, or by \code{\link{gain_tuples}} (a pair
whose gain is no more than its better member's adds nothing), and keep the
strongest of each group; a model with its own variable selection (a lasso,
a tree) on the selection does the same.

With focus variables and \code{tuple_size = 1}, the variables outside the focus
are not searched and have no p-value; they are counted but never selected.
Any number of variables from 1 up gets p-values. With few objects in the
smaller class of the decision, no shuffle of the decision can give a p-value
below \eqn{1 / {N \choose n}}{1 / choose(N, n)} (\eqn{n} objects of \eqn{N}
in that class); when that is not below \code{level}, the selection warns that
no variable can pass.
}
\value{
\code{relevant_variables} returns the selected rows of the ranking, largest
gain first, as a data frame of class \code{c("zelvora_selection",
"zelvora_ranking", "data.frame")} with the columns of
\code{\link{rank_variables}}, its attributes \code{"parameters"} and
\code{"p_values"}, and the attribute \code{"selection"}: the \code{level}, the
number of \code{variables} and how many of them had a p-value
(\code{tested}). It may have no rows. \code{print} says how many of how many
variables were selected, at which level and with which adjustment, and lists
them.

\code{selected_names} gives the names of the selected variables, for example
to subset the columns of the data. \code{formula} gives a formula with the
decision on its left side (its name in the formula given to
\code{relevant_variables}, else \code{y}) and the selected variables on the
right (\code{~ 1} if there are none), for a model fit.
}
\seealso{
\code{\link{rank_variables}} for the p-values of all variables,
\code{\link{gain_tuples}} for the tuples in which the selected variables gain.
}
\examples{
# The exclusive-or pair x07, x19 and the three variables that matter alone.
sel <- relevant_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1,
                          threads = 2)
sel
selected_names(sel)

# A model on the selected variables.
fit <- glm(formula(sel), data = planted_pair, family = binomial)

# From a matrix, with Holm's adjustment: a 5\% chance of any false selection.
x <- as.matrix(planted_pair[-1])
relevant_variables(x, planted_pair$class, tuple_size = 2, p_adjust = "holm", seed = 1,
                   threads = 2)
}
\keyword{multivariate}
