#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/Error.h"
#include "core/InterruptPoll.h"
#include "core/AlignedMemory.h"
#include "core/Scheduler.h"
#include "core/TupleReport.h"
#include "core/VarsTuple.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// Pieces of the tuple loop shared by the scalar and the vector searches.

// Pseudo-counts added to every cell of the decision-0 and decision-1 halves.
struct PseudoCounts {
  float zero;
  float one;
};
PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells);

// The same in double, unrounded, for exact gains.
struct ExactPseudoCounts {
  double zero;
  double one;
};
ExactPseudoCounts exactPseudoCounts(double pseudoCount, int c0, int c1, int cells);

// The objects of each decision class 0 .. classes - 1.
std::vector<int> decisionCounts(const int* decision, int objects, int classes);

// The pseudo-count of every cell of each decision class's part of the
// counter: the pseudo-count shared out over the classes as their objects
// are, and evenly over the cells; for two classes exactly exactPseudoCounts.
std::vector<double> classPseudoCounts(double pseudoCount, const std::vector<int>& counts,
                                      int cells);

// How the gains of one tuple member are reduced over its discretizations.
struct GainReduction {
  int rule;          // AlgInfo::gainReduction: 0 maximum, 1 mean
  bool maxFromZero;  // the maximum starts at 0 (vector engines), else at the first gain
  int lanes;         // > 1: the mean first sums every lane over the lane blocks in float
  bool floatMean;    // the mean is rounded to float, as the float arithmetic defines it
};

// The reduced gain of one member from its `count` gains (in discretization
// order; lane l of block j at j * lanes + l). The float rules are those that
// the .C entry's results are defined by; exact gains use lanes = 1 and no
// rounding. No gains give 0.
template <class Gain>
double reduceGains(const Gain* gains, int count, const GainReduction& how) {
  if (count <= 0) return 0.0;
  if (how.rule == 0) {
    if (how.maxFromZero) {
      Gain best = 0;
      for (int i = 0; i < count; ++i) best = gains[i] >= best ? gains[i] : best;
      return best;
    }
    Gain best = gains[0];
    for (int i = 1; i < count; ++i) best = gains[i] > best ? gains[i] : best;
    return best;
  }
  double total = 0.0;
  if (how.lanes > 1) {
    float laneSums[16] = {};
    for (int i = 0; i < count; ++i) laneSums[i % how.lanes] += static_cast<float>(gains[i]);
    for (int l = 0; l < how.lanes; ++l) total += laneSums[l];
  } else {
    for (int i = 0; i < count; ++i) total += gains[i];
  }
  const double mean = total / count;
  return how.floatMean ? static_cast<float>(mean) : mean;
}

// A reduced gain, with the rounding noise of the double sums (below
// info.gainNoise in size) taken for the 0 that it is.
inline double withoutNoise(const AlgInfo& info, double gain) {
  return std::fabs(gain) < info.gainNoise ? 0.0 : gain;
}

// Scratch memory of one worker thread, aligned for vector loads; null when
// the allocation failed.
void* allocateScratch(std::size_t bytes, std::size_t alignment);
void releaseScratch(void* p);

// How one search evaluates its tuples: `items` work units per tuple (one per
// discretization, or per lane block), each needing `scratchBytes` of memory.
struct TupleWork {
  int items;
  std::size_t scratchBytes;
  std::size_t alignment;
  // In units of about a nanosecond (a counted object, a counter cell's
  // share of the gains), to size the blocks of tuples.
  double costPerTuple;
};

// The cost of one discretization of one tuple: counting its objects, then
// for both decision halves of every cell the entropy terms (two logarithms
// of the full counter, about a dozen units) and the marginalisations.
inline double unitCostOf(int objects, int tupleSize, double cells) {
  const double k = std::max(tupleSize, 1);
  return static_cast<double>(objects) * k + 2.0 * cells * (12.0 + k);
}

// The walk of a search: every tuple of its size, or those that hold one of
// its focus variables.
inline TupleWalk tupleWalkOf(const AlgInfo& info, int variables) {
  return tupleWalkOf(info.tupleSize, variables, info.focusVars);
}

