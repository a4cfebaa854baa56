#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HostStandIn.h"
#include "bits/BitsSearch.h"
#include "core/Error.h"
#include "core/OpenMP.h"
#include "core/Threads.h"
#include "output/VORNOutput.h"
#include "popcount_paths.h"
#include "scalar/ScalarVORN.h"
#include "search_fixtures.h"

using namespace zelvora;

namespace {

// Sets the OpenMP thread count for one test and restores it.
struct Threads {
  int previous = omp_get_max_threads();
  explicit Threads(int n) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(previous); }
};

struct Results {
  std::vector<double> maxima;
  std::vector<VORNTuple> tuples;
};

Results bitsResults(const AlgInfo& info, const DiscretizedFile& file,
                    PopcountPath path = fastestPopcountPath()) {
  BitMasks masks;
  masksOfFile(file, info.thresholdCount, masks);
  VORNOutput maxima(MaxIGs, file.info.variables), tuples(GainTuples, file.info.variables);
  bitsSearch(info, masks, path, maxima);
  bitsSearch(info, masks, path, tuples);
  return {maxima.maxIGs, std::move(tuples.tuples)};
}

Results scalarResults(const AlgInfo& info, DiscretizedFile* file) {
  VORNOutput maxima(MaxIGs, file->info.variables), tuples(GainTuples, file->info.variables);
  ScalarVORN(info, file, maxima);
  ScalarVORN(info, file, tuples);
  return {maxima.maxIGs, std::move(tuples.tuples)};
}

// The scalar engine sums in float unless its gains are exact; the bit-sliced
// one always sums in double.
bool close(double bits, double scalar) {
  return std::fabs(bits - scalar) <= std::max(1e-3, 1e-4 * std::fabs(scalar));
}
bool closeToExact(double bits, double scalar) {
  return std::fabs(bits - scalar) <= 1e-9 * std::max(1.0, std::fabs(scalar));
}

std::string members(const VORNTuple& t) {
  std::ostringstream s;
  for (int v : t.vars) s << v << " ";
  return s.str();
}

// A case of the table: the shape of random classes and the search's parameters.
struct Case {
  int objects, variables, D, thresholds, tupleSize;
  float pseudoCount;
  int reduction;
  std::vector<int> focus;
};

// Gains equal the scalar engine's on random classes (variables 0 and 1 planted
// as an XOR), at object counts around word boundaries, for every tuple size,
// threshold count, pseudo-count, reduction and focus. Tuples are reported
// above a threshold below most gains, so that the two reports compare tuple by
// tuple; none lies close to it.
TEST(BitsSearch, GivesTheScalarEnginesGains) {
  Threads threads(2);
  const std::vector<Case> cases = {
      {1, 3, 2, 1, 1, 1, 0, {}},
      {63, 6, 3, 1, 2, 1, 0, {}},
      {64, 6, 3, 2, 2, 0.5f, 1, {}},
      {65, 7, 2, 3, 2, 1, 0, {2, 5}},
      {1000, 8, 4, 1, 2, 1, 0, {}},
      {1000, 6, 5, 2, 3, 1, 1, {}},
      {65, 6, 3, 3, 3, 2, 0, {1}},
      {200, 9, 3, 1, 3, 0, 0, {}},
      {1000, 10, 6, 3, 1, 1, 1, {}},
      {63, 5, 3, 2, 1, 0, 0, {0, 4}},
      {129, 7, 2, 4, 2, 1, 0, {}},
      {100, 6, 2, 7, 2, 1, 1, {}},
      {64, 5, 3, 1, 3, 1, 1, {3}},
      {2, 4, 2, 2, 2, 1, 0, {}},
      // Enough variables for triples to share one table of all pairs.
      {100, 20, 2, 2, 3, 1, 0, {}},
      {65, 16, 2, 1, 3, 1, 1, {4}},
      // Focused triples that keep the pairs of their focus variables.
      {100, 16, 2, 2, 3, 1, 0, {2, 9}},
      // Triples of two classes, several second members sweeping the third
      // ones together: from the table of all pairs, over a part-filled last
      // block of discretizations, and from the focus pairs.
      {300, 21, 9, 1, 3, 1, 0, {}},
      {130, 16, 3, 1, 3, 1, 0, {2, 9}},
  };
  for (const Case& c : cases) {
    std::ostringstream label;
    label << "objects " << c.objects << ", variables " << c.variables << ", D " << c.D
          << ", thresholds " << c.thresholds << ", tuple size " << c.tupleSize << ", pseudo "
          << c.pseudoCount << ", reduction " << c.reduction << ", focus " << c.focus.size();
    SCOPED_TRACE(label.str());
    auto file = randomFile(c.objects, c.variables, c.D, c.thresholds, 11 + c.objects);
    const AlgInfo info =
        algInfo(c.tupleSize, c.thresholds, c.D, c.pseudoCount, c.reduction, 0.01f, c.focus);
    const Results bits = bitsResults(info, *file);
    const Results scalar = scalarResults(info, file.get());
    ASSERT_EQ(bits.maxima.size(), scalar.maxima.size());
    for (std::size_t v = 0; v < bits.maxima.size(); ++v) {
      EXPECT_PRED2(close, bits.maxima[v], scalar.maxima[v]) << "variable " << v;
    }
    AlgInfo exact = info;
    exact.arithmetic = Arithmetic::Double;
    const Results exactScalar = scalarResults(exact, file.get());
    for (std::size_t v = 0; v < bits.maxima.size(); ++v) {
      EXPECT_PRED2(closeToExact, bits.maxima[v], exactScalar.maxima[v]) << "variable " << v;
    }
    ASSERT_EQ(bits.tuples.size(), scalar.tuples.size());
    if (c.objects > 2) {
      EXPECT_FALSE(scalar.tuples.empty());
    }
    for (std::size_t i = 0; i < bits.tuples.size(); ++i) {
      EXPECT_EQ(bits.tuples[i].variable, scalar.tuples[i].variable) << "line " << i;
      EXPECT_EQ(bits.tuples[i].vars, scalar.tuples[i].vars) << "line " << i;
      EXPECT_PRED2(close, bits.tuples[i].ig, scalar.tuples[i].ig)
          << "line " << i << ": " << members(bits.tuples[i]);
    }
  }
}

