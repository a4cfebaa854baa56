#include "core/VarsTuple.h"

#include <algorithm>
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

TupleWalk tupleWalkOf(int tupleSize, int variables, const std::vector<int>& focusVars) {
  TupleWalk walk;
  walk.tupleSize = checkedSize(tupleSize, variables);
  walk.variables = variables;
  if (focusVars.empty()) return walk;
  std::vector<char> isFocus(variables, 0);
  for (int v : focusVars) {
    if (v < 0 || v >= variables) throw std::invalid_argument("focus variable outside the variables");
    isFocus[v] = 1;
    walk.lastFocus = std::max(walk.lastFocus, v);
  }
  walk.plainFrom.assign(variables + 1, 0);
  walk.focusFrom.assign(variables + 1, variables);
  for (int x = variables - 1; x >= 0; --x) {
    walk.plainFrom[x] = walk.plainFrom[x + 1] + (isFocus[x] ? 0 : 1);
    walk.focusFrom[x] = isFocus[x] ? x : walk.focusFrom[x + 1];
  }
  return walk;
}

// The walk's tuples among those that extend a fixed prefix with `m` members
// from x .. variables - 1: all of them once the prefix holds a focus variable
// (`held`), else those whose new members hold one.
static TupleNumber completions(const TupleWalk& walk, bool held, int x, int m) {
  const TupleNumber all = tupleCountOf(walk.variables - x, m);
  return held || !walk.focused() ? all : all - tupleCountOf(walk.plainFrom[x], m);
}

TupleNumber walkCountOf(const TupleWalk& walk) {
  const TupleNumber all = tupleCountOf(walk.variables, walk.tupleSize);
  return all == kTupleCountLimit ? all : completions(walk, false, 0, walk.tupleSize);
}

TupleNumber walkPositionOf(const TupleWalk& walk, const int* members) {
  TupleNumber before = 0;
  bool held = false;
  int lo = 0;
  for (int j = 0; j < walk.tupleSize; ++j) {
    const int m = walk.tupleSize - j;
    before += completions(walk, held, lo, m) - completions(walk, held, members[j], m);
    held = held || walk.isFocus(members[j]);
    lo = members[j] + 1;
  }
  return before;
}

void seekTuple(VarsTuple& tuple, TupleNumber number) {
  seekTuple(tupleWalkOf(tuple.tupleSize, tuple.variables, {}), tuple, number);
}

void seekTuple(const TupleWalk& walk, VarsTuple& tuple, TupleNumber number) {
  const int n = walk.variables;
  const int k = walk.tupleSize;
  const TupleNumber total = number > 0 || walk.focused() ? walkCountOf(walk) : 1;
  if (number < 0 || number >= total) {
    tuple.vars[0] = 1;
    return;
  }
  if (total == kTupleCountLimit) {
    throw std::overflow_error("a walk of 2^63 - 1 or more tuples cannot be numbered");
  }
  tuple.vars[0] = 0;
  // Member j is the value c at which the walk's tuples starting with smaller
  // values (given the members before it) run out. With m members still to
  // place from the values lo ... n - 1, those tuples number
  // completions(lo) - completions(c): find the largest c with
  // completions(c) >= completions(lo) - number.
  int lo = 0;
  bool held = false;
  for (int j = 0; j < k; ++j) {
    const int m = k - j;
    const TupleNumber needed = completions(walk, held, lo, m) - number;
    int low = lo, high = n - m;  // completions fall as c rises
    while (low < high) {
      const int mid = low + (high - low + 1) / 2;
      if (completions(walk, held, mid, m) >= needed) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    number -= completions(walk, held, lo, m) - completions(walk, held, low, m);
    tuple.vars[j + 1] = low;
    held = held || walk.isFocus(low);
    lo = low + 1;
  }
}

void nextTuple(const TupleWalk& walk, VarsTuple& tuple) {
  const int k = walk.tupleSize;
  if (walk.focused() && k == 0) {
    tuple.vars[0] = 1;
    return;
  }
  tuple.next();
  if (!walk.focused()) return;
  const int n = walk.variables;
  int* member = tuple.vars.data() + 1;
  while (!tuple.done()) {
    if (walk.holds(member)) return;
    // Every member is plain: with the first k - 1 members as they are, the
    // last must be the next focus variable.
    const int f = walk.focusFrom[member[k - 1]];
    if (f < n) {
      member[k - 1] = f;
      return;
    }
    // There is none: the rightmost member below the last focus variable must
    // grow. The members after it go to their largest values, so that the
    // odometer carries into it (and on, when it is at its own largest).
    int j = k - 1;
    while (j >= 0 && member[j] > walk.lastFocus) --j;
    if (j < 0) {
      tuple.vars[0] = 1;
      return;
    }
    for (int i = j + 1; i < k; ++i) member[i] = n - k + i;
    tuple.next();
  }
}

}  // namespace zelvora
