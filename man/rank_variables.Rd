\name{rank_variables}
\alias{rank_variables}
\alias{rank_variables.default}
\alias{rank_variables.matrix}
\alias{rank_variables.data.frame}
\alias{rank_variables.sparseMatrix}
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
  engine = "auto", threads = NULL,
  p_values = c("grouped", "permutation", "fit", "none"), permutations = NULL,
  p_adjust = "BH", p_statistic = NULL, na_action = c("fail", "omit", "level"),
  shards = 1, checkpoint = NULL, progress = NULL, ...)

\method{rank_variables}{data.frame}(x, y, tuple_size = 1, thresholds = 1,
  discretizations = 32, seed = NULL, spread = 0.5, pseudo_count = 1,
  reduction = c("max", "mean"), focus = NULL,
  engine = "auto", threads = NULL,
  p_values = c("grouped", "permutation", "fit", "none"), permutations = NULL,
  p_adjust = "BH", p_statistic = NULL, na_action = c("fail", "omit", "level"),
  shards = 1, checkpoint = NULL, progress = NULL, ...)

\method{rank_variables}{formula}(x, data, ..., na.action = NULL)

\method{rank_variables}{default}(x, ..., checkpoint = NULL)

\method{print}{zelvora_ranking}(x, n = 10, digits = 4, ...)

