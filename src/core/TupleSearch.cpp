/*
 * Prepares what the tuple searches share: pseudo-counts, a checked tuple range, the plan that
 * divides it, and scratch memory. planSearch() settles walk, range and team first, since block
 * size and slots depend on them. It reads the team size itself, so a ThreadCountScope applies only
 * if it is open on the same thread.
 */
#include "core/TupleSearch.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/AlignedMemory.h"
#include "core/Threads.h"

namespace zelvora {

PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells) {
  const double n = static_cast<double>(c0) + c1;
  const double p = pseudoCount;
  return {static_cast<float>(((c0 / n) * p) / cells), static_cast<float>((p * (c1 / n)) / cells)};
}

ExactPseudoCounts exactPseudoCounts(double pseudoCount, int c0, int c1, int cells) {
  const double n = static_cast<double>(c0) + c1;
  return {c0 / n * pseudoCount / cells, c1 / n * pseudoCount / cells};
}

std::vector<int> decisionCounts(const int* decision, int objects, int classes) {
  std::vector<int> counts(std::max(classes, 0), 0);
  for (int o = 0; o < objects; ++o) {
    // Objects whose decision lies outside the classes are skipped, so the counts may sum to less
    // than `objects`.
    if (decision[o] >= 0 && decision[o] < classes) ++counts[decision[o]];
  }
  return counts;
}

std::vector<double> classPseudoCounts(double pseudoCount, const std::vector<int>& counts,
                                      int cells) {
  double n = 0;
  for (int c : counts) n += c;
  std::vector<double> pseudo(counts.size());
  // Counts of 30 and 10 with a pseudo-count of 2 over 4 cells give 0.375 and 0.125 per cell.
  for (std::size_t c = 0; c < counts.size(); ++c) pseudo[c] = counts[c] / n * pseudoCount / cells;
  return pseudo;
}

TupleRange tupleRangeOf(const AlgInfo& info, const TupleWalk& walk) {
  if (info.firstTuple < 0 || info.tupleCount < -1) {
    throw std::invalid_argument(
        "a tuple range needs a start of 0 or more and a count of -1 or more");
  }
  const TupleNumber total = walkCountOf(walk);
  // At the limit the count is no exact total, so only a search of the whole walk (start 0, count
  // -1) goes on.
  if (total == kTupleCountLimit && (info.firstTuple > 0 || info.tupleCount >= 0)) {
    throw std::overflow_error("a walk of 2^63 - 1 or more tuples cannot be split into ranges");
  }
  const TupleNumber first = std::min(info.firstTuple, total);
  const TupleNumber rest = total - first;
  // Clipping the count to `rest` before adding keeps the sum from overflowing; with 100 tuples,
  // start 90 and count 20 give [90, 100).
  return {first, first + (info.tupleCount < 0 ? rest : std::min(info.tupleCount, rest))};
}

SearchPlan planSearch(const AlgInfo& info, int variables, const TupleWork& work) {
  SearchPlan plan;
  plan.walk = tupleWalkOf(info, variables);
  plan.range = tupleRangeOf(info, plan.walk);
  plan.variables = variables;
  plan.threads = teamSize();
  const TupleNumber tuples = plan.range.end - plan.range.first;
  const double cost = std::max(work.costPerTuple, 1.0);
  plan.work = static_cast<double>(tuples) * cost;
  // With fewer tuples than a few per thread, the items of each tuple are
  // shared out as well, so that every thread has work.
  plan.shareItems = work.items > 1 && tuples < 4LL * plan.threads;
  // Blocks of about 0.1 ms of counting make the shared counter cheap; 16 or
  // more blocks per thread even out threads that the machine slows down.
  const double block = std::min(2e5 / cost, static_cast<double>(tuples) / (16.0 * plan.threads));
  plan.blockTuples = std::max<TupleNumber>(1, static_cast<TupleNumber>(block));
  // When items are shared, an empty range still gets one slot.
  plan.slots = plan.shareItems ? static_cast<int>(std::max<TupleNumber>(tuples, 1)) : plan.threads;
  return plan;
}

void* allocateScratch(std::size_t bytes, std::size_t alignment) {
  return alignedAllocate(bytes, std::max(alignment, sizeof(void*)));
}

void releaseScratch(void* p) { alignedRelease(p); }

}  // namespace zelvora
