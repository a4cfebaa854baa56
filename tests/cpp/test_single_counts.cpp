#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "HostStandIn.h"
#include "bits/BitsSearch.h"
#include "core/Error.h"
#include "core/Threads.h"
#include "output/VORNOutput.h"

using namespace zelvora;

namespace {

// Data of every kind one variable at a time meets: distinct values, ties,
// a NaN, a constant and an unordered factor of 5 levels, with a decision of
// `classes` classes.
struct MixedData {
  // Stored variable after variable: object o of variable v is at v * objects + o.
  std::vector<double> values;
  std::vector<int> decision;
  // One entry for each variable: 0 for an ordered one, otherwise the number of its codes.
  std::vector<int> levels;
};

MixedData mixedData(int objects, int classes, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform;
  const int variables = 6;
  MixedData m;
  m.values.resize(static_cast<std::size_t>(objects) * variables);
  m.levels.assign(variables, 0);
  m.levels[5] = 5;
  for (int o = 0; o < objects; ++o) {
    // x points at object o of variable 0, so a step of objects reaches the same object in the next
    // variable.
    double* x = m.values.data() + o;
    x[0] = uniform(random);
    x[objects] = std::floor(uniform(random) * 4);
    x[2 * objects] = o == objects / 2 ? NAN : uniform(random);
    x[3 * objects] = 1.5;
    x[4 * objects] = uniform(random) + (o % classes);
    x[5 * objects] = static_cast<double>(random() % 5);
  }
  m.decision.resize(objects);
  for (int o = 0; o < objects; ++o) m.decision[o] = static_cast<int>(random() % classes);
  return m;
}

AlgInfo singles(int thresholds, int D, int classes, std::vector<int> focus = {}) {
  AlgInfo info;
  info.tupleSize = 1;
  info.thresholdCount = thresholds;
  info.discretizationCount = D;
  info.decisionClasses = classes;
  info.pseudoCount = 0.5;
  info.focusVars = std::move(focus);
  return info;
}

struct Case {
  int objects, thresholds, D, classes;
};

const Case kCases[] = {{70, 1, 1, 2}, {200, 1, 32, 2}, {200, 3, 5, 3},
                       {129, 7, 2, 4}, {1000, 2, 8, 2}, {64, 1, 3, 5}};

std::string contextOf(const Case& c) {
  return "objects " + std::to_string(c.objects) + ", thresholds " +
         std::to_string(c.thresholds) + ", D " + std::to_string(c.D) + ", classes " +
         std::to_string(c.classes);
}

// The counts without masks equal the counts of the masks, for every kind of
// variable and decisions of 2 to 5 classes, and a NaN is seen.
TEST(SingleCounts, EqualTheCountsOfTheMasks) {
  for (const Case& c : kCases) {
    const MixedData m = mixedData(c.objects, c.classes, 5);
    DataFile data(DataFileInfo(c.objects, 6), m.values.data(), m.decision.data(),
                  ValueSource::ReadInPlace);
    data.levels = m.levels;
    // Both builds below get the same cuts, so a difference in the counts can only come from the
    // counting and not from where the thresholds fall.
    const DiscretizationInfo cuts(9, c.D, c.thresholds, 0.5f, CutRule::TiesToNearerEnd);
    BitMasks masks, counted;
    buildBitMasks(data, cuts, masks, c.classes);
    buildCutCounts(data, cuts, counted, c.classes);
    EXPECT_EQ(counted.all, masks.all) << contextOf(c);
    EXPECT_EQ(counted.ones, masks.ones) << contextOf(c);
    EXPECT_EQ(counted.decisionCounts, masks.decisionCounts) << contextOf(c);
    EXPECT_TRUE(counted.missingValues) << contextOf(c);
  }
}

// Each shuffled decision's gains, counted together, are bit for bit those of
// a search of masks built with that decision, whatever the thread count, the
// maximum or the mean over the discretizations (the mean sees a term of a
// repeated classing taken from the wrong discretization).
TEST(SingleCounts, ShuffledDecisionsCountedTogetherEqualOneSearchEach) {
  for (const Case& c : kCases) {
    for (int reduction : {0, 1}) {
      for (const std::vector<int>& focus : {std::vector<int>{}, std::vector<int>{1, 4}}) {
        MixedData m = mixedData(c.objects, c.classes, 8);
        m.values[2 * c.objects + c.objects / 2] = 0.25;  // no NaN here
        const int count = 5;
        std::vector<int> shuffled;
        std::mt19937 random(2);
        for (int b = 0; b < count; ++b) {
          std::vector<int> y = m.decision;
          std::shuffle(y.begin(), y.end(), random);
          shuffled.insert(shuffled.end(), y.begin(), y.end());
        }
        AlgInfo info = singles(c.thresholds, c.D, c.classes, focus);
        info.gainReduction = reduction;
        const DiscretizationInfo cuts(4, c.D, c.thresholds, 0.5f, CutRule::TiesToNearerEnd);
        std::vector<double> expected;
        for (int b = 0; b < count; ++b) {
          DataFile data(DataFileInfo(c.objects, 6), m.values.data(),
                        shuffled.data() + static_cast<std::size_t>(b) * c.objects,
                        ValueSource::ReadInPlace);
          data.levels = m.levels;
          VORNOutput out(MaxIGs, 6);
          BitsVORN(info, data, cuts, out);
          expected.insert(expected.end(), out.maxIGs.begin(), out.maxIGs.end());
        }
        DataFile data(DataFileInfo(c.objects, 6), m.values.data(), m.decision.data(),
                      ValueSource::ReadInPlace);
        data.levels = m.levels;
        BitMasks masks;
        buildBitMasks(data, cuts, masks, c.classes);
        for (int threads : {1, 4}) {
          ThreadCountScope scope(threads);
          for (int path = 0; path < 4; ++path) {
            if (!popcountPathSupported(static_cast<PopcountPath>(path))) continue;
            std::vector<double> gains(expected.size(), -1.0);
            bitsShuffledSingles(info, masks, static_cast<PopcountPath>(path), shuffled.data(),
                                count, gains.data());
            EXPECT_EQ(gains, expected) << contextOf(c) << ", reduction " << reduction << ", focus "
                                       << focus.size() << ", threads " << threads << ", path "
                                       << popcountPathName(static_cast<PopcountPath>(path));
          }
        }
      }
    }
  }
}

// A shuffled decision must keep the decision's class counts, which the
// tables of x log2 x are made for.
TEST(SingleCounts, ShuffledDecisionsOfOtherClassCountsAreRefused) {
  const MixedData m = mixedData(100, 2, 3);
  DataFile data(DataFileInfo(100, 6), m.values.data(), m.decision.data(),
                ValueSource::ReadInPlace);
  BitMasks masks;
  buildBitMasks(data, DiscretizationInfo(1, 2, 1, 0.5f), masks);
  std::vector<int> other = m.decision;
  // Moves one object to the other class. Both labels remain valid, so only a comparison of the
  // class totals can notice: 48 and 52 objects, say, would become 47 and 53 or 49 and 51.
  other[0] = 1 - other[0];
  std::vector<double> gains(6);
  EXPECT_THROW(bitsShuffledSingles(singles(1, 2, 2), masks, fastestPopcountPath(), other.data(),
                                   1, gains.data()),
               ZelvoraError);
  // Only 0 and 1 are classes here, so 7 has to be refused too and not be used to number a count.
  other[0] = 7;
  EXPECT_THROW(bitsShuffledSingles(singles(1, 2, 2), masks, fastestPopcountPath(), other.data(),
                                   1, gains.data()),
               ZelvoraError);
}

}  // namespace
