\name{mlr_filters_zelvora}
\alias{mlr_filters_zelvora}
\alias{FilterZelvora}
\title{mlr3 filter: information gain of features alone or in tuples}
\description{
When the packages \pkg{mlr3} and \pkg{mlr3filters} are installed, loading
zelvora adds the filter \code{"zelvora"} to \code{mlr3filters::mlr_filters}
(whichever of the two packages is loaded first), so that
\code{mlr3filters::flt("zelvora")} creates it. It scores every feature of a
classification task (two classes or more) by its gain in \code{\link{rank_variables}}: its
largest information gain about the target in any tuple of \code{tuple_size}
features. With \code{tuple_size = 2} the two halves of an exclusive-or score
high, though neither carries information alone. With \code{score = "p_value"}
the score is \eqn{-\log_{10}} of the adjusted p-value instead, so that a
cutoff of \eqn{-\log_{10}(0.05) = 1.3} keeps the features relevant at level
0.05.
}
\section{Parameters}{
\describe{
  \item{\code{score}}{\code{"gain"} (the default) or \code{"p_value"}.}
  \item{\code{tuple_size}}{1 (the default), 2 or 3. A task with fewer
    features is searched in tuples of all its features.}
  \item{\code{discretizations}}{random discretizations of every feature
    (default 32).}
  \item{\code{thresholds}}{random thresholds per discretization (default 1):
    one number for every feature, one per feature in the order of the
    task's \code{feature_names}, or named by feature with at most one
    unnamed value for the others, as in \code{c(1, job = 8)}, as
    \code{\link{rank_variables}} takes them (an unordered factor of L levels
    with at least L - 1 thresholds is counted by its own levels). Named
    values of features that the task does not have (a pipeline may have
    dropped them) are left out, with a note in the \code{log}.}
  \item{\code{reduction}}{\code{"max"} (default) or \code{"mean"} over the
    discretizations.}
  \item{\code{p_values}, \code{permutations}, \code{p_adjust},
    \code{p_statistic}}{how the
    p-values are computed and adjusted, as in \code{\link{rank_variables}};
    with \code{score = "gain"} none are computed unless \code{p_values} is
    set, and with \code{score = "p_value"} they are \code{"grouped"} unless
    it is set. \code{p_adjust} takes the same choices and the same default
    (\code{"BH"}, the false discovery rate, which suits the screening of
    features for a model) as in \code{\link{rank_variables}},
    \code{"westfall_young"} among them. The
    fitted p-values (\code{p_values = "fit"}) need at least 20 features; the
    grouped ones have no such limit.}
  \item{\code{na_action}}{what to do with objects that have missing values,
    as in \code{\link{rank_variables}}; by default \code{"level"}, which
    counts the missing values of a feature as a class of their own, so that
    a task with missing values is scored on all its objects.}
  \item{\code{seed}}{fixes the discretizations; by default it is drawn from
    R's random number generator, which mlr3 controls.}
  \item{\code{threads}}{the thread count (tagged \code{"threads"} for
    mlr3's thread settings).}
}
Features may be numeric, integer, logical, ordered or unordered factors and
characters, read as \code{\link{rank_variables}} reads the columns of a data
frame. What the filter changed to fit a task (a smaller tuple size, objects
left out, thresholds of absent features) is noted in its field \code{log} (a character vector, renewed by
every \code{calculate()}) and in mlr3's logger at level \code{"info"}.
}
\seealso{
\code{\link{rank_variables}}, \code{\link{relevant_variables}} for a selection
by p-value.
}
\examples{
if (requireNamespace("mlr3filters", quietly = TRUE) &&
    requireNamespace("mlr3", quietly = TRUE)) {
  task <- mlr3::as_task_classif(planted_pair, target = "class")
  filter <- mlr3filters::flt("zelvora", tuple_size = 2, seed = 1, threads = 2)
  filter$calculate(task)
  head(filter$scores)
}
}
\keyword{multivariate}