\method{plot}{zelvora_ranking}(x, n = 20, col = "steelblue", main = NULL,
  xlab = NULL, level = 0.05, ...)
}
\arguments{
  \item{x}{the measurements, one row per object and one column per variable:
    a numeric, integer or logical matrix, a sparse matrix of the
    \pkg{Matrix} package (see Details), or a data frame whose columns may
    be numbers (dates and times too), logicals (counted by their two
    values), ordered factors (cut by their level numbers), unordered factors
    and character vectors (their levels grouped at random, or counted one by
    one, see Details), in any mix. Column names
    are kept; missing ones become \code{V1}, \code{V2}, \dots. Values are
    cut as the doubles they are, so time stamps or very small values keep
    their order; \code{Inf} and \code{-Inf} are the extremes of that order.
    For the formula method, a formula such as \code{Class ~ .} with the
    decision on its left side. For the print and plot methods, a result of
    \code{rank_variables}.}
  \item{y}{the decision of every object, of 2 to 256 classes: a factor (its
    levels that occur, in level order), a character vector (its values in sort
    order), a logical vector (\code{FALSE} first) or whole numbers (class
    codes, in ascending order, as 0/1, 1/2 or -1/1; 0/1 numbers are the two
    classes 0 and 1). At least two classes must occur; the print method says
    which value is which class. More than 256 classes are refused: every
    counter holds one part per class, and with so many classes most have too
    few objects to count (cut a numeric outcome into classes first).}
  \item{data}{a data frame holding the variables of the formula. The
    variables are the formula's terms: \code{.} stands for every column but
    the decision, \code{- v} leaves \code{v} out, and \code{a + b} names
    columns. Interaction terms (\code{a:b}, \code{a * b}) and
    transformations (\code{log(a)}, \code{I(a^2)}) are refused: the search
    finds interactions itself (\code{tuple_size}), and transformed values
    belong in \code{data} as columns.}
  \item{na_action}{what to do with objects that have a missing value
    (\code{NA}, \code{NaN}) in a variable or in the decision:
    \code{"fail"} (the default) stops and names the columns that hold them
    and how many; \code{"omit"} leaves those objects out and records how
    many in the result's parameters; \code{"level"} keeps every object and
    counts the missing values of a variable as one more class of it, beside
    its cut classes or its levels (a factor's gain one at a time is then that
    of \code{addNA(f)}). The decision cannot be missing under \code{"level"}.
    Only variables that have missing values get that class.}
  \item{na.action}{for the formula method, as in \code{\link[stats]{model.frame}}:
    \code{na.omit} (or \code{na.exclude}) is \code{na_action = "omit"},
    \code{na.fail} is \code{"fail"}; when \code{NULL}, \code{na_action}
    applies (default \code{"fail"}).}
  \item{tuple_size}{the number of variables in a tuple: 1 ranks variables one
    at a time, 2 in pairs, 3 in triples. At most the number of variables.}
  \item{thresholds}{the number of random thresholds per discretization: one
    number for every variable, one per variable in column order, or a vector
    named by variable, whose one unnamed value (if any) is that of the
    variables it does not name, as in \code{c(1, JobRole = 8)}. A variable
    cut by its order has \code{thresholds + 1} classes; an unordered factor
    with \eqn{L} levels has \code{min(thresholds + 1, L)}; a logical has its
    two values (see Details). A tuple's counter has the product of its
    members' class counts as cells per decision, so keep these small for
    larger tuples.}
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
    the cells. It damps the gains of sparse counters. At most \eqn{2^{53}},
    beyond which double-precision counts no longer resolve single objects.}
  \item{reduction}{how a variable's gains are reduced over the
    discretizations: their maximum (\code{"max"}) or their mean
    (\code{"mean"}).}
  \item{focus}{\code{NULL} to search all tuples, or the variables of interest
    as column names or 1-based column numbers (in any order; repeats are
    dropped). Only tuples that contain at least one focus variable are
    searched, and only they are walked, so the time follows their number: a 3D
    search with one focus variable among \eqn{V} costs about \eqn{3/V} of the
    whole search. The other variables then gain only through such tuples
    (with \code{tuple_size = 1} they are not searched: their gain and rank
    are \code{NA}).}
  \item{engine}{the implementation of the search. \code{"scalar"} runs
    anywhere; \code{"avx"} processes 4 discretizations at a time and needs a
    processor with AVX; \code{"avx2"} processes 8 at a time and needs AVX2
    and FMA. A vector engine searches whole blocks of its lane count only, so
    asking for it by name needs \code{discretizations} to be a multiple of 4
    or 8. \code{"bits"} counts 64 objects at a time: it keeps every
    variable's classes as bit masks (one per class but the last) and fills a
    tuple's counter from the population counts of ANDed masks, with the
    processor's vector popcount where it has one (AVX-512 or AVX2), its
    POPCNT instruction where it has that, and plain instructions elsewhere.
    It handles tuples of 1 to 3 variables and up to 7 thresholds, searches
    every discretization, and needs a sixteenth of the memory of the 32-bit
    classes that the other engines keep (for one threshold). \code{"auto"}
    (the default) picks \code{"bits"} wherever it handles the search, since
    it is measured fastest there; otherwise, for counters of at most 128
    cells per decision, \code{"avx2"} if the processor supports it and
    \code{discretizations} is a multiple of 8, else \code{"avx"} if it is
    supported and \code{discretizations} is a multiple of 4, else
    \code{"scalar"}, so that every discretization is always searched. The
    names and this choice come from the library's engine table. The engines agree up to double-precision rounding; the one used
    is recorded in the result.}
  \item{threads}{the number of threads for this call, or \code{NULL} for the
    default: the option \code{zelvora.threads} when it is set, else
    \env{OMP_NUM_THREADS} (its first number), else every logical processor.
    No call uses more than \env{OMP_THREAD_LIMIT} threads, nor more than 4
    per logical processor: a larger count is capped with a warning, since
    the OpenMP runtime ends the R process when it cannot create a thread.
    For the same reason, under an address-space limit (\code{ulimit -v}, as
    batch schedulers set it) the count is capped to the threads whose stacks
    and memory arenas fit in three quarters of the room left, and thread
    stacks (\env{OMP_STACKSIZE}) below 256 KB, too small for the search, run
    every call on one thread. A small job takes fewer threads: no more
    than give each about a millisecond of work, so that a call of a few
    milliseconds does not wait for threads that start late on a busy machine.
    The previous setting is restored afterwards, also after an error. The
    result does not depend on the number of threads. In a process forked
    from R (\code{parallel::mclapply}, a fork cluster) every call runs on one
    thread: the OpenMP runtime's threads do not survive \code{fork()}, and a
    child that waited for them would hang.}
  \item{p_values}{how the p-values are computed (see the section on
    p-values): \code{"grouped"} (the default) compares every gain with the
    gains of searches with the decision shuffled, pooled over the variables
    that share its law under no information; \code{"permutation"} pools the
    shuffled gains of all variables alike (for data of one kind);
    \code{"fit"} fits one law to the observed gains of all variables (for
    wide data where few are relevant); \code{"none"} gives no p-values.}
  \item{permutations}{for \code{"grouped"}, the number of null gains
    (variables times shuffled decisions) that every group of variables
    reaches before its tail is fitted: 1000, 500 and 200 by default for
    tuple sizes 1, 2 and 3 or more (groups of variables with ties stop at
    100, see the section on p-values); for \code{"permutation"}, the number
    of shuffled searches (100 by default), each as costly as the search.}
  \item{p_adjust}{the adjustment of the p-values for many variables (the
    column \code{adjusted_p}, which \code{\link{relevant_variables}}, the
    mlr3 filter and \code{\link{step_select_zelvora}} select by):
    \code{"BH"} (the default) bounds the expected share of false selections
    among those made (the false discovery rate), the error that matters
    when variables are screened for a model, and selects more when many
    variables are relevant; where no variable is relevant, every selection
    is false, so it bounds the chance of selecting anything at all, as
    Holm's adjustment does. \code{"holm"} bounds the chance of any false
    selection under any dependence, for a claim that no selected variable
    is noise; \code{"westfall_young"} bounds the same chance by the
    step-down max-statistic adjustment, which uses the dependence of the
    variables and selects more where they are correlated, at the cost of
    100 full searches with shuffled decisions (grouped p-values only); or
    any other method of \code{\link[stats]{p.adjust}}.}
  \item{p_statistic}{what the grouped p-values test (see the section on
    p-values): \code{"averaged"}, the gain averaged over the discretizations
    with cuts anywhere in the range (the default one at a time and in pairs),
    which finds more of the variables that matter; or \code{"gain"}, the
    ranking's own gain (the default in triples, where the averaged one
    would cost a search more than the shuffled ones). The ranking always
    shows the gain.}
  \item{shards}{the number of parts, of about equal work, into which the
    search is split; each part runs as a future under the \pkg{future} plan
    that is set (see \code{\link{long_runs}}). The result is the same for
    any number of shards, bit for bit.}
  \item{checkpoint}{\code{NULL}, or a folder where every finished shard is
    stored, so that the same call after an interruption or a failure computes
    only the shards that are missing (see \code{\link{long_runs}}). It is
    created if it does not exist; a path that is a file is refused. Alone,
    as \code{rank_variables(checkpoint = folder)}, it merges a folder that
    batch tasks filled (\code{\link{run_shard}}), once every shard is there,
    into a ranking without p-values.}
  \item{progress}{whether to show a progress bar with the share done and the
    time left, for searches of more than about two seconds. \code{NULL} (the
    default) shows it in interactive sessions only, or as
    \code{options(zelvora.progress =)} says.}
  \item{n}{the number of top variables to print or plot; \code{Inf} for all.}
  \item{digits}{significant digits of the printed gains.}
  \item{col, main, xlab}{bar colour, title and axis label of the plot; the
    default label states the unit of the gains. The labels shrink to the
    height of a bar, and names wider than about a third of the plot are cut
    short in the middle. With more than 200 variables, the plot draws the
    sorted gains as a curve over their ranks (a logarithmic axis) instead.}
  \item{level}{for the plot method, variables whose adjusted p-value is
    below it are drawn in \code{col}, the others in grey (when the ranking
    has p-values).}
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
discretized variable and the decision, for a decision of two classes or more;
the pseudo-count is shared out over the decision's classes as their objects
are, and evenly over the cells. A variable's gain in the ranking is the
largest gain it shows in any tuple, after the reduction over the
discretizations.

