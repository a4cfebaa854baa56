#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/Error.h"
#include "core/OpenMP.h"
#include "core/VarsTuple.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

// Pieces of the tuple loop shared by the scalar and the vector searches.

// Pseudo-counts added to every cell of the decision-0 and decision-1 halves.
struct PseudoCounts {
  float zero;
  float one;
};
PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells);

// The tuple's members that are focus variables (both lists ascending).
void focusMembersOf(const VarsTuple& tuple, const std::vector<int>& focusVars,
                    std::vector<int>& focusMembers);

// Feeds the reduced gains of one tuple to the collector.
void handOver(const AlgInfo& info, const VarsTuple& tuple, const float* memberGains,
              const std::vector<int>& focusMembers, VORNOutput& output);

// Polls the host for an interrupt every so much work; throws Interrupted.
struct InterruptPoll {
  double workSinceCheck = 0;
  void afterWork(double work);
};

// Raised after a parallel region in which a worker could not allocate.
void throwIfAnyFailed(const std::vector<unsigned char>& failed);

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
  double costPerTuple;  // in counted objects, to size batches and interrupt polls
};

// Tuples per batch: about a millisecond of counting per thread and parallel
// region keeps the cost of opening it small, without holding many gains at
// once. The batch size changes no result, only how often threads meet.
inline int batchCapacity(const TupleWork& work) {
  const double cost = 1e6 * omp_get_max_threads();
  return static_cast<int>(std::clamp(cost / std::max(work.costPerTuple, 1.0), 1.0, 65536.0));
}

// The tuple numbers [first, end) that a search covers: AlgInfo's range,
// clipped to the walk. Throws std::invalid_argument for a negative start or
// a count below -1, and std::overflow_error for a walk too long to number.
struct TupleRange {
  TupleNumber first;
  TupleNumber end;
};
TupleRange tupleRangeOf(const AlgInfo& info, int variables);

// Calls the progress hook, if any, with the tuples done so far.
inline void reportProgress(const AlgInfo& info, const TupleRange& range, TupleNumber position) {
  if (info.progress.report) {
    info.progress.report(info.progress.context, position - range.first, range.end - range.first);
  }
}

// The tuple loop. Tuples of the range that pass the focus filter are gathered into
// batches; one parallel region per batch evaluates every (tuple, item) unit
// through `evaluate(scratch, tuple, slot, item)`, handing out runs of
// consecutive units to whichever thread is free (a busy machine delays some
// threads). After the region the calling thread calls
// `reduce(slot, memberGains)` and hands the gains over, tuple by tuple in
// walk order. Every unit is computed by one thread from the same data, into
// its own gains, so the results do not depend on the number of threads or on
// which thread computed what.
template <class Evaluate, class Reduce>
void searchTuples(const AlgInfo& info, int variables, const TupleWork& work,
                  VORNOutput& output, Evaluate&& evaluate, Reduce&& reduce) {
  const int capacity = batchCapacity(work);
  std::vector<VarsTuple> batch(capacity, VarsTuple(info.tupleSize, variables));
  std::vector<std::vector<int>> focusMembers(capacity);
  std::vector<unsigned char> failed(static_cast<std::size_t>(capacity) * work.items, 0);
  std::vector<float> memberGains(info.tupleSize);
  InterruptPoll poll;

  const TupleRange range = tupleRangeOf(info, variables);
  VarsTuple tuple(info.tupleSize, variables);
  seekTuple(tuple, range.first);
  TupleNumber position = range.first;
  reportProgress(info, range, position);
  while (position < range.end && !tuple.done()) {
    int size = 0;
    for (; size < capacity && position < range.end && !tuple.done(); tuple.next(), ++position) {
      focusMembersOf(tuple, info.focusVars, focusMembers[size]);
      if (!info.focusVars.empty() && focusMembers[size].empty()) continue;
      batch[size++].vars = tuple.vars;
    }
    if (size == 0) {  // the rest of the range misses the focus
      reportProgress(info, range, position);
      break;
    }

    const long long units = static_cast<long long>(size) * work.items;
    [[maybe_unused]] const long long run = std::max(1LL, units / (16LL * omp_get_max_threads()));
#pragma omp parallel
    {
      void* scratch = allocateScratch(work.scratchBytes, work.alignment);
#pragma omp for schedule(dynamic, run)
      for (long long u = 0; u < units; ++u) {
        if (!scratch) {
          failed[u] = 1;
          continue;
        }
        const int slot = static_cast<int>(u / work.items);
        evaluate(scratch, batch[slot], slot, static_cast<int>(u % work.items));
      }
      releaseScratch(scratch);
    }
    throwIfAnyFailed(failed);

    for (int slot = 0; slot < size; ++slot) {
      reduce(slot, memberGains.data());
      handOver(info, batch[slot], memberGains.data(), focusMembers[slot], output);
    }
    reportProgress(info, range, position);
    poll.afterWork(size * work.costPerTuple);
  }
}
