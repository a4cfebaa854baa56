/*
 * Checks how columns of doubles become small integer classes, and the containers that hold both.
 * The classes follow from a chain of seeded Mersenne Twister engines, so the tests can compare
 * them with worked numbers, with a reference built on std::mt19937, or with each other. Helpers
 * pass discretize the values along with a sorted copy, either under the default cut rule or with
 * ties moved to the nearer end. Values lie column by column, all objects of variable 0 first;
 * classes lie by variable, then discretization, then object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "data/DataFile.h"
#include "data/Discretization.h"
#include "data/FreshEngine.h"

using namespace zelvora;

namespace {

// Classes of one column under the default cut rule. Widening the floats is exact, so discretize
// sees doubles that carry float precision only.
std::vector<int> classesOf(std::vector<float> values, unsigned int thresholds, float spread,
                           unsigned int seed = 1, unsigned int d = 0, unsigned int v = 0) {
  const std::vector<double> wide(values.begin(), values.end());
  // No class is -1, so an object left unwritten shows up in the comparison.
  std::vector<int> classes(values.size(), -1);
  discretize(seed, d, v, thresholds, wide.size(), wide.data(),
             sortedValues(wide.data(), wide.size()), classes.data(), spread);
  return classes;
}

// The six values are two columns of three objects, so getV(1) starts at 1e40. 0.1f widened to
// double differs from 0.1, so equality with 0.1f shows that the narrowing took place.
TEST(DataFile, NarrowsColumnsToFloatAndCopiesDecisions) {
  const std::vector<double> values = {0.1, 0.2, 0.3, 1e40, -2.5, 7};
  const std::vector<int> decisions = {0, 1, 1};
  DataFile file(DataFileInfo(3, 2), values.data(), decisions.data());
  EXPECT_EQ(file.getV(0)[0], 0.1f);
  EXPECT_EQ(file.getV(0)[2], 0.3f);
  EXPECT_TRUE(std::isinf(file.getV(1)[0]));  // narrowing overflows to infinity
  EXPECT_EQ(file.getV(1)[2], 7.0f);
  EXPECT_EQ(file.decision, decisions);
}

// With no objects the constructor gets null pointers and must not read through them. The last file
// is destroyed without allocate(), so its destructor has to accept a null array.
TEST(DataFile, EmptyAndUnallocatedContainers) {
  DataFile empty(DataFileInfo(0, 5), nullptr, nullptr);
  DiscretizedFile none(DiscretizedFileInfo(2, 0, 3));
  none.allocate();
  EXPECT_EQ(none.c0(), 0);
  EXPECT_EQ(none.c1(), 0);
  DiscretizedFile never(DiscretizedFileInfo(2, 4, 3));  // destroyed without arrays
  EXPECT_EQ(never.data, nullptr);
}

// Decision 2 belongs to neither count, so c0 and c1 cover 3 of the 4 objects. The run of variable
// v and discretization d starts at (v * 3 + d) * 4; the last one, v = 1 and d = 2, starts at 20 of
// 24.
TEST(DiscretizedFile, CountsDecisionsAndTilesRuns) {
  DiscretizedFile file(DiscretizedFileInfo(3, 4, 2));
  file.allocate();
  const int decisions[] = {0, 1, 1, 2};
  std::copy(decisions, decisions + 4, file.decision);
  EXPECT_EQ(file.c0(), 1);
  EXPECT_EQ(file.c1(), 2);
  int* expected = file.data;
  for (int v = 0; v < 2; ++v) {
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(file.getVD(v, d), expected) << "v=" << v << " d=" << d;
      expected += 4;
    }
  }
}

// Each variable's classes: cut ones, a factor's levels where they are no more
// than the groups, and one for missing values where they form a class.
TEST(DataFile, ClassCountsOfEachVariable) {
  DataFile data(DataFileInfo(4, 4));
  data.levels = {0, 3, 9, 0};
  data.thresholds = {2, 4, 1, 3};
  data.missingClass = {1, 1, 0, 0};
  // The common threshold count must have no effect while each variable has its own, hence two
  // different values with one expectation.
  for (int common : {1, 7}) {
    // Variable 0 has 2 cuts, so 3 classes, plus one for missing values. Variable 1 has min(3
    // levels, 5 groups) = 3 plus one. Variable 2 has min(9, 2) = 2, and variable 3 has 3 + 1 = 4.
    const std::vector<int> expected = {4, 4, 2, 4};
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(data.classCountOf(v, common), expected[v]) << "variable " << v;
    }
  }
  EXPECT_FALSE(data.uniformClasses(1));
  data.thresholds.clear();
  data.missingClass.clear();
  // With 4 thresholds for all, the factor of 3 levels has 3 classes.
  EXPECT_EQ(data.classCountOf(1, 4), 3);
  // Nine levels do not fit into 4 + 1 groups, so here the groups set the count.
  EXPECT_EQ(data.classCountOf(2, 4), 5);
  // Without levels every variable is cut by the same 4 thresholds into 5 classes, which makes the
  // classes uniform.
  data.levels.clear();
  EXPECT_TRUE(data.uniformClasses(4));
}

// Missing values of their own class get the last one, and the thresholds cut
// the values that are there: half of them NaN would otherwise put the cut
// among the NaN.
TEST(Discretize, MissingValuesOfTheirOwnClass) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {4, nan, 1, nan, 3, nan, 2, nan,
                                      0, 2, nan, 1, 2, 0, nan, 1};
  const std::vector<int> decisions(8, 0);
  DataFile data(DataFileInfo(8, 2), values.data(), decisions.data(), ValueSource::ReadInPlace);
  data.levels = {0, 3};
  data.thresholds = {1, 4};
  const DiscretizationInfo info(1, 1, 1, 0.0f, CutRule::TiesToNearerEnd);
  const std::vector<std::uint32_t> second = secondOutputs(info);
  std::vector<int> classes(8);
  // The one cut falls at position 4 of 8, which is the first NaN after the sorted 1, 2, 3, 4.
  // Nothing compares greater than NaN, so all objects stay in class 0.
  discretizeVarInto(data, 0, info, second.data(), classes.data());
  EXPECT_EQ(classes, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
  data.missingClass = {1, 1};
  // Now only the 4 present values are cut: position 2 of 1, 2, 3, 4 is 3, so 4 alone passes.
  // Missing values get class 2, the one after the two cut classes.
  discretizeVarInto(data, 0, info, second.data(), classes.data());
  EXPECT_EQ(classes, (std::vector<int>{1, 2, 0, 2, 0, 2, 0, 2}));
  // Four thresholds would allow 5 groups, but the factor has 3 levels, so each level keeps a class
  // of its own and missing values get class 3.
  discretizeVarInto(data, 1, info, second.data(), classes.data());
  EXPECT_EQ(classes, (std::vector<int>{0, 2, 3, 1, 2, 0, 3, 1}));
}

TEST(DataFile, ImpossibleShapesFailAsAllocationErrors) {
  // A negative count must raise the exception before it can turn into a huge unsigned size.
  EXPECT_THROW(DiscretizedFile(DiscretizedFileInfo(-1, 4, 2)).allocate(),
               std::bad_array_new_length);
  const long long big = std::numeric_limits<int>::max();
  // The product is near 2^93, beyond 64 bits, so the multiplication itself has to detect the
  // overflow.
  EXPECT_THROW(elementCount(big, big, big), std::bad_array_new_length);
  EXPECT_EQ(elementCount(100000, 100000, 2), 20000000000ULL);  // wider than int
}

// With spread 0 all weights are equal and the seed has no influence. In the first case each step
// is 10 / 3, rounded to 3, so the cuts are the sorted values at 3 and 6, namely 4 and 7. In the
// second, 2.5 rounds to 3 and the cut is 0.4; rounding to even would cut at 0.3 and lift 0.4 as
// well. With 4 thresholds on 3 objects the positions run 1, 2, 2, 2, held at the last object.
TEST(Discretize, WorkedExamples) {
  struct Case {
    const char* name;
    std::vector<float> values;
    unsigned int thresholds;
    float spread;
    unsigned int seed, d, v;
    std::vector<int> classes;
  };
  const std::vector<Case> cases = {
      {"equal-frequency cut", {5, 1, 9, 3, 7, 2, 8, 4, 10, 6}, 2, 0.0f, 77, 3, 9,
       {1, 0, 2, 0, 1, 0, 2, 0, 2, 1}},
      {"half rounds away from zero", {0.5f, 0.1f, 0.4f, 0.2f, 0.3f}, 1, 0.0f, 1, 0, 0,
       {1, 0, 0, 0, 0}},
      {"seeded weights", {12, 3, 7, 19, 5, 11, 2, 16, 8, 14, 1, 9}, 3, 0.5f, 5489, 1, 2,
       {2, 0, 1, 3, 1, 2, 0, 2, 1, 2, 0, 1}},
      {"more thresholds than objects", {3, 1, 2}, 4, 0.0f, 1, 0, 0, {1, 0, 0}},
      {"no thresholds", {3, 1, 2}, 0, 0.3f, 1, 0, 0, {0, 0, 0}},
      {"ties stay in the lower class", {1, 1, 1, 2, 2, 2}, 1, 0.0f, 1, 0, 0,
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classesOf(c.values, c.thresholds, c.spread, c.seed, c.d, c.v), c.classes)
        << c.name;
  }
}

// Pins the chain for seed 5489, discretization 1 and variable 2, the inputs of the "seeded
// weights" case above. Each engine's first output, XORed with the next index, seeds the following
// engine, so a failure here shows which link differs.
TEST(Discretize, SeedingChainMatchesTheEngineOutputs) {
  std::mt19937 first(5489u);
  const unsigned int a = first();
  EXPECT_EQ(a, 3499211612u);
  std::mt19937 second(a ^ 1u);
  const unsigned int b = second();
  EXPECT_EQ(b, 1727809550u);
  std::mt19937 third(b ^ 2u);
  EXPECT_EQ(b ^ 2u, 1727809548u);
  EXPECT_EQ(third(), 3777572626u);
  EXPECT_EQ(third(), 232887792u);
}

// freshOutputs must give the first outputs of a newly seeded std::mt19937 bit for bit. The seeds
// include both ends of the 32-bit range and 3499211613, which is a seed from the chain above.
TEST(FreshEngine, MatchesTheStandardEngine) {
  for (std::uint32_t seed : {0u, 1u, 5489u, 3499211613u, 4294967295u}) {
    std::uint32_t fast[kFreshOutputs];
    freshOutputs(seed, kFreshOutputs, fast);
    std::mt19937 engine(seed);
    for (int i = 0; i < kFreshOutputs; ++i) ASSERT_EQ(fast[i], engine()) << seed << " " << i;
  }
}

// The thresholds as a straightforward chain of three full engines gives them.
std::vector<int> referenceClasses(const std::vector<float>& values, unsigned int t,
                                  float spread, unsigned int seed, unsigned int d,
                                  unsigned int v) {
  std::mt19937 first(seed), second(first() ^ d), third(second() ^ v);
  // Two outputs form one 64-bit fraction, low half first. Reading the low half in its own
  // statement fixes the order, which a single expression would leave open.
  auto draw = [&] {
    const double low = third();
    return (low + third() * 4294967296.0) * 0x1p-64;
  };
  // Weights run from 1 - spread to 1 + spread; spread 0.5 gives 0.5 to 1.5.
  const double lower = 1.0 - spread, width = (1.0 + spread) - lower;
  std::vector<float> w(t);
  float sum = 0;
  for (float& x : w) {
    const double product = draw() * width;
    x = static_cast<float>(lower + product);
    // The sum is rounded to float after each addition. Keeping it in double could change the
    // total, and with it a rounded position.
    sum = static_cast<float>(static_cast<double>(sum) + x);
  }
  // One more weight than there are thresholds: it stands for the share above the last cut and
  // enters only the total.
  const double product = draw() * width;
  const float total = static_cast<float>((lower + product) + static_cast<double>(sum));
  std::vector<float> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // Positions accumulate, so each rounded step starts from the previous position, after any
  // clamping.
  unsigned int position = 0;
  for (float& x : w) {
    const float q = static_cast<float>((static_cast<double>(x) / total) * values.size());
    // The step goes through int so that a negative one becomes a large unsigned number; a sum that
    // wraps below 0 is then caught by the clamp on the next line.
    position += static_cast<unsigned int>(static_cast<int>(std::lround(q)));
    if (position >= values.size()) position = values.size() - 1;
    x = sorted[position];
  }
  std::vector<int> classes;
  // An object's class is the number of cuts strictly below its value. A value equal to a cut stays
  // in the lower class, and the cuts need not be in order.
  for (float x : values) classes.push_back(std::count_if(w.begin(), w.end(), [&](float c) { return x > c; }));
  return classes;
}

// A column with t thresholds takes 2 * (t + 1) engine outputs, so 112 and 113 thresholds need 226
// and 228. These lie on either side of 227 = 624 - 397, the number of outputs mt19937 can form
// from its seeded state alone.
TEST(Discretize, MatchesFullEnginesForFewAndManyThresholds) {
  std::mt19937 rng(8);
  std::vector<float> values(300);
  for (float& x : values) x = std::uniform_real_distribution<float>(-5, 5)(rng);
  for (unsigned int t : {1u, 3u, 112u, 113u, 250u}) {
    for (unsigned int d : {0u, 7u}) {
      EXPECT_EQ(classesOf(values, t, 0.7f, 99, d, 13), referenceClasses(values, t, 0.7f, 99, d, 13))
          << t << " thresholds, discretization " << d;
    }
  }
}

// The host entry's path (values narrowed to float, strict cuts) gives the
// classes of the float chain, ties and values that only doubles tell apart
// included.
TEST(DiscretizeFile, HostEntryCutsTheNarrowedFloats) {
  const int objects = 240;
  std::mt19937 rng(12);
  std::vector<double> values(objects * 2);
  for (int o = 0; o < objects; ++o) {
    values[o] = 0.1 * static_cast<int>(rng() % 6);             // heavy ties
    // Floats near 1.7e9 are 128 apart, so the 500 possible offsets fall on at most five floats.
    values[objects + o] = 1.7e9 + static_cast<int>(rng() % 500);  // collide as floats
  }
  const std::vector<int> decisions(objects, 0);
  DataFile file(DataFileInfo(objects, 2), values.data(), decisions.data());
  DiscretizedFile out(DiscretizedFileInfo(6, objects, 2));
  out.allocate();
  discretizeFile(&file, &out, DiscretizationInfo(31, 6, 3, 0.5f));
  for (int v = 0; v < 2; ++v) {
    // The reference gets the same narrowing to float that the DataFile constructor applies by
    // default.
    const std::vector<float> narrowed(values.begin() + v * objects,
                                      values.begin() + (v + 1) * objects);
    for (int d = 0; d < 6; ++d) {
      EXPECT_EQ(std::vector<int>(out.getVD(v, d), out.getVD(v, d) + objects),
                referenceClasses(narrowed, 3, 0.5f, 31, d, v))
          << "variable " << v << ", discretization " << d;
    }
  }
}

TEST(Discretize, NaNPassesNoThresholdAndSortsLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Plain < on NaN is not the strict weak order that std::sort requires, so NaN needs handling of
  // its own in the sort.
  const std::vector<double> sorted =
      sortedValues(std::vector<double>{nan, 3, 1, nan, 2}.data(), 5);
  EXPECT_EQ(sorted[0], 1.0);
  EXPECT_EQ(sorted[2], 3.0);
  EXPECT_TRUE(std::isnan(sorted[3]) && std::isnan(sorted[4]));
  // Thresholds at positions 2 and 4 are 3 and NaN: nothing passes the second.
  EXPECT_EQ(classesOf({nan, 3, 1, nan, 2, 4}, 2, 0.0f),
            (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

TEST(Discretize, NegativeWeightsWrapAndClampToTheTop) {
  // spread 3 gives weights in [-2, 4): some steps are negative, and any
  // position that wraps below 0 is clamped to the last object.
  std::vector<float> values(50);
  // 37 and 50 share no factor, so the values are 0 to 49 in scrambled order, without ties.
  for (int i = 0; i < 50; ++i) values[i] = static_cast<float>((i * 37) % 50);
  for (unsigned int d = 0; d < 20; ++d) {
    const std::vector<int> classes = classesOf(values, 3, 3.0f, 11, d, 4);
    // Negative steps can leave the cuts out of order, so only the range is checked: 3 cuts allow
    // classes 0 to 3.
    for (int c : classes) EXPECT_TRUE(c >= 0 && c <= 3);
  }
}

TEST(DiscretizeFile, ClassesDependOnlyOnSeedDiscretizationAndVariable) {
  const int objects = 40;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> values(objects * 6);
  for (double& x : values) x = uniform(rng);
  std::vector<int> decisions(objects, 0);
  DataFile wide(DataFileInfo(objects, 6), values.data(), decisions.data());
  DiscretizedFile many(DiscretizedFileInfo(9, objects, 6));
  many.allocate();
  discretizeFile(&wide, &many, DiscretizationInfo(42, 9, 2, 0.4f));

  // Fewer discretizations give the same classes for those they have.
  DiscretizedFile few(DiscretizedFileInfo(2, objects, 6));
  // The counts 2 and 9 must not enter the seeding; otherwise asking for more discretizations would
  // change the earlier ones.
  few.allocate();
  discretizeFile(&wide, &few, DiscretizationInfo(42, 2, 2, 0.4f));
  for (int v = 0; v < 6; ++v) {
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(std::vector<int>(few.getVD(v, d), few.getVD(v, d) + objects),
                std::vector<int>(many.getVD(v, d), many.getVD(v, d) + objects));
    }
  }
  // One variable discretized alone matches its run in the whole file.
  std::vector<int> alone(objects);
  // The column is taken from the DataFile, not from the host's values, because the whole-file run
  // cut the narrowed numbers.
  std::vector<double> column(wide.getV(4), wide.getV(4) + objects);
  discretize(42, 7, 4, 2, objects, column.data(), sortedValues(column.data(), objects),
             alone.data(), 0.4f);
  EXPECT_EQ(alone, std::vector<int>(many.getVD(4, 7), many.getVD(4, 7) + objects));
  // Different discretizations of one variable differ somewhere.
  EXPECT_NE(std::vector<int>(many.getVD(4, 0), many.getVD(4, 0) + objects), alone);
}

// Classes of one column of doubles under the R-level rule.
std::vector<int> tieAwareClasses(const std::vector<double>& values, unsigned int thresholds,
                                 float spread, unsigned int seed, unsigned int d) {
  // The variable index is fixed at 0, so a comparison with classesOf has to pass v = 0 too.
  std::vector<int> classes(values.size(), -1);
  discretize(seed, d, 0, thresholds, values.size(), values.data(),
             sortedValues(values.data(), values.size()), classes.data(), spread,
             CutRule::TiesToNearerEnd);
  return classes;
}

// The objects' classes as a partition: which objects share a class.
std::vector<int> partitionOf(const std::vector<int>& classes) {
  // Each object is named by the first object of its class: {2, 0, 2, 1} becomes {0, 1, 0, 3}. Two
  // results that differ only in their labels thus compare equal.
  std::vector<int> first;
  for (int c : classes) {
    first.push_back(static_cast<int>(std::find(classes.begin(), classes.end(), c) -
                                     classes.begin()));
  }
  return first;
}

TEST(DataFile, ReadsHostValuesInPlaceWhenAsked) {
  const std::vector<double> values = {1e-46, 1700000000.5, 3};
  const std::vector<int> decisions = {0, 1, 0};
  DataFile file(DataFileInfo(3, 1), values.data(), decisions.data(), ValueSource::ReadInPlace);
  // The file points at the host's array and owns no copy, so the host's values must outlive it.
  EXPECT_EQ(file.getV(0), values.data());
  EXPECT_TRUE(file.owned.empty());
  DataFile narrowed(DataFileInfo(3, 1), values.data(), decisions.data());
  EXPECT_EQ(narrowed.getV(0)[0], 0.0);  // below the smallest float
  EXPECT_EQ(narrowed.getV(0)[1], 1700000000.0);
}

// A cut that lands inside a run of equal values moves to an end of that run, but not to one that
// leaves a side empty. In the first case the 1s fill sorted positions 2 to 9, so going up would
// split nothing and the cut goes below them. In "equal distances go up" the run fills 2 to 8,
// three from position 5 either way, and the cut goes after 8.
TEST(Discretize, TiesMoveToTheNearerEndThatSplits) {
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<int> strict, tieAware;
  };
  // One threshold, spread 0: the cut lies after position 5 of 10.
  const std::vector<Case> cases = {
      {"run at the top moves down", {1, 0, 1, 1, 1, 0, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"run at the bottom moves up", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"inner run moves to the nearer end", {0, 1, 1, 1, 1, 1, 1, 1, 1, 2},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"inner run nearer its lower end", {0, 0, 0, 0, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"equal distances go up", {0, 0, 1, 1, 1, 1, 1, 1, 1, 2},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"constant stays whole", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<float> narrow(c.values.begin(), c.values.end());
    EXPECT_EQ(classesOf(narrow, 1, 0.0f), c.strict) << c.name;
    EXPECT_EQ(tieAwareClasses(c.values, 1, 0.0f, 1, 0), c.tieAware) << c.name;
  }
}

TEST(Discretize, TwoValuedVariablesSplitInEveryDiscretization) {
  for (int ones : {1, 11, 50, 89, 99}) {
    std::vector<double> v(100), flipped(100);
    for (int o = 0; o < 100; ++o) {
      // Multiplying by 37 permutes 0 to 99, so exactly `ones` objects hold 1, scattered over the
      // column.
      v[o] = (o * 37) % 100 < ones ? 1 : 0;
      flipped[o] = 1 - v[o];
    }
    for (unsigned int t : {1u, 3u}) {
      for (unsigned int d = 0; d < 64; ++d) {
        const std::vector<int> classes = tieAwareClasses(v, t, 0.5f, 7, d);
        const std::vector<int> flippedClasses = tieAwareClasses(flipped, t, 0.5f, 7, d);
        std::vector<int> expected(100);
        // Partitions are compared instead of labels, since negating the values swaps which group
        // gets the higher class.
        for (int o = 0; o < 100; ++o) expected[o] = v[o] == v[0] ? 0 : 1;
        EXPECT_EQ(partitionOf(classes), partitionOf(expected))
            << ones << " ones, " << t << " thresholds, discretization " << d;
        EXPECT_EQ(partitionOf(flippedClasses), partitionOf(expected))
            << "negated, " << ones << " ones, " << t << " thresholds, discretization " << d;
      }
    }
  }
}

TEST(Discretize, TieAwareRuleChangesNothingWithoutTies) {
  std::mt19937 rng(5);
  std::vector<float> values(200);
  for (float& x : values) x = std::uniform_real_distribution<float>(0, 1)(rng);
  const std::vector<double> wide(values.begin(), values.end());
  // 300 thresholds on 200 objects make cuts repeat or stop at the last object, where both rules
  // still have to agree.
  for (unsigned int t : {1u, 4u, 300u}) {
    for (float spread : {0.0f, 0.5f, 1.0f}) {
      for (unsigned int d : {0u, 9u}) {
        EXPECT_EQ(tieAwareClasses(wide, t, spread, 3, d), classesOf(values, t, spread, 3, d, 0))
            << t << " thresholds, spread " << spread << ", discretization " << d;
      }
    }
  }
}

TEST(Discretize, DoublesAreCutAsTheyAre) {
  struct Case {
    const char* name;
    double base, step;
  };
  const std::vector<Case> cases = {{"Unix time stamps", 1.7e9, 1.0},
                                   {"values near 1e-46", 1e-46, 1e-47}};
  for (const Case& c : cases) {
    std::vector<double> values(200);
    // 7 and 200 share no factor, so the values are 200 distinct steps. Narrowed to float, most of
    // them would coincide.
    for (int o = 0; o < 200; ++o) values[o] = c.base + c.step * ((o * 7) % 200);
    // Steps of 67: the cuts lie after positions 67 and 134.
    std::vector<int> sizes(3, 0);
    // A cut's own object stays below it, so class 0 holds positions 0 to 67, which is 68 objects;
    // then come 67, and the remaining 65.
    for (int k : tieAwareClasses(values, 2, 0.0f, 1, 0)) ++sizes[k];
    EXPECT_EQ(sizes, (std::vector<int>{68, 67, 65})) << c.name;
  }
}

// The number of groups is min(levels, thresholds + 1). Six levels in three non-empty groups can be
// split in 90 ways, and all must turn up within 2000 discretizations; the fixed seed makes that
// repeatable.
TEST(GroupLevels, NonEmptyGroupsThatCoverEverySplit) {
  struct Case {
    int levels;
    unsigned int thresholds;
    int groups, splits;  // groups per discretization; distinct partitions seen
  };
  // Two groups of L levels: 2^(L-1) - 1 splits, all of them drawn.
  const std::vector<Case> cases = {{1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 2, 3},
                                   {5, 1, 2, 15}, {4, 3, 4, 1}, {6, 2, 3, 90}};
  for (const Case& c : cases) {
    std::vector<double> codes(c.levels);
    // One object per level, so classes[l] is the group of level l.
    for (int l = 0; l < c.levels; ++l) codes[l] = l;
    std::set<std::vector<int>> seen;
    for (unsigned int d = 0; d < 2000; ++d) {
      std::vector<int> classes(c.levels, -1);
      groupLevels(17, d, 3, c.thresholds, c.levels, c.levels, codes.data(), classes.data());
      std::set<int> used(classes.begin(), classes.end());
      ASSERT_EQ(static_cast<int>(used.size()), c.groups) << c.levels << " levels";
      EXPECT_EQ(*used.rbegin(), c.groups - 1) << c.levels << " levels";
      seen.insert(partitionOf(classes));
    }
    EXPECT_EQ(static_cast<int>(seen.size()), c.splits) << c.levels << " levels";
  }
}

// With 3 levels the valid codes are 0, 1 and 2. 7 is too high, -1 too low and 0.5 not whole, and
// each gets class 0 instead of a group lookup.
TEST(GroupLevels, ObjectsOfOneLevelShareTheirClassAndOtherValuesGetZero) {
  const std::vector<double> values = {2, 0, 1, 2, 7, -1, 0.5, 1, 0};
  std::vector<int> classes(values.size(), -1);
  groupLevels(1, 4, 0, 1, 3, values.size(), values.data(), classes.data());
  EXPECT_EQ(classes[0], classes[3]);
  EXPECT_EQ(classes[1], classes[8]);
  EXPECT_EQ(classes[2], classes[7]);
  EXPECT_EQ(classes[4], 0);
  EXPECT_EQ(classes[5], 0);
  EXPECT_EQ(classes[6], 0);
}

TEST(DiscretizeFile, UnorderedVariablesAreGroupedOrderedOnesCut) {
  const std::vector<double> values = {0, 1, 2, 0, 1, 2, 10, 20, 30, 40, 50, 60};
  const std::vector<int> decisions(6, 0);
  DataFile file(DataFileInfo(6, 2), values.data(), decisions.data(), ValueSource::ReadInPlace);
  // Level count 0 marks a variable as ordered; the 3 makes the first column a factor with codes 0
  // to 2.
  file.levels = {3, 0};
  DiscretizedFile out(DiscretizedFileInfo(5, 6, 2));
  out.allocate();
  discretizeFile(&file, &out, DiscretizationInfo(9, 5, 1, 0.0f, CutRule::TiesToNearerEnd));
  for (int d = 0; d < 5; ++d) {
    std::vector<int> grouped(6);
    groupLevels(9, d, 0, 1, 3, 6, values.data(), grouped.data());
    EXPECT_EQ(std::vector<int>(out.getVD(0, d), out.getVD(0, d) + 6), grouped);
    // With spread 0 the cut is at position 3 of 6, the value 40, in every discretization, so only
    // 50 and 60 pass.
    EXPECT_EQ(std::vector<int>(out.getVD(1, d), out.getVD(1, d) + 6),
              (std::vector<int>{0, 0, 0, 0, 1, 1}));
  }
}

}  // namespace