Gains are computed in double precision from exact integer counts, so they
agree with a double-precision computation on \code{\link{discretize}}'s
classes to about \eqn{10^{-12}} relative, for any number of objects; the raw
\code{.C("Zelvora", ...)} entry keeps its single-precision arithmetic, whose
gains lose small differences once counts run into the millions (see the
README). The vector engines compute the gains of every lane in double
precision as well.

Where a random threshold falls inside a run of tied values, the cut moves to
the nearer end of that run (see \code{\link{discretize}}), so discrete
variables (binary, counts, scales) are split whichever way up they are:
\code{v} and \code{1 - v} get the same gain.

An unordered factor (or character column) has no order to cut. Each
discretization instead puts its levels into \code{thresholds + 1} groups at
random (every group non-empty; levels that no object has are ignored, and a
factor with one level is constant), seeded like the cuts. With
\code{thresholds = 1} a factor with \eqn{L} levels has
\eqn{P = 2^{L-1} - 1} splits into two groups, and each discretization draws
one of them with equal chance, so \eqn{D} discretizations miss a given split
with probability \eqn{(1 - 1/P)^D} and find every split with probability at
least 99\% when \eqn{D \ge P (\ln P + \ln 100)}: 1 discretization for 2
levels, 18 for 3, 46 for 4, 110 for 5, 250 for 6, 552 for 7. With
\code{thresholds} of at least \eqn{L - 1}, every level is its own class in
every discretization, with no random grouping: one discretization is then
enough for the factor, and its gain one at a time (\code{pseudo_count = 0})
is exactly \eqn{N I(Y; F)} of the factor's own table with the decision. A
logical variable is counted the same way, by its two values, whatever
\code{thresholds} is.