// A range of the tuple walk searches exactly the scalar engine's tuples of
// that range, whichever units of work they fall in; a range deep in a longer
// walk builds only the units from its first tuple's first member on; the
// last ranges end the pair and the triple walks, without a walk of millions
// of triples that an emulated processor would take many minutes for.
TEST(BitsSearch, SearchesARangeOfTheWalkLikeTheScalarEngine) {
  Threads threads(2);
  struct Range {
    std::int64_t first, count;
  };
  struct Case {
    int variables;
    std::vector<int> focus;
    std::vector<Range> ranges;
  };
  // A focused walk of 300 variables holds 597 pairs and 88,804 triples.
  const std::vector<Case> cases{
      {12, {}, {{0, -1}, {3, 5}, {7, 0}, {10, 40}, {60, -1}, {200, 7}}},
      {12, {0, 7}, {{0, -1}, {3, 5}, {7, 0}, {10, 40}, {60, -1}}},
      {300, {}, {{290, 20}, {40000, 700}, {44800, 50}, {4400000, 3000}, {4455000, -1}}},
      {300, {7, 299}, {{290, 20}, {500, -1}, {40000, 700}, {88000, 50}, {88790, -1}}}};
  for (const Case& c : cases) {
    auto file = randomFile(90, c.variables, 3, 2, 21);
    for (int tupleSize : {1, 2, 3}) {
      for (Range r : c.ranges) {
        SCOPED_TRACE(std::to_string(c.variables) + " variables, tuple size " +
                     std::to_string(tupleSize) + ", focus " + std::to_string(c.focus.size()) +
                     ", tuples " + std::to_string(r.first) + " + " + std::to_string(r.count));
        AlgInfo info = algInfo(tupleSize, 2, 3, 1, 0, 0.01f, c.focus);
        info.firstTuple = r.first;
        info.tupleCount = r.count;
        const Results bits = bitsResults(info, *file);
        const Results scalar = scalarResults(info, file.get());
        for (std::size_t v = 0; v < bits.maxima.size(); ++v) {
          EXPECT_PRED2(close, bits.maxima[v], scalar.maxima[v]) << "variable " << v;
        }
        ASSERT_EQ(bits.tuples.size(), scalar.tuples.size());
        for (std::size_t i = 0; i < bits.tuples.size(); ++i) {
          EXPECT_EQ(bits.tuples[i].vars, scalar.tuples[i].vars) << "line " << i;
        }
      }
    }
  }
}

// Gains are computed in double precision: they match a double computation
// closely even where a float sum would lose digits, at many objects.
TEST(BitsSearch, GainsHaveDoublePrecisionAtManyObjects) {
  Threads threads(2);
  const int objects = 1 << 21;
  for (int tupleSize : {1, 2}) {
    SCOPED_TRACE("tuple size " + std::to_string(tupleSize));
    auto file = randomFile(objects, 2, 1, 2, 5, 0.01);
    const AlgInfo info = algInfo(tupleSize, 2, 1, 1, 0, -1e30f);
    const Results bits = bitsResults(info, *file);
    ASSERT_EQ(bits.tuples.size(), 2u);
    for (const VORNTuple& t : bits.tuples) {
      int m = 0;
      while (t.vars[m] != t.variable) ++m;
      const double expected = referenceGain(*file, 0, t.vars, m, 2, 1);
      // A float sum over two million objects would be off by whole bits.
      EXPECT_NEAR(t.ig, expected, 1e-6 * std::fabs(expected) + 1e-5) << members(t);
    }
  }
}

