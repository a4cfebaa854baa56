#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/VarsTuple.h"
#include "output/VORNOutput.h"

namespace zelvora {

// The tuple report of one thread: every reported member, or only the `limit`
// best ones when the caller keeps no more (a heap, so that a long walk with
// a low threshold needs no more memory than the rows it returns). Rows rank
// by gain, larger first, and equal gains by their place in the walk (tuple
// number, then member), earlier first.
struct ReportKey {
  double gain;
  TupleNumber tuple;  // walk number of the tuple
  int member;         // which member of the tuple
  int variable;
  std::size_t slot;   // the tuple's members are at members[slot * k ...]
  std::size_t thread = 0;  // in a merge: the report that holds the members
};

struct ThreadReport {
  std::int64_t limit = -1;  // most rows kept; -1: all
  std::int64_t passed = 0;  // members that passed the threshold, kept or not
  std::vector<ReportKey> keys;  // a heap with the worst kept row on top when limited
  std::vector<int> members;     // k per row

  // Adds member `member` (variable `variable`) of tuple `tuple`, whose
  // members are `tupleMembers[0 .. k)`, with its gain.
  void add(TupleNumber tuple, int member, int variable, double gain, const int* tupleMembers,
           int k);
};

// Hands the reports of all threads to `output`: the `limit` best rows of all
// (all for -1) in walk order, and the count of rows that passed.
void mergeReports(std::vector<ThreadReport>& reports, std::int64_t limit, int k,
                  VORNOutput& output);

}  // namespace zelvora
