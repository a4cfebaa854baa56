#pragma once

#include <vector>

// Parameters of one search, copied by value into every implementation.
struct AlgInfo {
  int tupleSize;
  int thresholdCount;
  int discretizationCount;
  float pseudoCount;
  int gainReduction;  // 0 maximum, 1 mean
  float gainThreshold;
  std::vector<int> focusVars;  // ascending, 0-based; empty: no restriction
};