// The tuple numbers [first, end) of `walk` that a search covers: AlgInfo's
// range, clipped to the walk. Throws std::invalid_argument for a negative
// start or a count below -1, and std::overflow_error for a walk too long to
// number.
struct TupleRange {
  TupleNumber first;
  TupleNumber end;
};
TupleRange tupleRangeOf(const AlgInfo& info, const TupleWalk& walk);

// How the tuple loop shares out one search among the threads of its single
// parallel region. Work is handed out in units taken from a shared counter:
// a block of `blockTuples` consecutive tuples, each evaluated over all its
// items by one thread; or, when the range has too few tuples to keep every
// thread busy (`shareItems`), one (tuple, item) pair. The engine keeps
// `slots` tuples' gains: one slot per thread, or one per tuple of the range
// when items are shared.
struct SearchPlan {
  TupleWalk walk;
  TupleRange range;
  int variables;
  int threads;
  int slots;
  TupleNumber blockTuples;
  bool shareItems;
  double work;  // counted objects of the whole range
};
SearchPlan planSearch(const AlgInfo& info, int variables, const TupleWork& work);

// Calls the progress hook, if any, with the tuples of `range` done so far,
// up to `position`; false when the hook asks to stop. Only for the calling
// thread, outside parallel regions.
inline bool reportProgress(const AlgInfo& info, const TupleRange& range, TupleNumber position) {
  return !info.progress.report ||
         info.progress.report(info.progress.context, position - range.first,
                              range.end - range.first);
}

// Raises the per-variable maximum `to` to `gain` when `gain` is strictly
// greater. A maximum that starts at 0 ends with the same value whatever
// order the gains come in.
template <class Gain>
void raiseMaximum(std::atomic<Gain>& to, Gain gain) {
  Gain current = to.load(std::memory_order_relaxed);
  while (gain > current && !to.compare_exchange_weak(current, gain, std::memory_order_relaxed)) {
  }
}

// Feeds one tuple's reduced gains to the shared maxima or to the thread's
// report: the members above the threshold, only the focus variables among
// them in a focused walk.
template <class Gain>
void record(const AlgInfo& info, const TupleWalk& walk, const VarsTuple& tuple,
            TupleNumber number, const Gain* memberGains, VORNOutputType type,
            std::atomic<Gain>* maxima, ThreadReport& report) {
  for (int m = 0; m < info.tupleSize; ++m) {
    const int v = tuple.get(m);
    const Gain gain = withoutNoise(info, memberGains[m]);
    if (type == MaxIGs) {
      raiseMaximum(maxima[v], gain);
    } else if (type == GainTuples && gain > reportThreshold(info) && walk.isFocus(v)) {
      report.add(number, m, v, gain, tuple.begin(), info.tupleSize);
    }
  }
}

// Hands the merged findings of all threads to `output`: the maxima, or the
// reported rows in walk order.
template <class Gain>
void collectFindings(const AlgInfo& info, const std::vector<std::atomic<Gain>>& maxima,
                     std::vector<ThreadReport>& reports, VORNOutput& output) {
  if (output.type == MaxIGs) {
    for (std::size_t v = 0; v < maxima.size(); ++v) {
      output.UpdateMaxIG(static_cast<int>(v), maxima[v].load(std::memory_order_relaxed));
    }
    return;
  }
  mergeReports(reports, info.maxRows, info.tupleSize, output);
}