// Progress goes from the range's start to its end, never backwards.
bool recordProgress(void* context, std::int64_t done, std::int64_t total) {
  auto* log = static_cast<std::vector<std::int64_t>*>(context);
  log->push_back(done);
  EXPECT_EQ(total, 1140);
  return true;
}

TEST(BitsSearch, ReportsProgressAndStopsPromptlyOnAnInterrupt) {
  Threads threads(2);
  {
    auto file = randomFile(50, 20, 2, 1, 5);
    std::vector<std::int64_t> log;
    AlgInfo info = algInfo(3, 1, 2);
    info.progress = {recordProgress, &log};
    BitMasks masks;
    masksOfFile(*file, 1, masks);
    VORNOutput out(MaxIGs, 20);
    bitsSearch(info, masks, fastestPopcountPath(), out);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), 0);
    EXPECT_EQ(log.back(), 1140);
    EXPECT_TRUE(std::is_sorted(log.begin(), log.end()));
  }
  // Several seconds of counting on two threads if nothing stopped it.
  auto file = randomFile(2000, 300, 32, 1, 4);
  BitMasks masks;
  masksOfFile(*file, 1, masks);
  VORNOutput out(MaxIGs, 300);
  // The interrupt comes once the search runs.
  AlgInfo info = algInfo(3, 1, 32);
  int reports = 0;
  info.progress = {[](void* context, std::int64_t, std::int64_t) {
                     if (++*static_cast<int*>(context) == 2) requestInterrupt();
                     return true;
                   },
                   &reports};
  const double whole = wholeWalkSeconds(info, 300, 50, [&](const AlgInfo& slice) {
    VORNOutput sliceOut(MaxIGs, 300);
    bitsSearch(slice, masks, fastestPopcountPath(), sliceOut);
  });
  const double seconds = secondsOf([&] {
    EXPECT_THROW(bitsSearch(info, masks, fastestPopcountPath(), out), Interrupted);
  });
  EXPECT_GE(reports, 2);
  EXPECT_LT(seconds, whole / 2) << "the threads went on after the interrupt: " << seconds
                                << " s, against " << whole << " s for the whole walk";
  // Cutting and packing the masks stops too.
  std::vector<double> values(2000 * 2000);
  std::mt19937 rng(2);
  for (double& v : values) v = std::uniform_real_distribution<double>()(rng);
  const std::vector<int> decision(2000, 1);
  DataFile data(DataFileInfo(2000, 2000), values.data(), decision.data());
  BitMasks built;
  requestInterrupt();
  EXPECT_THROW(buildBitMasks(data, DiscretizationInfo(1, 8, 3, 0.5f), built), Interrupted);
  EXPECT_EQ(out.maxIGs, std::vector<double>(300, 0.0)) << "nothing reaches the collector";
}

// Every popcount path that this processor runs counts the same cells.
TEST(BitsPopcount, PathsAgreeWithThePortableOne) {
  std::mt19937_64 rng(7);
  const int words = 3 * kWordBlock;
  std::vector<std::uint64_t> x(9 * words), xy(9 * words), z(3 * words);
  for (auto* v : {&x, &xy, &z}) {
    for (auto& w : *v) w = rng() & rng();
  }
  x[0] = z[0] = ~0ULL;  // a full word
  std::vector<std::int32_t> all(27), ones(27), expectAll(27), expectOnes(27);
  andCountsPortable(x.data(), xy.data(), 9, z.data(), 3, words, expectAll.data(),
                    expectOnes.data());
  for (PopcountPath path : popcountPathsHere({POPCNTPopcount, AVX2Popcount, AVX512Popcount})) {
    SCOPED_TRACE(popcountPathName(path));
    for (int xCount : {1, 4, 9}) {
      andCountKernel(path)(x.data(), xy.data(), xCount, z.data(), 3, words, all.data(),
                           ones.data());
      for (int i = 0; i < xCount * 3; ++i) {
        EXPECT_EQ(all[i], expectAll[i]) << "cell " << i;
        EXPECT_EQ(ones[i], expectOnes[i]) << "cell " << i;
      }
    }
    // And whole searches agree bit for bit.
    auto file = randomFile(130, 12, 3, 3, 9);
    for (int tupleSize : {2, 3}) {
      const AlgInfo info = algInfo(tupleSize, 3, 3, 1, 0, 0.1f);
      const Results portable = bitsResults(info, *file, PortablePopcount);
      const Results fast = bitsResults(info, *file, path);
      EXPECT_EQ(fast.maxima, portable.maxima);
      ASSERT_EQ(fast.tuples.size(), portable.tuples.size());
    }
  }
}