Each variable has its own class count (see \code{thresholds}; one more
under \code{na_action = "level"} where it has missing values), and each
tuple's counter has the cells that its own members' classes make: a pair of
a 9-level factor and a number cut once has 9 x 2 cells per decision. The
pseudo-count is spread evenly over the cells of each tuple's own counter, so
a tuple's gain does not depend on the class counts of variables outside it.
Every engine counts tuples this way and they agree up to rounding; the
memory estimate sizes the counting engines' counters for the variable of
most classes, and the bit-sliced engine's masks and tables of pairs for each
variable's own classes. Every engine's time follows each tuple's own cells:
the bit-sliced engine keeps each variable's masks for its own classes,
counts a tuple whose members share one class count with the kernel of that
count and a tuple of different counts mask by mask, so that the pairs of
numbers cut once beside one factor of 8 levels run about as fast as without
it.

A sparse matrix of the \pkg{Matrix} package (a \code{dgCMatrix}, or any
other sparse form, which is converted to one) gives the same result as the
same values in a dense matrix, on every engine: its zeros are values like
any other, tied, so a cut inside them moves to the nearer end of their run.
It is made dense neither in R nor in the library: the library reads its
slots in place and expands the values of one variable at a time (one column
of 8 bytes per object for each thread) where it cuts them, and a checkpoint
folder takes the same matrix sparse or dense alike. The counting engines
still hold the classes of every discretization (4 bytes per value and
discretization); the bit-sliced engine holds one bit per value, class and
discretization, and one variable at a time only its class counts. Missing
values (\code{NA}, \code{NaN}) among the stored values are refused, left out
or made a class by \code{na_action} as in a dense matrix. The formula method
has no sparse form.

Every argument is checked in R before the search starts, including whether the
counters can be addressed (\eqn{K c^{tuple\_size}} positions for \eqn{K}
decision classes and \eqn{c} classes of the variable of most classes,
times the lane count of a vector engine, must stay below \eqn{2^{31}}) and
whether everything the search allocates fits in the available memory: the
data and their classes, every thread's buffers for cutting the values and its
counters, the seeds and the gains; the message says how much memory the
search would need. A search can be interrupted (Ctrl-C, or
\code{setTimeLimit}) at any point, the discretization included, within about
the time one discretization of one tuple takes. The discretizations depend only on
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
with \eqn{(c - 1)(d - 1) c^{k - 1}}{(c - 1)(d - 1) c^(k - 1)} degrees of
freedom (\eqn{c =} \code{thresholds + 1} classes, \eqn{d} classes of the
decision, \eqn{k =} \code{tuple_size}). The ranking's gain
is a maximum over the discretizations and over all partner tuples, which are
many and correlated, so that plain chi-squared p-values would be far too small
in pairs and triples.

With \code{p_values = "grouped"} (the default), the statistic tested one at
a time and in pairs is not the gain shown but the gain \emph{averaged} over
the discretizations, each cutting at thresholds anywhere in the variable's
range: a second search with the same thresholds, discretizations, seed and
pseudo-count, with \code{reduction = "mean"} and \code{spread = 1}
(\code{p_statistic = "averaged"}). A variable's best of several cuts near the
middle (the gain) is a noisy statistic: one lucky cut makes it, and a shift
of the whole distribution shows at every cut a little. Averaged over cuts
across the range, the noise of single cuts cancels while the effect adds up,
so more of the variables that matter pass. Its p-values are valid for the
same reason as those of the gain: its cuts never depend on the decision, and
its null gains come from its own search run with the decision shuffled, so
everything said below holds for it. The ranking is still by the gain, so a
variable may rank below another and yet have the smaller p-value.
Variables that every cut of the ranking leaves with one class get gain 0 and
p-value 1 whatever the averaged statistic says. In triples the gain itself
is tested by default (\code{p_statistic = "gain"}), as the averaged search
would cost as much as the search again; \code{p_statistic = "averaged"}
asks for it there too.

