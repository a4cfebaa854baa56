\name{long_runs}
\alias{long_runs}
\alias{estimate_search}
\alias{print.zelvora_estimate}
\title{Long searches: progress, shards on several machines, checkpoints and estimates}
\description{
An exhaustive search of pairs or triples of many variables can run for hours.
\code{\link{rank_variables}} and \code{\link{gain_tuples}} show a progress bar
while such a search runs, can split it into shards that run as futures on
whatever the \pkg{future} plan provides (other R sessions, other machines, a
batch scheduler), and can keep every finished shard in a folder so that a
stopped run carries on where it stopped. \code{estimate_search} says what a
search costs before it runs.
}
\usage{
estimate_search(x, y, tuple_size = 2, thresholds = 1, discretizations = 32,
  pseudo_count = 1, focus = NULL,
  engine = "auto",
  threads = NULL, sample_seconds = 1, ...)

\method{print}{zelvora_estimate}(x, ...)
}
\arguments{
  \item{x, y, tuple_size, thresholds, discretizations, pseudo_count, focus, engine, threads}{as
    for \code{\link{rank_variables}}.}
  \item{sample_seconds}{about how long the timed sample runs; the sample is
    at least this long divided by two, unless the whole search is shorter.}
  \item{\dots}{no further arguments; a misspelt name is an error.}
}
\details{
\strong{Progress.} A search that runs for more than about two seconds shows a
bar (from \pkg{cli}) with the share of the tuples done and an estimate of the
time left. It is on by default in interactive sessions and off in scripts;
\code{progress = TRUE} or \code{FALSE} overrides that for one call, and
\code{options(zelvora.progress = TRUE)} for the session. The delay before the
bar appears is \pkg{cli}'s option \code{cli.progress_show_after}, and
\pkg{cli}'s progress handlers apply: \code{options(cli.progress_handlers =
"progressr")} hands the progress to \pkg{progressr}. The search reports its
progress from the R thread while the worker threads run, and Ctrl-C stops it
as before.

\strong{Shards.} The tuples of a search are numbered in the order of the
search (lexicographic order of their columns), and \code{shards = n} splits
that numbering into \code{n} contiguous ranges of about equal size. Each
range is evaluated as a \code{\link[future]{future}} under the plan that is
set, for example \code{future::plan(future::multisession, workers = 4)},
\code{future::plan(future::cluster, workers = c("node1", "node2"))} or a plan
of \pkg{future.batchtools} for Slurm or SGE; at most as many ranges run at a
time as the plan has workers. Every worker gets the measurements and the
parameters, discretizes the data itself from the same seed, searches its
range with \code{threads} threads (give each worker about its share of its
machine's cores) and sends back only its range's per-variable maxima or
reported tuples. The ranges' maxima are merged by their maximum and their
reports are joined in range order, which gives the unsharded result exactly.
With \code{focus}, the ranges have equal numbers of tuples, but not
necessarily equal numbers of tuples with a focus variable. Workers need
\pkg{zelvora} installed.

\strong{Checkpoints.} With \code{checkpoint = "folder"}, the folder records the
search (its parameters, the number of shards and a fingerprint of the data
and the decision) and receives every shard as soon as it is back, written to
a temporary file and renamed into place, so that a file is either complete or
absent. Calling the same search with the same folder again computes only the
shards that are missing. A folder of a different search is refused, with an
error that names every setting that differs. When \code{seed} is not given,
the seed recorded in the folder is used. If a shard fails (a worker process
is killed, a machine is lost), the call waits for the shards still running,
keeps them, and ends with an error that names the failed shard and its range
of tuples; the same call then completes the search. Ctrl-C during a sharded run
cancels the shards still running, where the installed \pkg{future} can cancel
futures; the finished ones stay in the folder.
}
\value{
\code{estimate_search} returns a list of class \code{"zelvora_estimate"}:
\item{tuples}{the number of tuples of the search.}
\item{searched_tuples}{those that hold a focus variable (all without focus).}
\item{work}{the counted objects: searched tuples x objects x tuple size x
  discretizations.}
\item{seconds}{the estimated time of the search here, with \code{threads}
  threads: the set-up (the discretization) plus the searched tuples times the
  time per tuple of the sample.}
\item{setup_seconds, seconds_per_tuple, sampled_tuples}{the parts of the
  estimate.}
\item{threads, engine, objects, variables, tuple_size, thresholds, discretizations}{what
  was measured.}
\code{print} shows the figures, the time on one core (the time here times the
threads) and the number of cores that a day's run needs.
}
\seealso{
\code{\link{rank_variables}}, \code{\link{gain_tuples}}
}
\examples{
data(planted_pair)
estimate_search(planted_pair[-1], planted_pair$class, tuple_size = 2, threads = 2,
                sample_seconds = 0.1)
\donttest{
# Four shards, one after the other in this session, kept in a folder.
folder <- file.path(tempdir(), "pairs")
ranked <- rank_variables(planted_pair[-1], planted_pair$class, tuple_size = 2,
                         seed = 1, threads = 2, shards = 4, checkpoint = folder)
# The same call again reads the four shards back.
again <- rank_variables(planted_pair[-1], planted_pair$class, tuple_size = 2,
                        seed = 1, threads = 2, shards = 4, checkpoint = folder)
identical(ranked$gain, again$gain)
}
}
