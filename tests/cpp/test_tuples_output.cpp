/*
 * Checks the enumeration of index combinations and the store that collects gains. A helper drains
 * a VarsTuple into plain vectors, so order and counts can be compared with literals. The output
 * tests fill a VORNOutput, then read it back through a copied array or as printed text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "HostStandIn.h"
#include "core/VarsTuple.h"
#include "output/VORNOutput.h"

using namespace zelvora;

namespace {

std::vector<std::vector<int>> walk(int tupleSize, int variables) {
  std::vector<std::vector<int>> tuples;
  for (VarsTuple t(tupleSize, variables); !t.done(); t.next()) {
    tuples.emplace_back(t.begin(), t.end());
  }
  return tuples;
}

TEST(VarsTuple, WalksCombinationsInLexicographicOrder) {
  using T = std::vector<std::vector<int>>;
  EXPECT_EQ(walk(2, 4), (T{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(walk(3, 5), (T{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4},
                           {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}));
  EXPECT_EQ(walk(1, 3), (T{{0}, {1}, {2}}));
  EXPECT_EQ(walk(4, 4), (T{{0, 1, 2, 3}}));
  // Size 0 yields one empty combination, not an empty walk.
  EXPECT_EQ(walk(0, 3), (T{{}}));
}

TEST(VarsTuple, CountsAreBinomial) {
  const struct { int k, n, count; } rows[] = {{3, 4, 4}, {2, 10, 45}, {3, 12, 220}, {5, 9, 126}};
  for (const auto& r : rows) {
    EXPECT_EQ(static_cast<int>(walk(r.k, r.n).size()), r.count) << r.k << " of " << r.n;
  }
}

TEST(VarsTuple, RefusesSizesWithoutAWalk) {
  EXPECT_THROW(VarsTuple(-1, 3), std::invalid_argument);
  EXPECT_THROW(VarsTuple(4, 3), std::invalid_argument);
}

TEST(VORNOutput, MaxIGsKeepStrictMaxima) {
  VORNOutput out(MaxIGs, 3);
  out.UpdateMaxIG(1, 0.3f);
  out.UpdateMaxIG(1, 0.2f);
  // Neither this NaN nor the -1 below may displace what is stored: 0.3f stays, and variable 2
  // keeps its starting 0.
  out.UpdateMaxIG(1, std::numeric_limits<float>::quiet_NaN());
  out.UpdateMaxIG(2, -1.0f);
  double host[4] = {9, 9, 9, 9};
  out.CopyMaxIGsAsDouble(host);
  EXPECT_EQ(host[0], 0.0);
  // The float is widened for the comparison because the double 0.3 is a different number.
  EXPECT_EQ(host[1], static_cast<double>(0.3f));
  EXPECT_EQ(host[2], 0.0);
  EXPECT_EQ(host[3], 9.0);  // only `variables` entries are written

  // With no variables a null destination must be accepted. Any text printed here would show up in
  // the takePrinted check below.
  VORNOutput none(MaxIGs, 0);
  none.CopyMaxIGsAsDouble(nullptr);
  none.Print();
  out.Print();
  EXPECT_EQ(takePrinted(), "0.000000\t0.300000\t0.000000\n");
}

TEST(VORNOutput, TupleLinesInCallOrder) {
  VORNOutput out(GainTuples, 10);
  out.Print();
  EXPECT_EQ(takePrinted(), "");  // an empty list prints nothing at all

  VarsTuple pair(2, 8);
  // Seven pairs start with 0, so seven steps reach (1, 2) and the eighth (1, 3).
  for (int i = 0; i < 8; ++i) pair.next();  // (1, 3)
  out.AddTuple(3, 0.25f, pair);
  pair.next();  // the stored members are a copy
  out.AddTuple(1, 1.5f, pair);
  VarsTuple single(1, 5);
  for (int i = 0; i < 4; ++i) single.next();
  out.AddTuple(4, 0.125f, single);
  out.Print();
  EXPECT_EQ(takePrinted(), "3:0.250000:1,3\n1:1.500000:1,4\n4:0.125000:4\n");
}

TEST(VORNOutput, OtherKindsHaveNoStore) {
  VORNOutput out(static_cast<VORNOutputType>(7), 3);
  EXPECT_TRUE(out.maxIGs.empty());
  out.Print();
  EXPECT_EQ(takePrinted(), "");
}

}  // namespace
