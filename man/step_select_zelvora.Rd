\name{step_select_zelvora}
\alias{step_select_zelvora}
\alias{prep.step_select_zelvora}
\alias{bake.step_select_zelvora}
\alias{tidy.step_select_zelvora}
\alias{print.step_select_zelvora}
\alias{required_pkgs.step_select_zelvora}
\title{recipes step: keep the predictors ranked high by information gain}
\description{
A step of the \pkg{recipes} package (suggested, not required) that keeps the
predictors that \code{\link{rank_variables}} ranks high on the training data,
alone or in tuples, so that a tidymodels workflow selects them anew in every
resample. The other predictors are removed.
}
\usage{
step_select_zelvora(recipe, ..., outcome = NULL, role = "predictor",
  trained = FALSE, top_p = NA, threshold = NA, p_value = NA,
  tuple_size = 1, seed = sample.int(10^5, 1), options = list(),
  removals = NULL, results = NULL, skip = FALSE, id = NULL)
}
\arguments{
  \item{recipe}{a recipe.}
  \item{\dots}{selectors of the predictors to search, as
    \code{all_predictors()}; the outcome is never among them.}
  \item{outcome}{the name of the outcome column (two classes or more), as
    \code{"Class"}.}
  \item{role}{not used: the step removes columns and adds none.}
  \item{trained}{set by \code{prep()}.}
  \item{top_p}{keep the \code{top_p} predictors with the largest gains.}
  \item{threshold}{keep the predictors with a gain of at least
    \code{threshold} (in the unit of \code{\link{rank_variables}}: bits
    summed over the objects).}
  \item{p_value}{keep the predictors whose adjusted p-value is below
    \code{p_value}. The p-values are computed as \code{rank_variables()}
    computes them by default (adjusted by \code{"BH"}, which bounds the
    share of irrelevant predictors among those kept), or as \code{options}
    sets \code{p_values}, \code{permutations} and \code{p_adjust}.}
  \item{tuple_size}{the tuple size of the search (2 finds the halves of an
    interaction); with fewer predictors than that, the search runs in tuples
    of all of them.}
  \item{seed}{the seed of the discretizations, drawn when the step is made,
    so that preparing the recipe again gives the same selection.}
  \item{options}{a named list of further arguments of
    \code{\link{rank_variables}}, as \code{list(discretizations = 64,
    threads = 2, na_action = "omit")}.}
  \item{removals, results}{set by \code{prep()}: the predictors removed, and
    the ranking behind the selection.}
  \item{skip}{whether \code{bake()} skips the step on new data.}
  \item{id}{a unique name of the step (by default drawn with
    \code{recipes::rand_id()}).}
}
\details{
At least one of \code{top_p}, \code{threshold} and \code{p_value} must be
given; a predictor is kept when it passes every criterion given.
\code{prep()} searches the training data only; \code{bake()} removes the
predictors that were not kept. \code{tidy()} returns one row per searched
predictor, in rank order, with \code{terms}, \code{gain}, \code{p_value} (the
adjusted p-value, \code{NA} when none was computed), \code{kept} and
\code{id}; before \code{prep()} it lists the selectors. The step's methods
are registered in \pkg{recipes} when it loads, so no hard dependency is
needed. recipes has a \code{discretize()} of its own, which masks zelvora's
when recipes is attached after zelvora.
}
\value{The recipe with the step added.}
\seealso{\code{\link{rank_variables}}, \code{\link{mlr_filters_zelvora}}}
\examples{
if (requireNamespace("recipes", quietly = TRUE)) {
  rec <- recipes::recipe(class ~ ., data = planted_pair)
  rec <- step_select_zelvora(rec, recipes::all_predictors(), outcome = "class",
                             tuple_size = 2, top_p = 5, seed = 1,
                             options = list(threads = 2))
  prepped <- recipes::prep(rec)
  names(recipes::bake(prepped, new_data = NULL))
  recipes::tidy(prepped, number = 1)
}
}
\keyword{multivariate}
