#pragma once

#include <climits>

// base^exponent for counter sizes. Multiplying in integers gives the exact
// power, which is what the double power function truncated to int gives for
// every size that fits in memory, without its cost in the innermost loops.
inline int powerCells(int base, int exponent) {
  long long p = 1;
  for (int i = 0; i < exponent && p <= INT_MAX; ++i) p *= base;
  return p <= INT_MAX ? static_cast<int>(p) : INT_MAX;
}

// Marginalises one decision half of a counter over tuple member `member` - 1
// (1-based) into `out`, which holds (thresholdCount + 1)^(tupleSize - 1) cells.
void reduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                   int member);

// Sum over cells of a*log2(a/(a+b)) + b*log2(b/(a+b)); zero counts add nothing.
float informationGain(int cells, const float* counts0, const float* counts1);
