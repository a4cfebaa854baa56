/*
 * Draws 400 argument sets from one fixed-seed generator, spoils every third one and passes each
 * set by pointer to runAnalysis. A spoiled set must come back with a "zelvora: " message, its
 * result array untouched and nothing printed. An unspoiled set must succeed unless its engine is
 * absent, has too many lanes or does not suit the processor. All draws share one generator, so an
 * added or moved draw changes the later sets and the record written at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HostStandIn.h"
#include "driver/Analysis.h"

using namespace zelvora;

namespace {

// One random argument set for the entry point, possibly spoiled on purpose.
struct Arguments {
  int implementation, outputType, objects, variables, tupleSize, thresholdCount,
      discretizationCount, seed;
  double spread, pseudoCount;
  int gainReduction;
  double gainThreshold;
  std::vector<int> focus;
  int focusCount;
  std::vector<double> data;
  std::vector<int> decision;
  std::vector<double> result;
};

Arguments randomArguments(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Arguments a;
  // One set in four draws its engine from -2 to 5, so an unspoiled set can still name an engine
  // that the entry point must refuse.
  a.implementation = pick(0, 3) == 3 ? pick(-2, 5) : 0;
  a.outputType = pick(0, 2);
  a.objects = pick(1, 40);
  a.variables = pick(1, 6);
  a.tupleSize = pick(0, std::min(a.variables, 3));
  a.thresholdCount = pick(0, 3);
  a.discretizationCount = pick(1, 9);
  a.seed = static_cast<int>(rng());
  a.spread = std::uniform_real_distribution<double>(0, 1.5)(rng);
  a.pseudoCount = pick(0, 2) * 0.5;
  a.gainReduction = pick(0, 1);
  a.gainThreshold = pick(-1, 2) * 0.5;
  for (int v = 0; v < a.variables; ++v) {
    if (pick(0, 2) == 0) a.focus.push_back(v);
  }
  a.focusCount = a.focus.size();
  a.data.resize(static_cast<size_t>(a.objects) * a.variables);
  // About one value in ten is a whole number from 0 to 3, which puts ties among the otherwise
  // continuous values.
  for (double& x : a.data) x = pick(0, 9) == 0 ? pick(0, 3) : std::normal_distribution<double>()(rng);
  a.decision.resize(a.objects);
  for (int& y : a.decision) y = pick(0, 1);
  // The filler lets the test see whether a refused call wrote to the result.
  a.result.assign(a.variables, -3.0);
  return a;
}

// Breaks one rule of the data model; the vectors keep their stated lengths.
void spoil(Arguments& a, int how) {
  switch (how) {
    // Gives zero or less for any drawn count: 1 becomes 0 and 40 becomes -39.
    case 0: a.objects = -a.objects + 1; break;
    case 1: a.variables = 0; break;
    case 2: a.tupleSize = a.variables + 1; break;
    case 3: a.tupleSize = -1; break;
    case 4: a.thresholdCount = -2; break;
    case 5: a.discretizationCount = 0; break;
    case 6: a.decision[a.objects / 2] = 2; break;
    case 7: a.focus.push_back(a.variables); a.focusCount = a.focus.size(); break;
    case 8: a.focus = {0, 0}; a.focusCount = 2; break;
    case 9: a.gainReduction = 5; break;
    case 10: a.pseudoCount = -1; break;
    case 11:
      // 50000 squared is 2.5e9, beyond the int range. A single variable cannot form a pair, so
      // there the count itself goes to the largest int.
      a.thresholdCount = 50000;
      a.tupleSize = std::min(2, a.variables);
      if (a.tupleSize < 2) a.thresholdCount = 2147483647;
      break;
    case 12:
      a.focusCount = -1;
      break;
    case 13:
      // The mask picks an index from 0 to 3 for negative seeds too: -1 & 3 is 3.
      a.spread = std::vector<double>{NAN, -0.25, 1e300, INFINITY}[a.seed & 3];
      break;
    case 14:
      a.pseudoCount = std::vector<double>{1e39, 1e20, NAN, 16777217.0}[a.seed & 3];
      break;
    default:
      a.gainThreshold = NAN;
      break;
  }
}

std::string run(Arguments& a) {
  SearchRequest shape;
  shape.objects = a.objects;
  shape.variables = a.variables;
  shape.discretizationCount = a.discretizationCount;
  return failureOf(
      [&] {
        runAnalysis(&a.implementation, &a.outputType, &a.objects, &a.variables,
                    &a.tupleSize, &a.thresholdCount, &a.discretizationCount, &a.seed,
                    &a.spread, &a.pseudoCount, &a.gainReduction, &a.gainThreshold,
                    a.focus.data(), &a.focusCount, a.data.data(), a.decision.data(),
                    a.result.data());
      },
      shape);
}

// Drives many random argument sets through the entry point's C++ side. Valid
// sets leave a record of their results in ZELVORA_STRESS_OUT, so that a
// sanitized and a plain build can be compared.
TEST(Stress, RandomArgumentSets) {
  std::mt19937 rng(20261221);
  std::ostringstream record;
  int rejected = 0;
  for (int i = 0; i < 400; ++i) {
    Arguments a = randomArguments(rng);
    const bool invalid = i % 3 == 0;
    // The spoiling cases take turns: set 0 gets case 0, set 45 gets case 15 (the default branch)
    // and set 48 starts over.
    if (invalid) spoil(a, i / 3 % 16);
    const std::vector<double> before = a.result;
    const std::string failure = run(a);
    const std::string printed = takePrinted();
    if (invalid) {
      EXPECT_EQ(failure.rfind("zelvora: ", 0), 0u) << "set " << i << ": " << failure;
      EXPECT_EQ(a.result, before) << "set " << i;
      EXPECT_EQ(printed, "") << "set " << i;
      ++rejected;
      continue;
    }
    // The range check must come first, because the number indexes engineTable in the next
    // condition.
    const bool entryHas = a.implementation >= 0 && a.implementation < kHostEntryEngines;
    if (!entryHas || a.discretizationCount < engineTable[a.implementation].lanes) {
      EXPECT_EQ(failure.rfind("zelvora: ", 0), 0u) << "set " << i << ": " << failure;
      EXPECT_EQ(a.result, before) << "set " << i;
      EXPECT_EQ(printed, "") << "set " << i;
      continue;
    }
    if (!processorSupports(a.implementation)) {
      EXPECT_EQ(failure.rfind("zelvora: implementation ", 0), 0u) << "set " << i << ": " << failure;
      continue;
    }
    ASSERT_EQ(failure, "") << "set " << i;
    record << i << ' ' << printed;
    for (double g : a.result) {
      char hex[32];
      // %a prints the exact value in hexadecimal, so two records differ even when only the last
      // bit of a gain does.
      std::snprintf(hex, sizeof hex, " %a", g);
      record << hex;
    }
    record << '\n';
  }
  // 134 of the 400 indexes are multiples of 3.
  EXPECT_GT(rejected, 100);
  // A failed ASSERT leaves the test before this point, so such a run writes no record.
  if (const char* path = std::getenv("ZELVORA_STRESS_OUT")) std::ofstream(path) << record.str();
}

}  // namespace