The null law comes from the data: the search runs again with the decision shuffled, with the same
discretizations (the same seed; the cuts never depend on the decision), and a
variable's p-value is \eqn{(1 + e) / (1 + n)}, where \eqn{e} of the \eqn{n}
null gains of its group are at least as large as its own. Variables share a
group, and so a null law, only where they are exchangeable under no
information: the cuts of a variable depend on the order of its values, on its
runs of equal values and on its own random draws, so variables whose sorted
values have the same runs of ties, searched with the same kind of partners
(inside or outside the focus), have the same null law. All variables without
ties form one group (continuous measurements; rounded ones count too when
every run of equal values holds at most 3 objects and at most 1\% of them,
which moves a cut by at most that many ranks). A discrete variable (binary,
counts, genotypes, factors, which are marked as unordered) shares its group
only with variables of the very same counts per value: its gains are bounded
and lumped by those counts, so pooling it with other variables would make one
of them anti-conservative. Variables are never compared with the observed
gains of other variables, so relevant ones cannot distort anyone's law.

First, a few full searches with shuffled decisions (enough for about
\code{permutations} null gains in all, at least 2; 1 for triples) give every
group its first null gains. Groups that hold fewer than 100 null gains (most
discrete variables form groups of one) are searched again, as focus
variables of shuffled searches, until they hold 100, except for variables
that at least 10 null gains of their group already reach (3 in pairs and
triples, where each such search pairs its variables with all others), which
are clearly unremarkable (sequential stopping). A variable stopped with
\eqn{h} null gains at least as large as its own among \eqn{n} has the
p-value \eqn{(1 + h) / (1 + n)}: under the null its gain is as likely to
rank anywhere among the shuffled ones, wherever the counting stops, so
this is valid for every \eqn{h}; a smaller \eqn{h} only makes p-values of
about 0.1 and more coarser. A generalized Pareto tail (with a shape
of 0 or more, so no lighter than exponential) fitted to the largest null
gains of a group gives the p-values of gains above all of them, and, once a
group holds 200 null gains (continuous) or 1000 (with ties), of gains with
fewer than 10 null gains above them; this is how small p-values come from few
shuffles. The tail's p-value is that of one more draw from the law fitted,
its uncertainty counted: fitted to \eqn{m} excesses, an exponential tail
gives \eqn{(1 + y/S)^{-m}}{(1 + y/S)^-m} for an excess \eqn{y}, with
\eqn{S} the sum of the excesses, exact when all come from one exponential
law, where the fitted \eqn{e^{-ym/S}}{exp(-y m / S)} alone would give too
many small p-values from 100 null gains (a heavier tail is widened alike,
its shape raised by \eqn{1/m}). No p-value is 0, nor smaller than \eqn{1 / {N \choose n}}{1 /
choose(N, n)}, the share of one order among those of a decision with \eqn{n}
objects in its smaller class. The shuffles follow from \code{seed}, so the
same seed gives the same p-values, and R's random numbers are left as they
were.

Variables that every discretization leaves with one class (constant ones,
and those whose few other values every cut leaves aside) carry no
information: they get gain 0 and p-value 1 at every tuple size and
pseudo-count, and take part in no null law. (With a pseudo-count, such a
variable would otherwise show a small gain, from the pseudo-count spread over
its empty classes.)