// Variables of their own class counts, 1 to 8: each tuple is counted at its
// members' classes, those of one count by that count's kernel and the others
// mask by mask, with the exact scalar engine's gains, for tuple sizes 1 to 3,
// decisions of 2 and 3 classes, pseudo-counts spread over each tuple's own
// cells, variables whose discretizations repeat their classes, focus
// variables, a range of the walk, and triples with the table of all pairs
// (16 variables) and without it.
TEST(BitsSearch, CountsEveryTupleAtItsMembersOwnClasses) {
  Threads threads(2);
  const std::vector<int> own = {2, 8, 3, 2, 5, 2, 1, 4, 2, 2, 3, 2, 6, 2, 8, 7};
  const int objects = 150, D = 4, V = static_cast<int>(own.size());
  struct Case {
    int tupleSize, decisionClasses;
    double pseudo;
    std::vector<int> focus;
    std::int64_t first, count;
    int variables;
  };
  const std::vector<Case> cases = {
      {1, 2, 0, {}, 0, -1, V},       {1, 3, 1.5, {1, 6}, 0, -1, V},
      {2, 2, 0, {}, 0, -1, V},       {2, 2, 1.5, {}, 0, -1, V},
      {2, 3, 1.5, {}, 0, -1, V},     {2, 3, 0, {4, 14}, 3, 40, V},
      {3, 2, 0, {}, 0, -1, V},       {3, 2, 1.5, {}, 0, -1, V},
      {3, 3, 1.5, {}, 0, -1, V},     {3, 3, 0, {}, 0, -1, 9},
      {3, 2, 1.5, {1}, 0, -1, 9},    {3, 2, 0, {}, 37, 200, V},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tuple size " + std::to_string(c.tupleSize) + ", decision classes " +
                 std::to_string(c.decisionClasses) + ", pseudo " + std::to_string(c.pseudo) +
                 ", focus " + std::to_string(c.focus.size()) + ", first " +
                 std::to_string(c.first) + ", variables " + std::to_string(c.variables));
    const std::vector<int> classes(own.begin(), own.begin() + c.variables);
    std::mt19937 rng(7 + c.decisionClasses);
    std::vector<std::vector<std::vector<int>>> values(
        c.variables, std::vector<std::vector<int>>(D, std::vector<int>(objects)));
    std::vector<int> decisions(objects);
    for (int v = 0; v < c.variables; ++v) {
      for (int d = 0; d < D; ++d) {
        // Every third variable has the same classes in every discretization.
        for (int o = 0; o < objects; ++o) {
          values[v][d][o] = v % 3 == 0 && d > 0 ? values[v][0][o] : rng() % classes[v];
        }
      }
    }
    for (int o = 0; o < objects; ++o) {
      decisions[o] = rng() % 3 == 0 ? static_cast<int>(rng() % c.decisionClasses)
                                    : (values[1][0][o] + values[2][0][o]) % c.decisionClasses;
    }
    auto file = fileOf(values, decisions);
    AlgInfo info = algInfo(c.tupleSize, 7, D, static_cast<float>(c.pseudo), 0, -1, c.focus);
    info.pseudoCount = c.pseudo;
    info.arithmetic = Arithmetic::Double;
    info.decisionClasses = c.decisionClasses;
    info.variableClasses = classes;
    info.firstTuple = c.first;
    info.tupleCount = c.count;
    BitMasks masks;
    masksOfFile(*file, 7, masks, c.decisionClasses, classes);
    VORNOutput maxima(MaxIGs, c.variables), tuples(GainTuples, c.variables);
    bitsSearch(info, masks, fastestPopcountPath(), maxima);
    bitsSearch(info, masks, fastestPopcountPath(), tuples);
    const Results scalar = scalarResults(info, file.get());
    for (int v = 0; v < c.variables; ++v) {
      EXPECT_PRED2(closeToExact, maxima.maxIGs[v], scalar.maxima[v]) << "variable " << v;
    }
    ASSERT_EQ(tuples.tuples.size(), scalar.tuples.size());
    EXPECT_FALSE(scalar.tuples.empty());
    for (std::size_t i = 0; i < scalar.tuples.size(); ++i) {
      EXPECT_EQ(tuples.tuples[i].vars, scalar.tuples[i].vars) << "line " << i;
      EXPECT_PRED2(closeToExact, tuples.tuples[i].ig, scalar.tuples[i].ig)
          << "line " << i << ": " << members(scalar.tuples[i]);
    }
  }
}

