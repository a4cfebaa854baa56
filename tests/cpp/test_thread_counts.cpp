/*
 * Searches the same generated data with one OpenMP thread and then with two, for each engine the
 * processor supports, and compares the maxima and the reported tuples bit for bit. The test
 * parameter is an index into engineTable, and shapes that an engine does not handle are passed
 * over. The fixture puts the caller's thread count back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/OpenMP.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"
#include "search_fixtures.h"

using namespace zelvora;

namespace {

// Every engine of the table, discretization included, gives the same bits on
// one and on two threads: the units of work are handed out in any order, but
// each is computed by one thread from the same data.
struct ThreadCounts : testing::TestWithParam<int> {
  // Read when the fixture is built, before the test changes the count; TearDown runs after a
  // failed ASSERT or a skip as well.
  int previous = omp_get_max_threads();
  void TearDown() override { omp_set_num_threads(previous); }
};

// One search shape: with few tuples or lane blocks, one of two threads idles.
struct Shape {
  int objects, variables, discretizations, thresholds, tupleSize;
  const char* what;
};

// Both results of one search: the maxima, and every member of every tuple.
struct Results {
  VORNOutput maxima;
  VORNOutput tuples;
  explicit Results(int variables) : maxima(MaxIGs, variables), tuples(GainTuples, variables) {}
};

void search(const Engine& engine, const Shape& s, int reduction, int threads, Results& out) {
  // The seed depends on the shape alone, so the one-thread and the two-thread call build identical
  // data.
  std::mt19937 rng(static_cast<unsigned int>(s.objects * 31 + s.variables));
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> values(static_cast<std::size_t>(s.objects) * s.variables);
  for (double& x : values) x = uniform(rng);
  std::vector<int> decisions(s.objects);
  for (int o = 0; o < s.objects; ++o) {
    // Values are stored variable by variable, so values[s.objects + o] is the second variable of
    // object o. The decision is the exclusive or of the first two variables; with a single
    // variable the short circuit avoids reading past the end.
    decisions[o] = (values[o] > 0.5) != (s.variables > 1 && values[s.objects + o] > 0.5);
  }
  DataFile data(DataFileInfo(s.objects, s.variables), values.data(), decisions.data());
  const DiscretizationInfo cuts(5, s.discretizations, s.thresholds, 0.5f);
  AlgInfo info = algInfo(s.tupleSize, s.thresholds, s.discretizations, 0.5f, reduction, 0.0f);
  omp_set_num_threads(threads);
  engine.search(info, data, cuts, out.maxima);
  // The second search reports tuples instead of maxima, and a threshold this low lets their gains
  // through.
  info.gainThreshold = -1e9f;
  engine.search(info, data, cuts, out.tuples);
}

TEST_P(ThreadCounts, DoNotChangeAnyResult) {
  const Engine& engine = engineTable[GetParam()];
  if (!processorSupports(GetParam())) GTEST_SKIP() << engine.name << " needs " << engine.needsText;
  // The shapes have C(6, 2) = 15, C(7, 3) = 35, 40 and 1 tuples.
  const Shape shapes[] = {
      {150, 6, 16, 2, 2, "pairs, several lane blocks"},
      {90, 7, 16, 1, 3, "triples"},
      {60, 40, 8, 2, 1, "single variables, one 8-lane block"},
      {80, 2, 8, 3, 2, "one tuple"},
  };
  int searched = 0;
  for (const Shape& s : shapes) {
    if (!engineHandles(GetParam(), s.thresholds, s.tupleSize, s.discretizations)) continue;
    ++searched;
    for (int reduction : {0, 1}) {
      SCOPED_TRACE(std::string(s.what) + ", reduction " + std::to_string(reduction));
      Results one(s.variables), two(s.variables);
      search(engine, s, reduction, 1, one);
      search(engine, s, reduction, 2, two);
      ASSERT_EQ(one.maxima.maxIGs.size(), two.maxima.maxIGs.size());
      // Comparing bytes also tells 0.0 from -0.0. The sizes are asserted first, or this could read
      // past the shorter vector.
      EXPECT_EQ(0, std::memcmp(one.maxima.maxIGs.data(), two.maxima.maxIGs.data(),
                               one.maxima.maxIGs.size() * sizeof(one.maxima.maxIGs[0])));
      ASSERT_EQ(one.tuples.tuples.size(), two.tuples.tuples.size());
      for (std::size_t i = 0; i < one.tuples.tuples.size(); ++i) {
        // Pairing by index demands the same order of tuples too, not just the same set.
        const VORNTuple& a = one.tuples.tuples[i];
        const VORNTuple& b = two.tuples.tuples[i];
        EXPECT_EQ(a.variable, b.variable) << "tuple " << i;
        EXPECT_EQ(a.vars, b.vars) << "tuple " << i;
        EXPECT_EQ(0, std::memcmp(&a.ig, &b.ig, sizeof a.ig)) << "tuple " << i;
      }
    }
  }
  // Keeps the test from passing because nearly every shape was skipped.
  EXPECT_GE(searched, 3) << "shapes this engine handles";
}

INSTANTIATE_TEST_SUITE_P(AllEngines, ThreadCounts, testing::Range(0, engineCount),
                         [](const testing::TestParamInfo<int>& info) {
                           // The engine name becomes part of the test name, where GoogleTest
                           // accepts only letters, digits and underscores, without duplicates.
                           return std::string(engineTable[info.param].name);
                         });

}  // namespace
