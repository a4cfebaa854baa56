\name{long_runs}
\alias{long_runs}
\alias{estimate_search}
\alias{print.zelvora_estimate}
\alias{run_shard}
\title{Long searches: progress, shards on several machines, checkpoints and estimates}
\description{
An exhaustive search of pairs or triples of many variables can run for hours.
\code{\link{rank_variables}} and \code{\link{gain_tuples}} show a progress bar
while such a search runs, can split it into shards that run as futures on
whatever the \pkg{future} plan provides (other R sessions, other machines, a
batch scheduler), and can keep every finished shard in a folder so that a
stopped run carries on where it stopped. \code{run_shard} computes shards as
the tasks of a batch job array (Slurm, PBS, SGE) into such a folder.
\code{estimate_search} says what a search costs before it runs.
}
\usage{
estimate_search(x, y, tuple_size = 2, thresholds = 1, discretizations = 32,
  pseudo_count = 1, focus = NULL,
  engine = "auto",
  threads = NULL, sample_seconds = 1, shards = NULL,
  hours_per_shard = NULL, ...)

\method{print}{zelvora_estimate}(x, ...)

run_shard(i = NULL, n, data, folder, y, tuple_size = 2, thresholds = 1,
  discretizations = 32, seed, spread = 0.5, pseudo_count = 1,
  reduction = c("max", "mean"), focus = NULL,
  engine = "auto", threads = NULL,
  output = c("ranking", "tuples"), threshold = 0,
  na_action = c("fail", "omit", "level"), ...)
}
\arguments{
  \item{x, y, tuple_size, thresholds, discretizations, pseudo_count, focus, engine, threads}{as
    for \code{\link{rank_variables}}.}
  \item{sample_seconds}{about how long the walk of a timed sample runs: it is
    stopped then, and taken again longer if it ran out of tuples before half
    of this, unless the whole search is shorter.}
  \item{shards, hours_per_shard}{to plan the search in shards: their number,
    or the longest a shard may run here, in hours, from which the fewest
    shards that keep within it follow.}
  \item{\dots}{no further arguments; a misspelt name is an error.}
  \item{i}{the shard numbers to compute, from 1 to \code{n}; \code{NULL}
    computes every shard that is neither in the folder nor claimed by a live
    task, one after the other.}
  \item{n}{the number of shards of the search.}
  \item{data}{the measurements with the decision: a matrix or data frame, or
    the path of a CSV file (read with \code{utils::read.csv}) or of an RDS
    file of your own, on storage that every task reads. For \code{run_shard},
    \code{y} is the decision or the name of its column in \code{data}.}
  \item{folder}{the checkpoint folder, on storage that every task writes.}
  \item{seed, spread, reduction, na_action}{as for \code{\link{rank_variables}};
    \code{seed} must be given, the same in every task.}
  \item{output, threshold}{\code{"ranking"} for the per-variable maxima that
    \code{rank_variables} merges, \code{"tuples"} for the tuple report above
    \code{threshold} that \code{gain_tuples} merges.}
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
as before and clears the bar.

\strong{Shards.} The tuples of a search are numbered in the order of the
search (lexicographic order of their columns), and \code{shards = n} splits
that numbering into \code{n} contiguous ranges of about equal size. Each
range is evaluated as a \code{\link[future]{future}} under the plan that is
set, for example \code{future::plan(future::multisession, workers = 4)},
\code{future::plan(future::cluster, workers = c("node1", "node2"))} or a plan
of \pkg{future.batchtools} for Slurm or SGE; at most as many ranges run at a
time as the plan has workers. Every worker gets the measurements and the
parameters, discretizes the data itself from the same seed, searches its
range with \code{threads} threads (with \code{threads = NULL}, as many as
it may use there: see below) and sends back only its range's per-variable maxima or
reported tuples. The ranges' maxima are merged by their maximum as each range
comes back, so the session holds one vector of maxima whatever the number of
shards, and their reports are merged into the \code{max_rows} best rows so far
(all rows with \code{max_rows = Inf}) and joined in range order, which gives
the unsharded result exactly. A range starts at its own first tuple and sets up
only its own part of the walk: the middle shard of 1,000 of a 3D search of
20,000 variables x 1,000 objects starts its walk after about half a second,
with under 100 MB beyond the data.
With \code{focus}, only the tuples that hold a focus variable are numbered
(and walked), so the ranges have equal numbers of searched tuples. Workers
need \pkg{zelvora} installed.

\strong{Checkpoints.} With \code{checkpoint = "folder"}, the folder records the
search (its parameters, the number of shards, a fingerprint of the data and
the decision, and a fingerprint of the installed build) and receives every
shard as soon as it is done, written to a temporary file and renamed into
place, so that a file is either complete or absent. A worker that sees the
folder (shared storage) writes its shard there itself, where the folder holds
this search's record and the worker runs the same build, so that the shards of
batch jobs that end after the session that launched them was killed are kept
(the session writes the others as they come back). Calling the same search
with the same folder again computes only the shards that are missing. A
folder of a different search is refused, with an error that names every
setting that differs; the record is created exclusively, so two different
searches started together on one folder cannot both proceed. When
\code{seed} is not given, the seed recorded in the folder is used. If a shard
fails (a worker process is killed, a machine is lost), the call waits for the
shards still running, keeps them, and ends with an error that names the
failed shard and its range of tuples; the same call then completes the
search. Ctrl-C during a sharded run keeps the shards that are done, cancels
those still running, where the installed \pkg{future} can cancel futures,
collects what they leave on their workers (so that the next call starts
clean), and says how many are kept, as in "Stopped: 4 of 8 shards kept in
'run1'"; the finished ones stay in the folder.

The folder may be on storage that others can write to, so its files are plain
binary records that hold no R objects and run no code when read: each holds
its format version, the checksum of the search record it belongs to, its
shard number and range of tuples, and its values, closed by a checksum, and
every field is checked before it is used. A shard file that fails a check (a
damaged or truncated file, another search's shard, a wrong length, values
that are not finite) is named in a warning, moved into the folder's
\file{rejected} subfolder and computed again. A folder whose shards have no
search record, a damaged record, a folder written by an older version of
the package, the root folder or a file are refused. A shard that cannot be
written (a full disk) is named in a warning; the call still returns the
whole result.

Several sessions may work on one folder at once: before a shard is computed
it is claimed by a file (\file{shard-3-of-12.claim}) that names the machine
and the process, and that the owner renews while it computes. Others leave a
claimed shard to its owner and wait for its file; a claim whose owner was a
process of this machine that has ended, or that has not been renewed for
\code{getOption("zelvora.claim_lifetime", 600)} seconds, is taken over. Folders
filled on several machines are merged by copying their shard files into one
folder: each is checked against that folder's record.

\strong{Threads on workers.} With \code{threads = NULL}, every worker and
batch task decides its own thread count: the option \code{zelvora.threads}
or \code{OMP_NUM_THREADS} where either is set there, else the cores
\code{parallelly::availableCores()} allows it there, which honours
\code{SLURM_CPUS_PER_TASK}, the PBS and SGE settings, cgroups and the limit
that \pkg{future} sets for nested parallelism (one core per multisession
worker). A number given in \code{threads} is used as given everywhere. Every
shard comes back with a fingerprint of the worker's build of \pkg{zelvora}
(the checksum of its shared object); a worker with another build ends the call
with an error that names it, since its results may differ.

\strong{Batch job arrays.} Where a scheduler rather than a future plan runs
the work, each array task calls \code{run_shard(i, n, data, folder, y, ...)}
with its task number, or the command line \file{scripts/zelvora-shard.R}
installed with the package, which takes the task number from
\code{SLURM_ARRAY_TASK_ID}, \code{PBS_ARRAY_INDEX} or \code{SGE_TASK_ID}.
Every task reads the data from shared storage itself. The Slurm template
\file{slurm/zelvora-array.sh} (\code{system.file("slurm", "zelvora-array.sh",
package = "zelvora")}) runs one task per shard: set its data, folder, shards
and search settings, then \code{sbatch zelvora-array.sh}. A task that fails
or is killed leaves its shard unfinished; resubmitting those tasks (or the
whole array: finished shards are skipped) completes the folder. Then
\code{rank_variables(checkpoint = folder)} (or \code{gain_tuples(checkpoint =
folder)} for \code{output = "tuples"}) returns the merged result, without
p-values, or an error that says which shards are still missing. The same
search called with its data and \code{checkpoint = folder} merges it as well
and computes what is missing, and the p-values.

\code{run_shard} returns, invisibly, a data frame of the shards it was given
and what became of each: \code{"computed"}, \code{"present"} (already in the
folder) or \code{"claimed by"} its owner.
}
\value{
\code{estimate_search} returns a list of class \code{"zelvora_estimate"}:
\item{tuples}{the number of tuples of the search.}
\item{searched_tuples}{those that hold a focus variable (all without focus):
  the tuples that the search walks, and that the sample is taken from.}
\item{work}{the counted objects: searched tuples x objects x tuple size x
  discretizations.}
\item{seconds}{the estimated time of the search here, with \code{threads}
  threads: the set-up plus the searched tuples times the time per tuple.}
\item{setup_seconds, seconds_per_tuple, sampled_tuples}{the parts of the
  estimate: the set-up that every run and every shard pays once (the
  discretization and the masks, timed within the sample until its walk
  starts), and the time per tuple as the mean of three samples at a sixth, a
  half and five sixths of the walk, as tuples cost more in some parts of it
  than in others (the first triples of a 3D walk meet every other variable, the
  last ones a few; with \code{focus}, the triples whose other members meet one
  focus variable alone cost more than those that start with it),
  from the tuples done between the search's progress reports (a few a
  second) until it is stopped after about \code{sample_seconds}. A worker's
  own start (loading the package, receiving or reading the data) is not
  included.}
