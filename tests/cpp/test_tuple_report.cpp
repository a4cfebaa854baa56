#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/Threads.h"
#include "core/TupleReport.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"

using namespace zelvora;

namespace {

// The rows that a report of at most `limit` rows must keep, found the slow
// way: all rows ranked by gain (larger first, ties in walk order), the first
// `limit` of them, back in walk order. `rows` are in walk order.
std::vector<VORNTuple> bestInWalkOrder(const std::vector<VORNTuple>& rows, long limit) {
  std::vector<std::size_t> rank(rows.size());
  std::iota(rank.begin(), rank.end(), 0);
  std::stable_sort(rank.begin(), rank.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].ig > rows[b].ig; });
  if (limit >= 0 && static_cast<std::size_t>(limit) < rank.size()) rank.resize(limit);
  std::sort(rank.begin(), rank.end());
  std::vector<VORNTuple> kept;
  for (std::size_t i : rank) kept.push_back(rows[i]);
  return kept;
}

void expectSameRows(const std::vector<VORNTuple>& got, const std::vector<VORNTuple>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].variable, want[i].variable) << "row " << i;
    EXPECT_EQ(got[i].vars, want[i].vars) << "row " << i;
    EXPECT_EQ(got[i].ig, want[i].ig) << "row " << i;
  }
}

// Rows reach the threads' reports in any order; the merged report holds the
// best `limit` of all of them, ties broken by the walk, in walk order.
TEST(TupleReport, KeepsTheBestRowsOfAllThreadsInWalkOrder) {
  // 40 pairs of a walk of 10 variables with gains from a few values, so
  // that most ranks are ties.
  std::vector<VORNTuple> walk;
  std::vector<TupleNumber> numbers;
  std::mt19937 rng(3);
  TupleNumber number = 0;
  for (int a = 0; a < 10 && walk.size() < 80; ++a) {
    for (int b = a + 1; b < 10 && walk.size() < 80; ++b, ++number) {
      for (int m = 0; m < 2; ++m) {
        walk.emplace_back(m == 0 ? a : b, 0.25 * (rng() % 4), std::vector<int>{a, b});
        numbers.push_back(number);
      }
    }
  }
  std::vector<std::size_t> arrival(walk.size());
  std::iota(arrival.begin(), arrival.end(), 0);
  std::shuffle(arrival.begin(), arrival.end(), rng);
  for (long limit : {-1L, 0L, 1L, 7L, 33L, 80L, 200L}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    std::vector<ThreadReport> threads(3);
    for (ThreadReport& t : threads) t.limit = limit;
    for (std::size_t i = 0; i < arrival.size(); ++i) {
      const std::size_t r = arrival[i];
      const int member = walk[r].variable == walk[r].vars[0] ? 0 : 1;
      threads[i % 3].add(numbers[r], member, walk[r].variable, walk[r].ig, walk[r].vars.data(),
                         2);
    }
    VORNOutput out(GainTuples, 10);
    mergeReports(threads, limit, 2, out);
    EXPECT_EQ(out.passed, 80);
    expectSameRows(out.tuples, bestInWalkOrder(walk, limit));
  }
}

// Every engine, on threads that each keep their own best rows, returns the
// rows that its whole report gives when trimmed afterwards. Gains below the
// noise level are 0, so ties decide which rows stay.
TEST(TupleReport, EveryEngineKeepsTheRowsOfItsWholeReport) {
  const ThreadCountScope threads(3);
  const int objects = 90, variables = 7, D = 8, thresholds = 2;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> values(static_cast<std::size_t>(objects) * variables);
  for (double& x : values) x = uniform(rng);
  std::vector<int> decisions(objects);
  for (int o = 0; o < objects; ++o) {
    decisions[o] = (values[o] > 0.5) != (values[objects + o] > 0.5);
  }
  DataFile data(DataFileInfo(objects, variables), values.data(), decisions.data());
  const DiscretizationInfo cuts(5, D, thresholds, 0.5f);
  for (int e = 0; e < engineCount; ++e) {
    for (int k : {1, 2, 3}) {
      if (!engineHandles(e, thresholds, k, D)) continue;
      SCOPED_TRACE(std::string(engineTable[e].name) + ", tuple size " + std::to_string(k));
      AlgInfo info;
      info.tupleSize = k;
      info.thresholdCount = thresholds;
      info.discretizationCount = D;
      info.pseudoCount = 0.5;
      info.gainThreshold = -1;
      // The median gain as the noise level makes half of the gains 0.
      VORNOutput first(GainTuples, variables);
      engineTable[e].search(info, data, cuts, first);
      std::vector<double> gains;
      for (const VORNTuple& t : first.tuples) gains.push_back(std::fabs(t.ig));
      std::nth_element(gains.begin(), gains.begin() + gains.size() / 2, gains.end());
      info.gainNoise = gains[gains.size() / 2];
      VORNOutput whole(GainTuples, variables);
      engineTable[e].search(info, data, cuts, whole);
      const long rows = static_cast<long>(whole.tuples.size());
      for (long limit : {0L, 1L, rows / 4, rows / 2 + 3, rows - 1}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        info.maxRows = limit;
        VORNOutput kept(GainTuples, variables);
        engineTable[e].search(info, data, cuts, kept);
        EXPECT_EQ(kept.passed, static_cast<std::int64_t>(whole.tuples.size()));
        expectSameRows(kept.tuples, bestInWalkOrder(whole.tuples, limit));
      }
    }
  }
}

}  // namespace
