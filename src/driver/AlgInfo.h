#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvora {

// Told on the calling thread, while the search runs, how many tuples of the
// searched range are done (`done` of `total`); never from a worker thread and
// never inside a parallel region. Returning false stops the search as an
// interrupt does.
struct SearchProgress {
  bool (*report)(void* context, std::int64_t done, std::int64_t total) = nullptr;
  void* context = nullptr;
};

// The arithmetic of a search's counters and gains.
enum class Arithmetic : int {
  // Double precision from the exact integer counts, every parameter as the
  // caller gave it: the R-level functions.
  Double = 0,
  // The .C entry's: float counters and gains, the pseudo-count and the
  // threshold narrowed to float.
  Single = 1,
};

// Most classes a decision may have. Every tuple's counter holds classes x
// cells counts and the bit-sliced engine one mask per class; past a few
// hundred classes most classes have too few objects for their counts to mean
// anything (a numeric outcome is better binned).
constexpr int kMaxDecisionClasses = 256;

// Parameters of one search, copied by value into every implementation; set
// by name (every field has a default).
struct AlgInfo {
  int tupleSize = 1;
  // Every variable's classes are 0 .. thresholdCount, or fewer.
  int thresholdCount = 1;
  // Class count of each variable when they differ (each at most
  // thresholdCount + 1; only in double arithmetic); empty: thresholdCount +
  // 1 for all. Every tuple's counter has the cells its members' classes make.
  std::vector<int> variableClasses;
  // Classes of the decision, whose values are 0 .. decisionClasses - 1; more
  // than two only in double arithmetic.
  int decisionClasses = 2;
  int discretizationCount = 1;
  double pseudoCount = 0;
  int gainReduction = 0;  // 0 maximum, 1 mean
  double gainThreshold = 0;
  std::vector<int> focusVars;  // ascending, 0-based; empty: no restriction
  // The part of the tuple walk to search: `tupleCount` tuples from the one
  // numbered `firstTuple` (0-based, in walk order); -1 runs to the end. The
  // defaults search the whole walk, the only choice the .C entry has.
  std::int64_t firstTuple = 0;
  std::int64_t tupleCount = -1;
  SearchProgress progress = SearchProgress();
  Arithmetic arithmetic = Arithmetic::Double;
  // Reduced gains smaller than this in size are rounding noise and count as
  // 0 (the R-level functions set it from the size of the sums).
  double gainNoise = 0;
  // The tuple report keeps only its `maxRows` largest gains (ties: the
  // earlier in the walk first); -1 keeps every member that passes.
  std::int64_t maxRows = -1;

  // Stop with kMissingValuesMessage, before any result, where a value is
  // NaN: the R-level functions leave that check to the search's own pass
  // over the values where it has one.
  bool refuseMissing = false;
  bool exactGains() const { return arithmetic == Arithmetic::Double; }
  int classesOf(int variable) const {
    return variableClasses.empty() ? thresholdCount + 1
                                   : variableClasses[static_cast<std::size_t>(variable)];
  }
};

// The gain that a member must exceed to be reported.
inline double reportThreshold(const AlgInfo& info) {
  return info.exactGains() ? info.gainThreshold : static_cast<float>(info.gainThreshold);
}

}  // namespace zelvora