// The tuple loop, one parallel region per search. Each unit of the plan is
// evaluated through `evaluate(scratch, tuple, slot, item)`; once all items of
// a tuple are done, `reduce(slot, memberGains)` reduces its gains (doubles), which are
// recorded at once. Threads take the next unit when they are free, so a
// thread that the machine holds back delays only its own unit, and nobody
// waits for anybody until the region ends. Each tuple's gains come from the
// same data in the same order whichever thread computes them, maxima do not
// depend on the order of their updates, and the report is put in walk order
// at the end: the results do not depend on the number of threads.
template <class Evaluate, class Reduce>
void searchTuples(const AlgInfo& info, const SearchPlan& plan, const TupleWork& work,
                  VORNOutput& output, Evaluate&& evaluate, Reduce&& reduce) {
  // Float gains convert exactly; exact gains keep their digits.
  using Gain = double;
  const int k = info.tupleSize;
  const TupleRange range = plan.range;
  const VORNOutputType type = output.type;
  std::vector<std::atomic<Gain>> maxima(type == MaxIGs ? plan.variables : 0);
  for (std::atomic<Gain>& m : maxima) m.store(0, std::memory_order_relaxed);
  std::vector<ThreadReport> findings(plan.threads);
  for (ThreadReport& r : findings) r.limit = info.maxRows;
  std::atomic<TupleNumber> done{0};
  std::atomic<bool> stop{false};

  // Shared items: the range's tuples, and how many items of each are left.
  const TupleNumber tuples = range.end - range.first;
  std::vector<VarsTuple> sharedTuples;
  std::vector<std::atomic<int>> itemsLeft(plan.shareItems ? tuples : 0);
  if (plan.shareItems) {
    VarsTuple tuple(k, plan.variables);
    seekTuple(plan.walk, tuple, range.first);
    for (TupleNumber n = 0; n < tuples; ++n, nextTuple(plan.walk, tuple)) {
      sharedTuples.push_back(tuple);
      itemsLeft[n].store(work.items, std::memory_order_relaxed);
    }
  }

  // Scratch of every thread, allocated by the thread itself.
  std::vector<std::unique_ptr<void, AlignedRelease>> scratch(plan.threads);
  auto prepare = [&](int t) {
    scratch[t].reset(allocateScratch(work.scratchBytes, work.alignment));
    if (!scratch[t]) throw AllocationFailure("the counters of one thread", work.scratchBytes);
  };
  // What each thread holds between its units: its tuple and that tuple's number.
  struct Cursor {
    VarsTuple tuple;
    TupleNumber held = -1;
    std::vector<Gain> memberGains;
  };
  std::vector<Cursor> cursors(plan.threads,
                              Cursor{VarsTuple(k, plan.variables), -1, std::vector<Gain>(k)});
  auto run = [&](int t, int, TupleNumber unit) {
    Cursor& c = cursors[t];
    ThreadReport& mine = findings[t];
    if (plan.shareItems) {
      const TupleNumber n = unit / work.items;
      const VarsTuple& shared = sharedTuples[n];
      evaluate(scratch[t].get(), shared, static_cast<int>(n), unit % work.items);
      // The last of a tuple's items reduces it; acquire-release makes the
      // other threads' gains visible here.
      if (itemsLeft[n].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      reduce(static_cast<int>(n), c.memberGains.data());
      record(info, plan.walk, shared, range.first + n, c.memberGains.data(), type, maxima.data(),
             mine);
      done.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    const TupleNumber first = range.first + unit * plan.blockTuples;
    const TupleNumber last = std::min(first + plan.blockTuples, range.end);
    if (c.held != first) seekTuple(plan.walk, c.tuple, first);
    // A unit that fails part way leaves the cursor where nobody trusts it.
    c.held = -1;
    for (TupleNumber n = first; n < last; ++n, nextTuple(plan.walk, c.tuple)) {
      for (int item = 0; item < work.items; ++item) evaluate(scratch[t].get(), c.tuple, t, item);
      reduce(t, c.memberGains.data());
      record(info, plan.walk, c.tuple, n, c.memberGains.data(), type, maxima.data(), mine);
    }
    c.held = last;
    done.fetch_add(last - first, std::memory_order_relaxed);
  };
  UnitJob job;
  job.threads = plan.threads;
  job.phases = {plan.shareItems ? tuples * work.items
                                : (tuples + plan.blockTuples - 1) / plan.blockTuples};
  job.workPerThread = plan.work / plan.threads;
  job.progress = [&] { return reportProgress(info, range, range.first + done.load()); };
  runUnits(job, stop, prepare, run);
  collectFindings(info, maxima, findings, output);
}

}  // namespace zelvora