// Measurements of three kinds in turn: binary (0/1), genotype-like (0/1/2)
// and continuous; a decision of `classes` classes that the first two
// variables carry part of.
// Binary, 0/1/2 and continuous variables in turn (`kinds` 3), binary and
// 0/1/2 alone (2), or binary alone (1).
struct MixedData {
  std::vector<double> values;
  std::vector<int> decision;
  std::unique_ptr<DataFile> data;
  MixedData(int objects, int variables, int classes, unsigned seed, int kinds = 3)
      : values(static_cast<std::size_t>(objects) * variables), decision(objects) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal;
    for (int v = 0; v < variables; ++v) {
      for (int o = 0; o < objects; ++o) {
        double& x = values[static_cast<std::size_t>(v) * objects + o];
        x = v % kinds == 0 ? rng() % 2 : v % kinds == 1 ? rng() % 3 : normal(rng);
      }
    }
    for (int o = 0; o < objects; ++o) {
      const int planted = static_cast<int>(values[o] + values[objects + o]) % classes;
      decision[o] = rng() % 4 == 0 ? static_cast<int>(rng() % classes) : planted;
    }
    data = std::make_unique<DataFile>(DataFileInfo(objects, variables), values.data(),
                                      decision.data());
  }
};

// Masks built for one decision and given another by replaceDecision hold
// what masks built for the other hold, and are searched alike: the class
// masks do not depend on the decision. A second decision moves the masks on
// from the first one's order; the 20 variables have more than 64 masks, which
// move in blocks of 64.
TEST(BitsSearch, ReplacedDecisionGivesTheMasksBuiltForIt) {
  const int variables = 20;
  for (int classes : {2, 3}) {
    MixedData mixed(150, variables, classes, 11 + classes);
    const DiscretizationInfo cuts(7, 4, 1, 0.5f);
    BitMasks replaced;
    buildBitMasks(*mixed.data, cuts, replaced, classes);
    std::vector<int> shuffled = mixed.decision;
    for (int round : {1, 2}) {
      SCOPED_TRACE("decision classes " + std::to_string(classes) + ", replacement " +
                   std::to_string(round));
      std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4 + round));
      replaceDecision(replaced, shuffled.data());
      BitMasks built;
      DataFile other(DataFileInfo(150, variables), mixed.values.data(), shuffled.data());
      buildBitMasks(other, cuts, built, classes);
      EXPECT_EQ(replaced.decisionCounts, built.decisionCounts);
      EXPECT_TRUE(std::equal(replaced.decision.get(),
                             replaced.decision.get() + built.decisionParts() * built.words,
                             built.decision.get()));
      EXPECT_EQ(replaced.all, built.all);
      EXPECT_EQ(replaced.ones, built.ones);
      // The objects in the new decision's order, the class masks with them.
      EXPECT_EQ(replaced.slot, built.slot);
      const std::size_t words = built.maskStart.back() + 4 * built.maskStride(variables - 1);
      EXPECT_GT(words / built.words, 64u);
      EXPECT_TRUE(
          std::equal(replaced.masks.get(), replaced.masks.get() + words, built.masks.get()));
      for (int tupleSize : {1, 2, 3}) {
        AlgInfo info = algInfo(tupleSize, 1, 4, 1, 0, -1e30f, {});
        info.arithmetic = Arithmetic::Double;
        info.decisionClasses = classes;
        VORNOutput replacedOut(MaxIGs, variables), builtOut(MaxIGs, variables);
        bitsSearch(info, replaced, fastestPopcountPath(), replacedOut);
        bitsSearch(info, built, fastestPopcountPath(), builtOut);
        EXPECT_EQ(replacedOut.maxIGs, builtOut.maxIGs) << "tuple size " << tupleSize;
      }
    }
  }
}

