/*
 * Supports the tuple loop with pseudo-counts, focus filtering, hand-over of gains, interrupt
 * polling and scratch memory.
 */
#include "scalar/Search.h"

#include <algorithm>
#include <new>

#include "output/Host.h"
#include "vector/AlignedMemory.h"

PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells) {
  // Summing as double avoids int overflow; the total must not be zero. With p 1, c0 30, c1 10 and
  // 4 cells, the results are 0.75 / 4 = 0.1875 and 0.25 / 4 = 0.0625.
  const double n = static_cast<double>(c0) + c1;
  const double p = pseudoCount;
  return {static_cast<float>(((c0 / n) * p) / cells),
          static_cast<float>((p * (c1 / n)) / cells)};
}

void focusMembersOf(const VarsTuple& tuple, const std::vector<int>& focusVars,
                    std::vector<int>& focusMembers) {
  // The inserter below appends, so the previous tuple's members would otherwise remain.
  focusMembers.clear();
  std::set_intersection(tuple.begin(), tuple.end(), focusVars.begin(), focusVars.end(),
                        std::back_inserter(focusMembers));
}

void handOver(const AlgInfo& info, const VarsTuple& tuple, const float* memberGains,
              const std::vector<int>& focusMembers, VORNOutput& output) {
  for (int m = 0; m < info.tupleSize; ++m) {
    const int v = tuple.get(m);
    if (output.type == MaxIGs) {
      output.UpdateMaxIG(v, memberGains[m]);
    } else if (output.type == GainTuples && memberGains[m] > info.gainThreshold &&
               (focusMembers.empty() ||
                std::binary_search(focusMembers.begin(), focusMembers.end(), v))) {
      // Needs a gain strictly above the threshold; an empty focusMembers lets every member
      // through.
      output.AddTuple(v, memberGains[m], tuple);
    }
  }
}

void InterruptPoll::afterWork(double work) {
  // About a millisecond of counting between polls keeps their cost negligible.
  workSinceCheck += work;
  // Steps of 400000 poll on the third call, at 1200000, and the excess is dropped.
  if (workSinceCheck < 1e6) return;
  workSinceCheck = 0;
  if (hostInterruptPending()) throw Interrupted();
}

void throwIfAnyFailed(const std::vector<unsigned char>& failed) {
  // Only a flag of exactly 1 counts as a failure.
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
}

void* allocateScratch(std::size_t bytes, std::size_t alignment) {
  return alignedAllocate(bytes, std::max(alignment, sizeof(void*)));
}

void releaseScratch(void* p) { alignedRelease(p); }