The cost is a few searches: for 1000 objects and 1000 continuous variables,
about 3.5 to 4 times the search alone one at a time (3 to 3.5 times at
10,000 variables) and about 3 times in pairs, the searches of the averaged
statistic included, and just below 2 times in triples, where the one shuffled
search costs as much as the search (see the README for measured figures). The shuffled searches reuse all that does
not depend on the decision: the values are cut and their class masks built
once, for the averaged statistic's search and every shuffled one. In pairs
whose variables all have few distinct cuts (binary and 0/1/2 variables, or
any with up to four discretizations; one class count and a decision of two
classes), each pair's classes are counted against all the shuffled decisions
of a call in one pass (the observed decision of the averaged statistic
among those of the first call), and the searches restricted to the short
groups run several rounds ahead in one call; elsewhere in pairs, and in
triples, each shuffled decision replaces only the decision's own masks and
counts. One variable at a time, a few shuffled decisions are counted as
one decision of their joint classes, more against the masks, and the runs of
ties that set the groups are found as the first shuffled searches cut the
values (where a few columns spread over the data repeat no value; else
before, and the masks serve the searches restricted to the small groups). With
\code{p_adjust = "westfall_young"} it is 100 shuffled searches of every
variable: about 20 to 40 times the search one at a time, about 15 to 30
times in pairs of binary and 0/1/2 variables (or of few discretizations), and
about 60 to 100 times in other pairs and in triples. Data with many discrete
variables of different counts per value cost more, up to about 100 searches
restricted to those variables, made several in one call: groups of one need
their own shuffles (for 1000 genotype-like variables about 4 times the
search one at a time, and about 9 to 10 times in pairs, where each of
those searches pairs its variables with all others). The
shuffled searches stop at a fixed amount of work (about \eqn{10^9} counted
cells and sorted values, a few seconds), which only huge data with few
variables reach; their p-values are then coarser.

With \code{p_values = "permutation"}, the search runs \code{permutations} more
times with the same discretizations and the decision shuffled by R's random
number generator (so \code{set.seed()} makes it repeatable), and the null
gains of all variables are pooled (within the focus and outside it, and
within each class count where variables are counted in different numbers of
classes). This suits data whose variables are all of one kind; with mixed
kinds (ties, level frequencies) it is anti-conservative for some of them.

With \code{p_values = "fit"}, the law of \eqn{X = 2 \ln 2} times the gain is
modelled as that of the largest of \eqn{m} independent tests,
\eqn{P(X \le x) = F_\nu(x / s)^m}{P(X <= x) = F_nu(x / s)^m}, where
\eqn{F_\nu}{F_nu} is the chi-squared distribution function with \eqn{\nu}{nu}
degrees of freedom; \eqn{m \ge 1}{m >= 1}, \eqn{s \ge 1}{s >= 1} and
\eqn{\nu}{nu} (starting from the degrees of freedom above) are fitted by maximum likelihood to the observed gains of all
variables, leaving out those it calls significant at 1\% after Bonferroni's
adjustment and refitting until that set is stable; variables of different
class counts get a law each, fitted from that count's degrees of freedom. It costs a small, fixed
time, but assumes that most variables carry no information and that they
share one law: it suits wide data of one kind (such as expression values)
with few relevant variables. It needs at least 20 variables with a gain above
0 (with fewer, the p-values are \code{NA}); with focus variables, those
inside and outside get their own laws. Where most variables carry
information, or where kinds of variables are mixed, its p-values are wrong;
a fitted scale above 3 gives a warning.

The power of the p-values is that of the statistic they test. One at a time,
a continuous variable's gain is its best of \code{discretizations} cuts near
the middle of its range (\code{spread = 0.5}), which sees a shift of the
whole distribution less well than a rank test does; averaged over cuts
across the range, it sees more. On 20 of 40 variables shifted by half a
standard deviation (200 objects, 50 data sets), the default adjustment
(\code{"BH"}) keeps about 83\% of them with the averaged statistic (the
default) and 74\% with the gain tested (\code{p_statistic = "gain"}),
against 87\% for a Wilcoxon test; \code{p_adjust = "holm"} keeps 52\%,
39\% and 60\%. Among 1000 variables, where Holm needs p-values near
\eqn{5 \cdot 10^{-5}}{5e-5} from the fitted tail, Holm's adjustment of the
averaged statistic keeps about 82\% of 3 shifted by 0.8, of the gain 66\%,
and of Wilcoxon's test 93\%. In pairs the 20 of 40 are kept at about
45\% against 20\% with the gain tested. More null gains change little
(\code{permutations = 20000} adds about 1 point one at a time): the noise is
in the statistic, not in the shuffles. The averaged statistic costs one
search more than the gain; interactions such as an exclusive-or pair are
found as well, with larger p-values. Information gains are for what a rank
test does not see: effects that are not a shift, and variables that matter
only with partners.

