#pragma once

#include <cmath>

// base^exponent through the double power function, truncated toward zero.
inline int powerCells(int base, int exponent) {
  return static_cast<int>(std::pow(static_cast<double>(base), exponent));
}

// Marginalises one decision half of a counter over tuple member `member` - 1
// (1-based) into `out`, which holds (thresholdCount + 1)^(tupleSize - 1) cells.
void reduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                   int member);

// Sum over cells of a*log2(a/(a+b)) + b*log2(b/(a+b)); zero counts add nothing.
float informationGain(int cells, const float* counts0, const float* counts1);
