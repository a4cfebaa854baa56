#pragma once

#include <vector>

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