// Discretizations that repeat a variable's classes are counted once per
// combination of the members' classes: the gains are bit for bit those of
// the search that counts every discretization, on every popcount path here,
// for tuple sizes 1 to 3, binary, 0/1/2 and continuous members together,
// several thresholds, decisions of 2 and 3 classes, both reductions, ranges
// of the walk, focus variables and triples with and without the table of
// all pairs, tuples of few classings under both reductions.
TEST(BitsSearch, CountsRepeatedCutsOnceWithTheSameGains) {
  Threads threads(2);
  struct Case {
    int objects, variables, D, thresholds, classes, reduction;
    std::int64_t first, count;
    std::vector<int> focus{};
    int kinds = 3;  // of MixedData
  };
  const std::vector<Case> cases = {
      {300, 9, 16, 1, 2, 0, 0, -1},  {300, 9, 16, 1, 2, 1, 0, -1},
      {130, 9, 8, 2, 2, 0, 0, -1},   {200, 16, 12, 1, 2, 0, 0, -1},
      // Triples of few classings with three classes each, from the table of all pairs.
      {130, 16, 8, 2, 2, 0, 0, -1},  {130, 16, 8, 2, 2, 0, 100, 300},
      {200, 16, 12, 1, 2, 1, 40, 90}, {150, 9, 8, 1, 3, 0, 0, -1},
      {150, 16, 8, 2, 3, 1, 0, -1},  {65, 12, 32, 3, 2, 0, 5, 200},
      // Sets of discretizations longer than a word; continuous variables
      // with more classings than are looked through.
      {300, 9, 70, 1, 2, 0, 0, -1},  {300, 9, 70, 1, 2, 1, 0, -1},
      {200, 16, 12, 1, 2, 0, 0, -1, {1, 6}}, {150, 9, 8, 1, 3, 1, 0, -1, {3}},
      // Focused triples that keep the pairs of their focus variable.
      {150, 16, 8, 1, 3, 1, 0, -1, {3}},
      // Triples of few classings from the table of all pairs over a range
      // of the walk, and for half the variables in focus.
      {300, 16, 12, 1, 2, 0, 10, 500}, {200, 16, 12, 1, 2, 0, 0, -1, {0, 2, 4, 5, 7, 9, 12, 15}},
      // Enough discretizations for the shared terms of triples whose first
      // member has one class.
      {300, 16, 32, 1, 2, 0, 0, -1},
      // The mean over tuples of few classings: each discretization's gain
      // read from its combination, summed in order as when each is counted.
      {130, 16, 8, 2, 2, 1, 0, -1}, {130, 16, 8, 2, 2, 1, 100, 300},
      {300, 16, 12, 1, 2, 1, 10, 500}, {200, 16, 12, 1, 2, 1, 0, -1, {0, 2, 4, 5, 7, 9, 12, 15}},
      {300, 16, 32, 1, 2, 1, 0, -1}, {65, 12, 32, 3, 2, 1, 5, 200},
      // Binary and 0/1/2 variables alone, whose triples read no pair's cells
      // from the table of all pairs; with two thresholds, binary ones finish
      // their cells one at a time, 0/1/2 ones in the kernel's lanes.
      {300, 16, 32, 1, 2, 0, 0, -1, {}, 2}, {300, 16, 32, 1, 2, 1, 10, 500, {}, 2},
      {200, 16, 32, 2, 2, 0, 0, -1, {}, 2}, {200, 16, 32, 2, 2, 1, 0, -1, {}, 2},
      {200, 16, 32, 2, 2, 0, 0, -1, {0, 3}, 2},
      // Binary variables alone, one threshold: two classings at most each.
      {300, 16, 32, 1, 2, 0, 0, -1, {}, 1}, {300, 16, 32, 1, 2, 1, 20, 520, {}, 1},
  };
  const PopcountPath paths[] = {PortablePopcount, POPCNTPopcount, AVX2Popcount, AVX512Popcount};
  for (const Case& c : cases) {
    std::ostringstream label;
    label << "objects " << c.objects << ", variables " << c.variables << ", D " << c.D
          << ", thresholds " << c.thresholds << ", classes " << c.classes << ", reduction "
          << c.reduction << ", tuples " << c.first << " + " << c.count << ", focus "
          << c.focus.size();
    SCOPED_TRACE(label.str());
    MixedData mixed(c.objects, c.variables, c.classes, 3 + c.objects, c.kinds);
    BitMasks shared, each;
    const DiscretizationInfo cuts(5, c.D, c.thresholds, 0.5f);
    buildBitMasks(*mixed.data, cuts, shared, c.classes);
    buildBitMasks(*mixed.data, cuts, each, c.classes);
    each.cutRank.clear();
    each.distinctCuts.clear();
    // Binary variables repeat one or two classings, continuous ones seldom.
    EXPECT_LE(shared.distinctCuts[0], 2);
    if (c.kinds == 3) {
      EXPECT_GT(shared.distinctCuts[2], c.D / 2);
      EXPECT_EQ(shared.hasCutSets(2), shared.distinctCuts[2] <= kMostSharedClassings);
    }
    for (int tupleSize : {1, 2, 3}) {
      SCOPED_TRACE("tuple size " + std::to_string(tupleSize));
      AlgInfo info = algInfo(tupleSize, c.thresholds, c.D, 1, c.reduction, -1e30f, c.focus);
      info.arithmetic = Arithmetic::Double;
      info.decisionClasses = c.classes;
      info.firstTuple = c.first;
      info.tupleCount = c.count;
      for (PopcountPath path : paths) {
        if (!popcountPathSupported(path)) continue;
        SCOPED_TRACE(popcountPathName(path));
        for (int which : {0, 1}) {
          VORNOutput sharedOut(which == 0 ? MaxIGs : GainTuples, c.variables);
          VORNOutput eachOut(which == 0 ? MaxIGs : GainTuples, c.variables);
          bitsSearch(info, shared, path, sharedOut);
          bitsSearch(info, each, path, eachOut);
          EXPECT_EQ(sharedOut.maxIGs, eachOut.maxIGs);
          ASSERT_EQ(sharedOut.tuples.size(), eachOut.tuples.size());
          for (std::size_t i = 0; i < sharedOut.tuples.size(); ++i) {
            EXPECT_EQ(sharedOut.tuples[i].vars, eachOut.tuples[i].vars) << "line " << i;
            EXPECT_EQ(sharedOut.tuples[i].ig, eachOut.tuples[i].ig)
                << "line " << i << ": " << members(sharedOut.tuples[i]);
          }
        }
      }
    }
  }
}

