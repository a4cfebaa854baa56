#include "core/VarsTuple.h"

#include <stdexcept>

namespace zelvora {

// A size outside 0 to `variables` has no valid walk: refuse it here rather
// than hand out indices of variables that do not exist.
static int checkedSize(int tupleSize, int variables) {
  if (tupleSize < 0 || tupleSize > variables) {
    throw std::invalid_argument("tuple size outside 0 to the number of variables");
  }
  return tupleSize;
}

VarsTuple::VarsTuple(int tupleSize, int variables)
    : tupleSize(tupleSize), variables(variables), vars(checkedSize(tupleSize, variables) + 1) {
  for (int j = 1; j <= tupleSize; ++j) vars[j] = j - 1;
}

void VarsTuple::next() {
  int j = tupleSize;
  ++vars[j];
  while (j >= 1 && vars[j] > variables - tupleSize + j - 1) ++vars[--j];
  for (int k = j + 1; k <= tupleSize; ++k) vars[k] = vars[k - 1] + 1;
}

static TupleNumber gcdOf(TupleNumber a, TupleNumber b) {
  while (b != 0) {
    const TupleNumber r = a % b;
    a = b;
    b = r;
  }
  return a;
}

TupleNumber tupleCountOf(int variables, int tupleSize) {
  if (tupleSize < 0 || tupleSize > variables) return 0;
  if (tupleSize > variables - tupleSize) tupleSize = variables - tupleSize;
  // C(n, i + 1) = C(n, i) * (n - i) / (i + 1) is whole at every step; dividing
  // out the common factor first keeps the product from overflowing early.
  TupleNumber count = 1;
  for (int i = 0; i < tupleSize; ++i) {
    const TupleNumber divisor = i + 1;
    const TupleNumber g = gcdOf(count, divisor);
    const TupleNumber factor = (static_cast<TupleNumber>(variables) - i) / (divisor / g);
    if (__builtin_mul_overflow(count / g, factor, &count)) return kTupleCountLimit;
  }
  return count;
}

void seekTuple(VarsTuple& tuple, TupleNumber number) {
  const int n = tuple.variables;
  const int k = tuple.tupleSize;
  const TupleNumber total = number > 0 ? tupleCountOf(n, k) : 1;
  if (number < 0 || number >= total) {
    tuple.vars[0] = 1;
    return;
  }
  if (total == kTupleCountLimit) {
    throw std::overflow_error("a walk of 2^63 - 1 or more tuples cannot be numbered");
  }
  tuple.vars[0] = 0;
  // Member j is the value c at which the tuples starting with smaller values
  // (given the members before it) run out. With m members still to place from
  // the values lo ... n - 1, those tuples number C(n - lo, m) - C(n - c, m):
  // find the largest c with C(n - c, m) >= C(n - lo, m) - number.
  int lo = 0;
  for (int j = 0; j < k; ++j) {
    const int m = k - j;
    const TupleNumber needed = tupleCountOf(n - lo, m) - number;
    int low = lo, high = n - m;  // C(n - c, m) falls as c rises
    while (low < high) {
      const int mid = low + (high - low + 1) / 2;
      if (tupleCountOf(n - mid, m) >= needed) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    number -= tupleCountOf(n - lo, m) - tupleCountOf(n - low, m);
    tuple.vars[j + 1] = low;
    lo = low + 1;
  }
}

}  // namespace zelvora