The package's calibration benchmark (\file{bench/relevance.R} in its
sources) measures the share of small p-values per variable kind on mixed
data without information, with binomial intervals, the family-wise error of
the adjustments, and the power against a Wilcoxon test.
}
\value{
A data frame of class \code{"zelvora_ranking"} with one row per variable, in
rank order: the largest gain first, ties in column order, variables that were
not searched (\code{NA}) last. So \code{head(r)} and
\code{r$variable[1:5]} give the top variables.
\item{variable}{the column name.}
\item{index}{the 1-based column number in \code{x}.}
\item{gain}{the variable's largest gain in bits summed over the objects:
  the total count of a counter is the number of objects \eqn{N} plus
  \code{pseudo_count} (see Details). Gains below \eqn{10^{-14} N \log_2 N}{1e-14 N log2(N)}
  bits are rounding noise of the sums they are a difference of (a constant
  variable would otherwise show about \eqn{10^{-13}}) and are reported as 0.
  With p-values, a variable that every discretization leaves with one class
  gains 0 whatever the pseudo-count (see the section on p-values).}
\item{mi}{the gain in bits per object, \code{gain / (N + pseudo_count)}, which
  compares across data sets of different sizes; for \code{tuple_size = 1}
  and \code{pseudo_count = 0}, the mutual information of the discretized
  variable and the decision.}
\item{rank}{its rank by decreasing gain; ties share the smallest rank.}
\item{p_value}{(unless \code{p_values = "none"}) the variable's p-value, see
  the section on p-values.}
\item{adjusted_p}{the p-values adjusted by \code{p_adjust}.}
The attribute \code{"parameters"} is a list of the parameters used:
\code{tuple_size}, \code{thresholds}, \code{discretizations}, \code{seed},
\code{spread}, \code{pseudo_count}, \code{reduction}, \code{focus} (names),
\code{engine}, \code{threads} (the count used), \code{decision}, a character vector that
gives the labels of \code{y} coded as \code{"0"} and \code{"1"},
\code{objects}, the number of objects searched, and \code{omitted}, the
number left out for missing values.
The attribute \code{"p_values"} records the method (\code{method}), the
adjustment (\code{adjustment}) and, for the grouped p-values, the groups
(\code{groups}: their tie pattern, number of variables, null gains and
whether a tail was fitted, which only groups with a gain above nearly all
their null gains need), the full searches with shuffled decisions
(\code{full_searches}) and the restricted ones (\code{rounds}), the
columns found constant (\code{constant}) and the smallest p-value a shuffle
can give (\code{smallest_p}); for the fit, the nominal degrees of
freedom and the fitted law of every group (\code{df}, \code{scale},
\code{tests}, the number of variables \code{left_out} of the fit and of
\code{variables}, \code{converged}, and \code{boundary}, the parameters
whose bound the fit reached, which also gives a warning), or the number of
\code{permutations}.

\code{print} shows the unit of the gains and the \code{n} variables with the
largest gains, largest first (\code{n = 0} shows the header only), and
\code{plot} draws their gains as horizontal bars scaled to the largest gain
shown, marking the variables that pass \code{level}; both return \code{x}
invisibly.
}
\seealso{
\code{\link{gain_tuples}} for the tuples behind the gains,
\code{\link{relevant_variables}} for the selection by p-value,
\code{\link{discretize}} for the classes, \code{\link{planted_pair}} for the
example data, \code{\link{long_runs}} for progress, shards, checkpoints and
\code{\link{estimate_search}}.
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
head(focused, 3)
attr(focused, "parameters")$decision

# p-values from 50 searches with the decision shuffled.
set.seed(1)
shuffled <- rank_variables(class ~ ., data = planted_pair, tuple_size = 2, seed = 1,
                           p_values = "permutation", permutations = 50, threads = 2)
print(shuffled, n = 6)

# Data frames with factors and missing values, as they come.
d <- data.frame(colour = c("red", "green", "blue", NA)[c(1:3, 1:3, 4, 1:3)],
                size = factor(c("S", "M", "L"), levels = c("S", "M", "L"),
                              ordered = TRUE)[c(1, 2, 3, 3, 2, 1, 1, 2, 3, 1)],
                ok = c(TRUE, FALSE, TRUE, TRUE, FALSE, TRUE, FALSE, TRUE, TRUE, FALSE))
rank_variables(ok ~ ., data = d, na_action = "omit", seed = 1, threads = 1,
               p_values = "none")
}
\keyword{multivariate}
