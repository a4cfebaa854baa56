#pragma once

#include <cstdint>
#include <vector>

namespace zelvora {

// Walks all strictly increasing tuples of `tupleSize` indices below
// `variables` in lexicographic order. Entry 0 of `vars` is an end marker that
// the final carry turns positive.
struct VarsTuple {
  int tupleSize;
  int variables;
  std::vector<int> vars;

  VarsTuple(int tupleSize, int variables);
  void next();
  bool done() const { return vars[0] > 0; }
  int get(int i) const { return vars[i + 1]; }
  const int* begin() const { return vars.data() + 1; }
  const int* end() const { return vars.data() + 1 + tupleSize; }
};

// Tuples are numbered 0, 1, ... in walk order.
using TupleNumber = std::int64_t;

// The largest count of tuples that tupleCountOf reports exactly.
constexpr TupleNumber kTupleCountLimit = INT64_MAX;

// C(variables, tupleSize): the number of tuples in a whole walk; saturates
// at kTupleCountLimit.
TupleNumber tupleCountOf(int variables, int tupleSize);

// Moves `tuple` to the tuple numbered `number`, or past the last one (done)
// when there is no such tuple. The members are found directly, digit by
// digit of the combinatorial number system, not by walking from the start.
void seekTuple(VarsTuple& tuple, TupleNumber number);

}  // namespace zelvora