// Whole searches on every popcount path here, with the cells finished in
// vector lanes or one discretization at a time, give the portable path's
// gains to the bit: pairs and triples (with the table of all pairs
// and, over a range of the walk, without), binary, 0/1/2 and continuous
// members, decisions of 2 and 3 classes, discretization counts that leave
// a part-filled last block; triples of two classes from the table of all
// pairs, which several second members sweep together.
TEST(BitsSearch, EveryPathAndFinishingGivesThePortableGains) {
  Threads threads(2);
  struct Case {
    int objects, variables, D, thresholds, classes;
  };
  const std::vector<Case> cases = {
      {300, 12, 13, 1, 2}, {130, 12, 9, 2, 2}, {150, 10, 6, 3, 3}, {70, 9, 17, 7, 2},
      {200, 23, 11, 1, 2}};
  for (PopcountPath path : popcountPathsHere({POPCNTPopcount, AVX2Popcount, AVX512Popcount})) {
    SCOPED_TRACE(popcountPathName(path));
    for (const Case& c : cases) {
      std::ostringstream label;
      label << "objects " << c.objects << ", D " << c.D << ", thresholds " << c.thresholds
            << ", classes " << c.classes;
      SCOPED_TRACE(label.str());
      MixedData mixed(c.objects, c.variables, c.classes, 5 + c.objects);
      BitMasks masks;
      buildBitMasks(*mixed.data, DiscretizationInfo(3, c.D, c.thresholds, 0.5f), masks,
                    c.classes);
      for (int tupleSize : {2, 3}) {
        for (std::int64_t count : {std::int64_t{-1}, std::int64_t{40}}) {
          AlgInfo info = algInfo(tupleSize, c.thresholds, c.D, 1, 0, -1e30f);
          info.decisionClasses = c.classes;
          info.firstTuple = count < 0 ? 0 : 7;
          info.tupleCount = count;
          VORNOutput portable(GainTuples, c.variables);
          bitsSearch(info, masks, PortablePopcount, portable);
          ASSERT_FALSE(portable.tuples.empty());
          for (bool oneLane : {false, true}) {
            VORNOutput out(GainTuples, c.variables);
            bitsSearch(info, masks, path, out, oneLane);
            ASSERT_EQ(out.tuples.size(), portable.tuples.size()) << "one lane " << oneLane;
            for (std::size_t i = 0; i < out.tuples.size(); ++i) {
              EXPECT_EQ(out.tuples[i].vars, portable.tuples[i].vars) << "line " << i;
              EXPECT_EQ(out.tuples[i].ig, portable.tuples[i].ig) << "line " << i;
            }
          }
        }
      }
    }
  }
}

// Masks built straight from the cuts hold the classes that the counting
// engines discretize into their array.
TEST(BitMasks, BuiltFromTheCutsMatchTheClassArray) {
  const int objects = 77, variables = 5, D = 4, thresholds = 2;
  std::mt19937 rng(3);
  std::normal_distribution<double> normal;
  std::vector<double> values(objects * variables);
  for (double& v : values) v = normal(rng);
  std::vector<int> decision(objects);
  for (int& d : decision) d = rng() % 2;
  DataFile data(DataFileInfo(objects, variables), values.data(), decision.data());
  const DiscretizationInfo cuts(42, D, thresholds, 0.5f);
  DiscretizedFile file(DiscretizedFileInfo(D, objects, variables));
  file.allocate();
  discretizeFile(&data, &file, cuts);
  BitMasks built, packed;
  buildBitMasks(data, cuts, built);
  masksOfFile(file, thresholds, packed);
  const std::size_t words = static_cast<std::size_t>(variables) * D * thresholds * built.words;
  EXPECT_TRUE(std::equal(built.masks.get(), built.masks.get() + words, packed.masks.get()));
  EXPECT_EQ(built.all, packed.all);
  EXPECT_EQ(built.ones, packed.ones);
  EXPECT_EQ(built.c1, file.c1());
  // Every object's class at its own bit, those of decision 1 in their words
  // and no bit where no object is.
  const WordRange ones = built.classWords(0);
  std::vector<char> taken(static_cast<std::size_t>(built.words) * 64, 0);
  for (int o = 0; o < objects; ++o) {
    const int at = built.slot[o];
    EXPECT_EQ(decision[o] == 1, at / 64 >= ones.from && at / 64 < ones.to) << "object " << o;
    EXPECT_FALSE(taken[at]) << "object " << o;
    taken[at] = 1;
    for (int v = 0; v < variables; ++v) {
      for (int d = 0; d < D; ++d) {
        for (int k = 0; k < thresholds; ++k) {
          const bool bit = built.of(v, d)[k * built.words + at / 64] >> (at % 64) & 1;
          EXPECT_EQ(bit, file.getVD(v, d)[o] == k) << "object " << o;
        }
      }
    }
  }
  for (std::size_t i = 0; i < words; ++i) {
    EXPECT_EQ(built.masks[i] & ~built.filled[i % built.words], 0u) << "word " << i;
  }
}

}  // namespace

