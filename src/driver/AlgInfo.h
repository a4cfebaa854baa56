#pragma once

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

// Parameters of one search, copied by value into every implementation.
struct AlgInfo {
  int tupleSize;
  int thresholdCount;
  int discretizationCount;
  float pseudoCount;
  int gainReduction;  // 0 maximum, 1 mean
  float gainThreshold;
  std::vector<int> focusVars;  // ascending, 0-based; empty: no restriction
  // The part of the tuple walk to search: `tupleCount` tuples from the one
  // numbered `firstTuple` (0-based, in walk order); -1 runs to the end. The
  // defaults search the whole walk, the only choice the .C entry has.
  std::int64_t firstTuple = 0;
  std::int64_t tupleCount = -1;
  SearchProgress progress = SearchProgress();
  // Gains in double precision from the exact integer counts, for the R-level
  // functions; false keeps the float arithmetic of the .C entry.
  bool exactGains = false;
  // With exact gains, the threshold as the caller gave it (not narrowed).
  double exactGainThreshold = 0;
};

// The gain that a member must exceed to be reported.
inline double reportThreshold(const AlgInfo& info) {
  return info.exactGains ? info.exactGainThreshold : info.gainThreshold;
}

}  // namespace zelvora
