#include "core/TupleSearch.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/AlignedMemory.h"
#include "core/Host.h"

PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells) {
  const double n = static_cast<double>(c0) + c1;
  const double p = pseudoCount;
  return {static_cast<float>(((c0 / n) * p) / cells),
          static_cast<float>((p * (c1 / n)) / cells)};
}

void focusMembersOf(const VarsTuple& tuple, const std::vector<int>& focusVars,
                    std::vector<int>& focusMembers) {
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
      output.AddTuple(v, memberGains[m], tuple);
    }
  }
}

TupleRange tupleRangeOf(const AlgInfo& info, int variables) {
  if (info.firstTuple < 0 || info.tupleCount < -1) {
    throw std::invalid_argument(
        "a tuple range needs a start of 0 or more and a count of -1 or more");
  }
  const TupleNumber total = tupleCountOf(variables, info.tupleSize);
  if (total == kTupleCountLimit && (info.firstTuple > 0 || info.tupleCount >= 0)) {
    throw std::overflow_error("a walk of 2^63 - 1 or more tuples cannot be split into ranges");
  }
  const TupleNumber first = std::min(info.firstTuple, total);
  const TupleNumber rest = total - first;
  return {first, first + (info.tupleCount < 0 ? rest : std::min(info.tupleCount, rest))};
}

void InterruptPoll::afterWork(double work) {
  // About a millisecond of counting between polls keeps their cost negligible.
  workSinceCheck += work;
  if (workSinceCheck < 1e6) return;
  workSinceCheck = 0;
  if (hostInterruptPending()) throw Interrupted();
}

void throwIfAnyFailed(const std::vector<unsigned char>& failed) {
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
}

void* allocateScratch(std::size_t bytes, std::size_t alignment) {
  return alignedAllocate(bytes, std::max(alignment, sizeof(void*)));
}

void releaseScratch(void* p) { alignedRelease(p); }
