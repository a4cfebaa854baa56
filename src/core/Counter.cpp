/*
 * Collapses counters over one tuple member and sums the logarithmic terms of their cells. Both
 * reduction paths, with equal class counts or per-member ones, end in marginalise, which needs
 * only a digit's weight and base. The float and double overloads forward to shared templates, so
 * each computes in its own precision. Callers supply every buffer.
 */
#include "core/Counter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace zelvora {

// Sums the c cells of each group that differ only in the digit of weight
// `stride` and base c, of `total` cells, into `out` (total / c cells).
template <class Real>
static void marginalise(const Real* counter, int total, int stride, int c, Real* out) {
  // Cleared first because the loop below adds to o[i], so out must not overlap counter.
  std::memset(out, 0, static_cast<std::size_t>(total / c) * sizeof(Real));
  const int block = stride * c;
  // With c = 3 and total = 9, stride 3 makes one block, out[i] = in[i] + in[3 + i] + in[6 + i];
  // stride 1 makes three blocks of adjacent cells.
  for (int b = 0;; ++b) {
    const Real* in = counter + static_cast<std::ptrdiff_t>(b) * block;
    Real* o = out + static_cast<std::ptrdiff_t>(b) * stride;
    for (int i = 0; i < stride; ++i) {
      Real s = o[i];
      for (int j = 0; j < c; ++j) s += in[static_cast<std::ptrdiff_t>(j) * stride + i];
      o[i] = s;
    }
    // Tested after the sums, so at least one block is done; long long keeps the product from
    // overflowing int.
    if (static_cast<long long>(b + 1) * block >= total) break;
  }
}

template <class Real>
static void reduceCounterOf(int thresholdCount, const Real* counter, int tupleSize, Real* out,
                            int member) {
  const int c = thresholdCount + 1;
  // Member 1 has weight c^0 = 1, the least significant digit.
  marginalise(counter, powerCells(c, tupleSize), powerCells(c, member - 1), c, out);
}

// Needs the strides and cells that setStrides fills in; member is 0-based, unlike in
// reduceCounterOf.
template <class Real>
static void reduceShapeOf(const TupleShape& shape, int parts, const Real* counter, Real* out,
                          int member) {
  const int c = shape.classes[member];
  const std::ptrdiff_t outCells = shape.cells / c;
  for (int p = 0; p < parts; ++p) {
    marginalise(counter + p * static_cast<std::ptrdiff_t>(shape.cells), shape.cells,
                shape.strides[member], c, out + p * outCells);
  }
}

void reduceShape(const TupleShape& shape, int parts, const float* counter, float* out,
                 int member) {
  reduceShapeOf(shape, parts, counter, out, member);
}

void reduceShape(const TupleShape& shape, int parts, const double* counter, double* out,
                 int member) {
  reduceShapeOf(shape, parts, counter, out, member);
}

template <class Real>
static Real informationGainOf(int cells, const Real* counts0, const Real* counts1) {
  Real sum = 0;
  for (int i = 0; i < cells; ++i) {
    const Real a = counts0[i];
    const Real b = counts1[i];
    const Real tot = a + b;
    // A zero count is skipped because 0 * log2(0) is NaN. Counts 1 and 3 add 1 * log2(1/4) + 3 *
    // log2(3/4), about -3.245.
    if (a != 0) sum += a * std::log2(a / tot);
    if (b != 0) sum += b * std::log2(b / tot);
  }
  return sum;
}

void reduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                   int member) {
  reduceCounterOf(thresholdCount, counter, tupleSize, out, member);
}

void reduceCounter(int thresholdCount, const double* counter, int tupleSize, double* out,
                   int member) {
  reduceCounterOf(thresholdCount, counter, tupleSize, out, member);
}

float informationGain(int cells, const float* counts0, const float* counts1) {
  return informationGainOf(cells, counts0, counts1);
}

double informationGain(int cells, const double* counts0, const double* counts1) {
  return informationGainOf(cells, counts0, counts1);
}

double informationGain(int cells, int classes, const double* counts) {
  if (classes == 2) return informationGainOf(cells, counts, counts + cells);
  double sum = 0;
  for (int i = 0; i < cells; ++i) {
    double tot = 0;
    for (int c = 0; c < classes; ++c) tot += counts[static_cast<std::ptrdiff_t>(c) * cells + i];
    // A second pass, because each term needs the finished cell total.
    for (int c = 0; c < classes; ++c) {
      const double n = counts[static_cast<std::ptrdiff_t>(c) * cells + i];
      if (n != 0) sum += n * std::log2(n / tot);
    }
  }
  return sum;
}

void reduceCounterParts(int thresholdCount, int classes, const double* counter, int tupleSize,
                        double* out, int member) {
  // As ptrdiff_t, so that the part offsets c * cells are not computed in int.
  const std::ptrdiff_t cells = powerCells(thresholdCount + 1, tupleSize);
  const std::ptrdiff_t outCells = powerCells(thresholdCount + 1, tupleSize - 1);
  for (int c = 0; c < classes; ++c) {
    reduceCounterOf(thresholdCount, counter + c * cells, tupleSize, out + c * outCells, member);
  }
}

}  // namespace zelvora
