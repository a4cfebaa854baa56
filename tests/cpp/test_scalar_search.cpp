/*
 * Checks the scalar search's gains against numbers worked by hand, an independent computation and
 * data whose answer is known beforehand. A test makes a small file, sets the search with algInfo
 * and reads back either the largest gain of each variable or the tuples above a threshold. Files
 * and outputs are local to each test, so no order is needed between them.
 */
#include <gtest/gtest.h>

#include "output/VORNOutput.h"
#include "scalar/ScalarVORN.h"
#include "search_fixtures.h"

using namespace zelvora;

namespace {

std::vector<double> maxIGs(const AlgInfo& info, DiscretizedFile* file) {
  VORNOutput out(MaxIGs, file->info.variables);
  ScalarVORN(info, file, out);
  return out.maxIGs;
}

TEST(ScalarVORN, PseudoCountExample) {
  // Counts 3,0,1,0 | 0,2,1,2 over (member 0, member 1) with c0 = 4, c1 = 5.
  const auto file = fileOf({{{0, 0, 0, 0, 1, 1, 0, 1, 1}}, {{0, 0, 0, 1, 0, 0, 1, 1, 1}}},
                           {0, 0, 0, 0, 1, 1, 1, 1, 1});
  // The pseudo count of 1 is split 4 : 5 between the decision classes and evenly over the cells,
  // so each of the 4 cells gains 1/9 and 5/36. The entropy sum is then about -4.354 for the pair
  // and -9.179 for member 1 alone; the difference is member 0's gain.
  const std::vector<double> gains = maxIGs(algInfo(2, 1, 1, 1.0f), file.get());
  EXPECT_NEAR(gains[0], 4.82487f, 2e-4);
  EXPECT_NEAR(gains[1], 1.22371f, 2e-4);
}

TEST(ScalarVORN, MatchesAnIndependentComputation) {
  struct Case {
    int tupleSize, thresholds, D, reduction;
    float pseudo;
  };
  const Case cases[] = {{1, 1, 3, 0, 0}, {2, 2, 5, 0, 0.5f}, {2, 1, 4, 1, 1},
                        {3, 1, 3, 1, 0.25f}, {3, 2, 2, 0, 0}};
  for (const Case& c : cases) {
    const auto file = randomFile(60, 5, c.D, c.thresholds, 17 + c.tupleSize);
    const std::vector<double> got =
        maxIGs(algInfo(c.tupleSize, c.thresholds, c.D, c.pseudo, c.reduction), file.get());
    std::vector<double> want(5, 0.0);
    for (VarsTuple t(c.tupleSize, 5); !t.done(); t.next()) {
      const std::vector<int> members(t.begin(), t.end());
      for (int m = 0; m < c.tupleSize; ++m) {
        // Reduction 0 keeps the largest gain over the discretizations, anything else their mean:
        // gains 1, 2, 3, 6 give 6 or 3. This comes before the maximum over tuples, as the order
        // changes the result for means.
        double reduced = c.reduction == 0 ? -1e300 : 0;
        for (int d = 0; d < c.D; ++d) {
          const double g = referenceGain(*file, d, members, m, c.thresholds, c.pseudo);
          reduced = c.reduction == 0 ? std::max(reduced, g) : reduced + g / c.D;
        }
        want[members[m]] = std::max(want[members[m]], reduced);
      }
    }
    for (int v = 0; v < 5; ++v) {
      EXPECT_NEAR(got[v], want[v], 1e-3 * std::max(1.0, want[v]))
          << "tupleSize " << c.tupleSize << " thresholds " << c.thresholds << " var " << v;
    }
  }
}

TEST(ScalarVORN, PlantedPairIsInvisibleAloneAndTopTogether) {
  const auto file = randomFile(400, 8, 2, 1, 5, 1.0);
  const std::vector<double> alone = maxIGs(algInfo(1, 1, 2), file.get());
  const std::vector<double> pairs = maxIGs(algInfo(2, 1, 2), file.get());
  for (int v = 2; v < 8; ++v) {
    EXPECT_GT(pairs[0], 10 * pairs[v]);
    EXPECT_GT(pairs[1], 10 * pairs[v]);
  }
  EXPECT_LT(alone[0], 0.05f * pairs[0]);
  EXPECT_LT(alone[1], 0.05f * pairs[1]);
}

TEST(ScalarVORN, FocusRestrictsTuplesAndReports) {
  const auto file = randomFile(80, 5, 3, 1, 9);
  // Only pairs holding variable 3 are searched.
  const std::vector<double> focused = maxIGs(algInfo(2, 1, 3, 0, 0, 0, {3}), file.get());
  // With 3 as the only focus, each other variable occurs in a single pair, so its maximum is that
  // pair's gain. Members ascend, which puts v at position 0 below 3 and at position 1 above.
  for (int v : {0, 1, 2, 4}) {
    double m = -1e300;
    const std::vector<int> tuple = v < 3 ? std::vector<int>{v, 3} : std::vector<int>{3, v};
    for (int d = 0; d < 3; ++d) {
      m = std::max(m, referenceGain(*file, d, tuple, v < 3 ? 0 : 1, 1, 0));
    }
    EXPECT_NEAR(focused[v], std::max(m, 0.0), 1e-3) << "var " << v;
  }

  VORNOutput out(GainTuples, 5);
  // Of the 10 pairs, 7 hold variable 1 or 3. Six of them report one member and the pair (1, 3)
  // reports both, which makes 8 entries.
  ScalarVORN(algInfo(2, 1, 3, 0, 0, -1.0f, {1, 3}), file.get(), out);
  ASSERT_FALSE(out.tuples.empty());
  for (const VORNTuple& t : out.tuples) {
    EXPECT_TRUE(t.variable == 1 || t.variable == 3);
    EXPECT_TRUE(std::count(t.vars.begin(), t.vars.end(), 1) +
                    std::count(t.vars.begin(), t.vars.end(), 3) >
                0);
  }
  // Every focus member of every pair holding 1 or 3 passes a threshold of -1.
  EXPECT_EQ(out.tuples.size(), 8u);
}

TEST(ScalarVORN, ThresholdIsStrict) {
  const auto file = randomFile(50, 3, 1, 1, 4);
  VORNOutput all(GainTuples, 3);
  ScalarVORN(algInfo(2, 1, 1, 0, 0, -1.0f), file.get(), all);
  ASSERT_EQ(all.tuples.size(), 6u);
  const VORNTuple first = all.tuples[0];
  VORNOutput some(GainTuples, 3);
  ScalarVORN(algInfo(2, 1, 1, 0, 0, first.ig), file.get(), some);
  for (const VORNTuple& t : some.tuples) {
    EXPECT_GT(t.ig, first.ig);
    EXPECT_FALSE(t.variable == first.variable && t.vars == first.vars);
  }
}

TEST(ScalarVORN, OneDecisionOnlyGivesZeroGains) {
  const auto file = fileOf({{{0, 1, 0}}, {{1, 1, 0}}}, {1, 1, 1});
  // Class 0 has no objects and so no share of the pseudo count. Every cell is pure, n log2(n / n)
  // = 0, and a NaN from the empty class would fail this exact comparison.
  EXPECT_EQ(maxIGs(algInfo(2, 1, 1, 1.0f), file.get()), (std::vector<double>{0, 0}));
}

}  // namespace