\item{pair_table_tuples, pair_table_seconds, seconds_per_tuple_with_table,
  seconds_per_tuple_without_table}{the step in cost of a 3D search of the
  \code{"bits"} engine: a run or shard of at least \code{pair_table_tuples}
  triples (four per pair, where the table fits in 256 MB; 0 where it never
  does) first builds a table of all pairs, which takes
  \code{pair_table_seconds}, and then counts each triple from it, faster. Both
  sides of the step are sampled (the table's build is the time before the
  first triples are done less what they took), and each shard is estimated on
  its own side. Wide data may cost more than the sample shows, as their masks no
  longer fit in the caches.}
\item{shards, shard_tuples, shard_seconds, shard_memory_bytes,
  shard_data_bytes, core_hours}{with \code{shards} or \code{hours_per_shard}
  only: the number of shards (given, or the fewest whose time here keeps
  within \code{hours_per_shard}), the tuples of each, the time of one here
  (its set-up, its table where it builds one, and its tuples), the memory one
  takes at its peak (the library's estimate for its range, with the data),
  the data that each reads (the measurements as doubles and the decision),
  and the core-hours of them all (every shard pays the set-up).}
\item{threads, engine, objects, variables, tuple_size, thresholds, discretizations}{what
  was measured.}
\code{print} shows the figures, the time on one core (the time here times the
threads), the number of cores that a day's run needs and, when asked, the
plan in shards.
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

# The same search as batch tasks would compute it, one shard each, then merged.
data(planted_pair)
tasks <- file.path(tempdir(), "tasks")
for (i in 1:4) {
  run_shard(i, 4, planted_pair, tasks, "class", tuple_size = 2, seed = 1, threads = 2)
}
merged <- rank_variables(checkpoint = tasks)
identical(merged$gain, ranked$gain)
}
}
