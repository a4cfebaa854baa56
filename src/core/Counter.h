#pragma once

#include <climits>

namespace zelvora {

// base^exponent for counter sizes. Multiplying in integers gives the exact
// power, which is what the double power function truncated to int gives for
// every size that fits in memory, without its cost in the innermost loops.
inline int powerCells(int base, int exponent) {
  long long p = 1;
  for (int i = 0; i < exponent && p <= INT_MAX; ++i) p *= base;
  return p <= INT_MAX ? static_cast<int>(p) : INT_MAX;
}

// Whether the counters of a search can be addressed: every position of the
// decision parts (one per decision class) of (thresholdCount + 1)^tupleSize
// cells, `lanes` discretizations per cell, must be an int.
inline bool counterFits(int thresholdCount, int tupleSize, int lanes, int decisionClasses = 2) {
  double positions = static_cast<double>(decisionClasses) * lanes;
  for (int i = 0; i < tupleSize; ++i) positions *= thresholdCount + 1.0;
  return positions <= INT_MAX;
}

// The cells of one tuple's counter, whose members may have class counts of
// their own: member m's class is digit m of a cell's index, of base
// classes[m] and weight strides[m] (member 0 the least significant digit).
struct TupleShape {
  int members = 0;
  int cells = 1;
  const int* classes = nullptr;  // the caller's arrays, `members` entries each
  int* strides = nullptr;
  // The cells after marginalising member m.
  int reducedCells(int m) const { return cells / classes[m]; }
};

// Sets the strides and the cells of `shape` from its class counts.
inline void setStrides(TupleShape& shape) {
  long long cells = 1;
  for (int m = 0; m < shape.members; ++m) {
    shape.strides[m] = static_cast<int>(cells);
    cells *= shape.classes[m];
    if (cells > INT_MAX) cells = INT_MAX;
  }
  shape.cells = static_cast<int>(cells);
}

// Marginalises `parts` parts of shape.cells cells each (part p from counter
// + p * shape.cells) over tuple member `member` (0-based) into `out`, parts
// of shape.reducedCells(member) cells, overwritten. With equal class counts
// it sums the same cells in the same order as reduceCounter.
void reduceShape(const TupleShape& shape, int parts, const float* counter, float* out,
                 int member);
void reduceShape(const TupleShape& shape, int parts, const double* counter, double* out,
                 int member);

// Marginalises one decision half of a counter over tuple member `member` - 1
// (1-based) into `out`, which holds (thresholdCount + 1)^(tupleSize - 1) cells.
// The double counter serves the exact gains of the R-level functions.
void reduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                   int member);
void reduceCounter(int thresholdCount, const double* counter, int tupleSize, double* out,
                   int member);

// Sum over cells of a*log2(a/(a+b)) + b*log2(b/(a+b)); zero counts add nothing.
// Every term and the running sum are rounded to the counter's type.
float informationGain(int cells, const float* counts0, const float* counts1);
double informationGain(int cells, const double* counts0, const double* counts1);

// The same for a decision of `classes` classes, class c's counts at
// counts + c * cells: the sum over cells and classes of n log2(n / cell
// total). Two classes give exactly what the two-part form gives.
double informationGain(int cells, int classes, const double* counts);

// Marginalises every decision part of a counter of `classes` parts of
// (thresholdCount + 1)^tupleSize cells, as reduceCounter does one.
void reduceCounterParts(int thresholdCount, int classes, const double* counter, int tupleSize,
                        double* out, int member);

}  // namespace zelvora