// Pairs of binary and 0/1/2 measurements (and of continuous ones with few
// discretizations) counted against several shuffled decisions in one pass
// give, bit for bit, the gains of a search with each decision in the masks
// (replaceDecision), for the maximum and the mean, with a focus and
// without, a constant column among them, by rows (two classes, up to four
// discretizations) and pair by pair (more discretizations of 0/1/2 values,
// or three classes), on every popcount path here and whatever the thread
// count; the masks are left as they were. Masks of a variable with more
// classings than the pass lists are refused, untouched.
TEST(BitsSearch, ShuffledPairsCountedTogetherGiveTheGainsOfOneSearchEach) {
  struct Case {
    int reduction, D, thresholds;
    bool discrete;  // the continuous columns rounded to 0/1/2
    std::vector<int> focus;
  };
  const std::vector<Case> cases = {{0, 2, 1, false, {}},    {1, 2, 1, false, {}},
                                   {1, 2, 1, false, {1, 4}}, {1, 3, 1, false, {}},
                                   {0, 4, 1, false, {0}},    {1, 6, 1, true, {}},
                                   {0, 7, 1, true, {3, 8}},  {1, 3, 2, true, {2}}};
  const int objects = 140, variables = 30, count = 19;
  std::vector<int> shuffled;
  MixedData mixed(objects, variables, 2, 23);
  std::vector<int> decision = mixed.decision;
  for (int b = 0; b < count; ++b) {
    std::shuffle(decision.begin(), decision.end(), std::mt19937(30 + b));
    shuffled.insert(shuffled.end(), decision.begin(), decision.end());
  }
  for (const Case& c : cases) {
    std::vector<double> values = mixed.values;
    for (int o = 0; o < objects; ++o) values[7 * objects + o] = 1.0;  // a constant
    for (int v = 2; c.discrete && v < variables; v += 3) {
      for (int o = 0; o < objects; ++o) {
        double& x = values[static_cast<std::size_t>(v) * objects + o];
        x = x < -0.5 ? 0 : x < 0.5 ? 1 : 2;
      }
    }
    DataFile data(DataFileInfo(objects, variables), values.data(), mixed.decision.data());
    const DiscretizationInfo cuts(5, c.D, c.thresholds, 1.0f);
    AlgInfo info = algInfo(2, c.thresholds, c.D, 1, c.reduction, -1e30f, c.focus);
    info.arithmetic = Arithmetic::Double;
    BitMasks masks, replaced;
    buildBitMasks(data, cuts, masks);
    buildBitMasks(data, cuts, replaced);
    std::vector<double> expected(static_cast<std::size_t>(count) * variables);
    for (int b = 0; b < count; ++b) {
      replaceDecision(replaced, shuffled.data() + static_cast<std::size_t>(b) * objects);
      VORNOutput out(MaxIGs, variables);
      bitsSearch(info, replaced, fastestPopcountPath(), out);
      out.CopyMaxIGsAsDouble(expected.data() + static_cast<std::size_t>(b) * variables);
    }
    const std::vector<std::uint64_t> before(
        masks.masks.get(), masks.masks.get() + masks.maskStart.back() +
                               masks.discretizations * masks.maskStride(variables - 1));
    for (int p = 0; p <= POPCNTPopcount; ++p) {
      const PopcountPath path = static_cast<PopcountPath>(p);
      if (!popcountPathSupported(path)) continue;
      for (int threads : {1, 3}) {
        SCOPED_TRACE(std::string(c.reduction ? "mean" : "maximum") + ", D " +
                     std::to_string(c.D) + ", thresholds " + std::to_string(c.thresholds) +
                     ", focus " + std::to_string(c.focus.size()) + ", " +
                     popcountPathName(path) + ", threads " + std::to_string(threads));
        const ThreadCountScope team(threads);
        std::vector<double> gains(expected.size(), -1);
        ASSERT_TRUE(bitsShuffledPairs(info, masks, path, shuffled.data(), count, gains.data()));
        EXPECT_EQ(gains, expected);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), masks.masks.get()));
      }
    }
  }
  // Eight discretizations cut a continuous variable eight ways.
  DataFile data(DataFileInfo(objects, variables), mixed.values.data(), mixed.decision.data());
  BitMasks masks;
  buildBitMasks(data, DiscretizationInfo(5, 8, 1, 1.0f), masks);
  std::vector<double> gains(static_cast<std::size_t>(count) * variables, -1);
  EXPECT_FALSE(bitsShuffledPairs(algInfo(2, 1, 8, 1, 1), masks, fastestPopcountPath(),
                                 shuffled.data(), count, gains.data()));
  EXPECT_EQ(gains, std::vector<double>(gains.size(), -1));
}
