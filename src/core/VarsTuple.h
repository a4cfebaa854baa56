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

// The tuples that a search walks: all of them, or, with focus variables, only
// those that hold at least one, in the same (lexicographic) order. A focused
// walk numbers its own tuples 0, 1, ..., so that ranges of equal length are
// equal work and a walk with one focus variable among V costs C(V - 1, k - 1)
// tuples, not C(V, k).
struct TupleWalk {
  int tupleSize = 0;
  int variables = 0;
  // Focused walks only (empty otherwise), variables + 1 entries each:
  std::vector<int> plainFrom;  // variables x .. variables - 1 that are not focus variables
  std::vector<int> focusFrom;  // the first focus variable at x or after; `variables` if none
  int lastFocus = -1;

  bool focused() const { return !plainFrom.empty(); }
  bool isFocus(int v) const { return !focused() || plainFrom[v] == plainFrom[v + 1]; }
  // The first value from x on that a later member may take: any, once the
  // members before it hold a focus variable (`held`), else a focus variable.
  int nextMember(bool held, int x) const { return held || !focused() ? x : focusFrom[x]; }
  // Whether the walk holds the tuple of these tupleSize members.
  bool holds(const int* members) const {
    for (int i = 0; i < tupleSize; ++i) {
      if (isFocus(members[i])) return true;
    }
    return !focused() && tupleSize == 0;
  }
  // Focus variables among x .. y - 1 (all of them in a walk without focus).
  int focusBetween(int x, int y) const {
    return focused() ? (y - x) - (plainFrom[x] - plainFrom[y]) : y - x;
  }
};

// The walk of `tupleSize` among `variables` (focusVars ascending, 0-based,
// below `variables`; empty: every tuple). Throws std::invalid_argument for a
// tuple size outside 0 to `variables`.
TupleWalk tupleWalkOf(int tupleSize, int variables, const std::vector<int>& focusVars);

// The tuples in the walk; saturates at kTupleCountLimit.
TupleNumber walkCountOf(const TupleWalk& walk);

// The tuples of the walk that come before the increasing `members` in walk
// order: the number of `members` when the walk holds it.
TupleNumber walkPositionOf(const TupleWalk& walk, const int* members);

// Moves `tuple` (made for the walk's size and variables) to the walk's tuple
// numbered `number`, or past the last one (done).
void seekTuple(const TupleWalk& walk, VarsTuple& tuple, TupleNumber number);

// Moves `tuple` to the next tuple of the walk, or past the last one (done).
// Between two tuples of a focused walk it jumps over whole runs of tuples
// without a focus variable, so a walk costs about its own length.
void nextTuple(const TupleWalk& walk, VarsTuple& tuple);

}  // namespace zelvora
