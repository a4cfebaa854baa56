#pragma once

// The counter kernels on lane counters: every cell is a vector of W floats,
// lane l belonging to discretization j*W + l of lane block j. Lanes never mix.
//
// These templates are compiled for the instruction set of the target region
// that includes this header; include it only inside such a region, after every
// standard and project header (see AVXVorn.cpp).

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/Counter.h"

namespace zelvora {

// Lane-wise base-2 logarithm through the scalar one, lane 0 first.
template <int W, class V>
V log_scalar(V x) {
  float lanes[W];
  static_assert(sizeof lanes == sizeof x, "W must be the lane count of V");
  std::memcpy(lanes, &x, sizeof x);
  for (int l = 0; l < W; ++l) lanes[l] = std::log2(lanes[l]);
  std::memcpy(&x, lanes, sizeof x);
  return x;
}

// a * b + c with the product rounded before the addition.
template <class V, V (*mul)(V, V), V (*add)(V, V)>
V my_fma(V a, V b, V c) {
  return add(mul(a, b), c);
}

// Marginalises one decision half of a lane counter over tuple member
// `member` - 1 (1-based) into `out`, (thresholdCount + 1)^(tupleSize - 1)
// vectors, overwritten. `div` and `selectNonzero` are unused here; the list
// is that of vectorInformationGain, so that one set of operations serves both.
template <class V, V (*set1)(float), V (*mul)(V, V), V (*add)(V, V), V (*fma)(V, V, V), V (*log)(V),
          V (*div)(V, V), V (*selectNonzero)(V, V, V)>
void vectorReduceCounter(int thresholdCount, const V* counter, int tupleSize, V* out, int member) {
  const int c = thresholdCount + 1;
  const int stride = powerCells(c, member - 1);
  const int total = powerCells(c, tupleSize);
  const int outCells = powerCells(c, tupleSize - 1);
  std::memset(static_cast<void*>(out), 0, static_cast<std::size_t>(outCells) * sizeof(V));
  const int block = stride * c;
  for (int b = 0;; ++b) {
    const V* in = counter + static_cast<std::ptrdiff_t>(b) * block;
    V* o = out + static_cast<std::ptrdiff_t>(b) * stride;
    for (int i = 0; i < stride; ++i) {
      V s = o[i];
      for (int j = 0; j < c; ++j) s = add(s, in[static_cast<std::ptrdiff_t>(j) * stride + i]);
      o[i] = s;
    }
    if (static_cast<long long>(b + 1) * block >= total) break;
  }
}

// Per lane, the sum over cells of a*log2(a/(a+b)) + b*log2(b/(a+b)), where a
// and b are the cell's decision-0 and decision-1 counts; zero counts add
// nothing. selectNonzero(x, y, z) takes y in the lanes where x is not zero and
// z in the others.
template <class V, V (*set1)(float), V (*mul)(V, V), V (*add)(V, V), V (*fma)(V, V, V), V (*log)(V),
          V (*div)(V, V), V (*selectNonzero)(V, V, V)>
V vectorInformationGain(int cells, const V* counts0, const V* counts1) {
  V acc = set1(0.0f);
  for (int i = 0; i < cells; ++i) {
    const V a = counts0[i];
    const V b = counts1[i];
    const V tot = add(a, b);
    // A lane whose count is zero keeps its sum: the 0/0 of an empty cell and
    // the 0 * log2(0) of a pure one are computed but never reach it.
    acc = selectNonzero(a, fma(log(div(a, tot)), a, acc), acc);
    acc = selectNonzero(b, fma(log(div(b, tot)), b, acc), acc);
  }
  return acc;
}

}  // namespace zelvora
