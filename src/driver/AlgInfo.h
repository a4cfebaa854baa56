#pragma once

#include <cstdint>
#include <vector>

// Told on the calling thread, between blocks of work, how many tuples of the
// searched range are done (`done` of `total`); never from a worker thread.
struct SearchProgress {
  void (*report)(void *context, std::int64_t done, std::int64_t total) = nullptr;
  void *context = nullptr;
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
};
