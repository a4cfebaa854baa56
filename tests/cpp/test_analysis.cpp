/*
 * Drives the analysis entry point, by default on a tiny data set, and checks what comes back:
 * gains in the result array, printed tuple lines or the text of a refusal. A test takes a Call,
 * changes a few fields and runs it, directly or through failure(). The result array starts at -7,
 * so an untouched array can be told from a written one. Printed text gathers in a buffer shared by
 * the tests, and takePrinted empties it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "HostStandIn.h"
#include "core/Counter.h"
#include "core/TupleSearch.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/Analysis.h"

using namespace zelvora;

namespace {

// The entry point's 17 arguments, valid by default.
struct Call {
  int implementation = 0, outputType = 0, objects = 6, variables = 3, tupleSize = 2,
      thresholdCount = 1, discretizationCount = 4, seed = 7;
  double spread = 0.3, pseudoCount = 0.5;
  int gainReduction = 0;
  double gainThreshold = 0.0;
  std::vector<int> focus;
  int focusCount = 0;
  // One column after another: object o of variable v lies at v * objects + o. Variable 0 thus
  // holds 1 to 6, and a cut between 3 and 4 separates the two decisions.
  std::vector<double> data = {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 1, 3, 5, 2, 4, 6};
  std::vector<int> decision = {0, 0, 0, 1, 1, 1};
  // One slot per variable; a test that raises the sizes must enlarge this array, data and decision
  // to match.
  std::vector<double> result = std::vector<double>(3, -7.0);

  void run() {
    // Arguments go by pointer and the vectors' lengths do not, so the counts must agree with them:
    // focusCount with focus, objects x variables with data.
    runAnalysis(&implementation, &outputType, &objects, &variables, &tupleSize,
                &thresholdCount, &discretizationCount, &seed, &spread, &pseudoCount,
                &gainReduction, &gainThreshold, focus.data(), &focusCount, data.data(),
                decision.data(), result.data());
  }
  // Runs the call through failureOf, which gives back the failure as text; shape carries the sizes
  // that the message about lacking memory names.
  std::string failure() {
    SearchRequest shape;
    shape.objects = objects;
    shape.variables = variables;
    shape.discretizationCount = discretizationCount;
    return failureOf([&] { run(); }, shape);
  }
};

TEST(Analysis, MaxIGsFillResult) {
  Call c;
  c.run();
  for (double g : c.result) EXPECT_GE(g, 0.0);
  // Variable 0 rises in step with the decision, so it must gain something, while the others need
  // only stay non-negative.
  EXPECT_GT(c.result[0], 0.0);
  EXPECT_EQ(takePrinted(), "");
}

TEST(Analysis, GainTuplesPrintAndLeaveResult) {
  Call c;
  c.outputType = 1;
  c.gainThreshold = -1;
  c.run();
  EXPECT_EQ(c.result, std::vector<double>(3, -7.0));
  const std::string printed = takePrinted();
  // Three variables form the pairs (0,1), (0,2) and (1,2); with a threshold of -1 each pair gives
  // one line for each of its two members, so 6 lines.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 6);
  EXPECT_EQ(printed.substr(0, 2), "0:");
  c.gainThreshold = 1e9;
  c.run();
  EXPECT_EQ(takePrinted(), "");
}

// An implementation that the entry does not have, or one whose lane blocks
// would hold none of the discretizations, is refused before any work.
TEST(Analysis, ImplementationsThatCannotSearchAreRefused) {
  struct Case {
    int implementation, discretizations, reduction;
    const char* message;
  };
  const Case cases[] = {
      {3, 4, 0, "'implementation' must be 0 (scalar), 1 (avx, 4 lanes) or 2 (avx2, 8 lanes), "
                "not 3"},
      {-1, 4, 0, "'implementation' must be 0 (scalar), 1 (avx, 4 lanes) or 2 (avx2, 8 lanes), "
                 "not -1"},
      {INT_MAX, 4, 1, "not 2147483647"},
      {1, 3, 0, "implementation 1 searches discretizations in blocks of its 4 lanes, so "
                "'discretizationCount' must be at least 4, not 3"},
      {2, 7, 0, "blocks of its 8 lanes, so 'discretizationCount' must be at least 8, not 7"},
      {2, 3, 1, "blocks of its 8 lanes, so 'discretizationCount' must be at least 8, not 3"},
  };
  for (const Case& k : cases) {
    // Both output kinds are tried, with a threshold that would let tuples through, so a search
    // that ran after all would show in the result or in the printed text.
    for (int kind : {0, 1}) {
      SCOPED_TRACE(k.message);
      Call c;
      c.implementation = k.implementation;
      c.discretizationCount = k.discretizations;
      c.gainReduction = k.reduction;
      c.outputType = kind;
      c.gainThreshold = -1;
      const std::string failure = c.failure();
      EXPECT_NE(failure.find(k.message), std::string::npos) << failure;
      EXPECT_EQ(c.result, std::vector<double>(3, -7.0));
      EXPECT_EQ(takePrinted(), "");
    }
  }
}

// Kind 2 is neither gains nor tuples; the call returns normally, without writing or printing.
TEST(Analysis, UnknownOutputKindDoesNothing) {
  Call c;
  c.outputType = 2;
  c.run();
  EXPECT_EQ(c.result, std::vector<double>(3, -7.0));
  EXPECT_EQ(takePrinted(), "");
}

// The seed is part of the call, so two separate calls must draw the same cuts and give equal
// gains, compared without a tolerance.
TEST(Analysis, SameArgumentsSameOutput) {
  Call a, b;
  a.run();
  b.run();
  EXPECT_EQ(a.result, b.result);
  a.outputType = b.outputType = 1;
  a.gainThreshold = b.gainThreshold = -1;
  a.run();
  const std::string first = takePrinted();
  b.run();
  EXPECT_EQ(first, takePrinted());
}

// A counter takes 2 x (thresholds + 1)^tupleSize x lanes positions, which must stay below 2^31;
// the limit itself is refused. One threshold at tuple size 29 needs 2 x 2^29 = 2^30 and fits, size
// 30 needs 2^31 and does not. With no thresholds the power stays 1, so even size 1000 in 8 lanes
// needs just 16.
TEST(Analysis, CounterFitsUpToTwoToThe31Positions) {
  struct Row {
    int thresholdCount, tupleSize, lanes;
    bool fits;
  };
  const Row rows[] =
      {
          {32766, 2, 1, true},   // 2 x 32767^2 = 2147352578
          {32767, 2, 1, false},  // 2 x 32768^2 = 2^31
          {1073741822, 1, 1, true}, {1073741823, 1, 1, false},
          {11584, 2, 8, true},  // 16 x 11585^2 = 2147395600
          {11585, 2, 8, false},     {1, 29, 1, true},
          {1, 30, 1, false},        {0, 1000, 8, true},
      };
  for (const Row& row : rows) {
    EXPECT_EQ(counterFits(row.thresholdCount, row.tupleSize, row.lanes), row.fits)
        << row.thresholdCount << " thresholds, tuple size " << row.tupleSize << ", " << row.lanes
        << " lanes";
  }
}

// Each row spoils a valid call in one respect and gives a piece of the expected message, so a
// refusal for some other reason fails the row too.
TEST(Analysis, RejectsArgumentsOutsideTheDataModel) {
  struct Row {
    const char* expect;
    // A lambda without captures converts to this plain function pointer.
    void (*spoil)(Call&);
  };
  const Row rows[] = {
      {"'objects' must be at least 1, not 0", [](Call& c) { c.objects = 0; }},
      {"'variables' must be at least 1, not -2", [](Call& c) { c.variables = -2; }},
      {"'discretizationCount' must be at least 1", [](Call& c) { c.discretizationCount = 0; }},
      {"'thresholdCount' must be 0 or more", [](Call& c) { c.thresholdCount = -1; }},
      {"'tupleSize' must lie in 0 to the number of variables (3), not 4",
       [](Call& c) { c.tupleSize = 4; }},
      {"'tupleSize' must lie in 0", [](Call& c) { c.tupleSize = -1; }},
      {"the counters of tuple size 2 with 100000 thresholds do not fit",
       [](Call& c) { c.thresholdCount = 100000; }},
      {"do not fit", [](Call& c) { c.thresholdCount = 2147483647; }},
      {"x 8 lanes must stay below 2^31",
       [](Call& c) {
         // Implementation 2 needs 8 discretizations, so the default of 4 is raised to leave the
         // counter size as the one fault: 16 x 11586^2 = 2147766336, above 2^31.
         c.implementation = 2;
         c.discretizationCount = 8;
         c.thresholdCount = 11585;
       }},
      {"'spread' must be a finite number", [](Call& c) { c.spread = 0.0 / 0.0; }},
      {"'spread' must be a finite number of 0 or more", [](Call& c) { c.spread = -0.5; }},
      {"stay within the float range, not 1e+300", [](Call& c) { c.spread = 1e300; }},
      {"'pseudoCount' 1e+39 is too large", [](Call& c) { c.pseudoCount = 1e39; }},
      {"at most 16777216 (2^24 in float", [](Call& c) { c.pseudoCount = 1e20; }},
      {"'gainThreshold' must be a number, not NaN", [](Call& c) { c.gainThreshold = 0.0 / 0.0; }},
      {"'pseudoCount' must be a finite number", [](Call& c) { c.pseudoCount = -0.1; }},
      {"'pseudoCount' must be a finite number", [](Call& c) { c.pseudoCount = 1.0 / 0.0; }},
      {"'gainReduction' must be 0 (maximum) or 1 (mean), not 2",
       [](Call& c) { c.gainReduction = 2; }},
      {"object 5 has 2 (a decision coded 1 and 2", [](Call& c) { c.decision[5] = 2; }},
      {"object 0 has -1", [](Call& c) { c.decision[0] = -1; }},
      {"the decision of object 4 is missing (NA)",
       [](Call& c) { c.decision[4] = std::numeric_limits<int>::min(); }},
      {"'focusVarsCount' must be 0 or more", [](Call& c) { c.focusCount = -1; }},
      {"focus variable 0 is 3, outside the variables 0 to 2",
       [](Call& c) {
         c.focus = {3};
         c.focusCount = 1;
       }},
      {"strictly ascending",
       [](Call& c) {
         // A repeated variable breaks the strict order even though the list never descends.
         c.focus = {1, 1};
         c.focusCount = 2;
       }},
  };
  for (const Row& row : rows) {
    Call c;
    // These settings print tuples when the call is valid, so the empty output below shows that the
    // refusal left nothing printed.
    c.outputType = 1;
    c.gainThreshold = -1;
    row.spoil(c);
    const std::string message = c.failure();
    EXPECT_NE(message.find(row.expect), std::string::npos) << message;
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(message.rfind("zelvora: ", 0), 0u) << message;
    EXPECT_EQ(c.result, std::vector<double>(3, -7.0));
    EXPECT_EQ(takePrinted(), "");
  }
}

TEST(Analysis, AllocationFailureBecomesAMessage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer aborts on a failed operator new instead of throwing";
#endif
  Call c;
  // The count still fits an int, so it passes as an argument and the failure comes from the
  // allocation itself.
  c.discretizationCount = 2000000000;  // 6 x 3 x 2e9 classes cannot be allocated
  const std::string message = c.failure();
  EXPECT_EQ(message, "zelvora: not enough memory for 2000000000 discretizations of 6 x 3 values");
  EXPECT_EQ(c.result, std::vector<double>(3, -7.0));
}

TEST(Analysis, InterruptStopsTheSearch) {
  Call c;
  c.objects = 3000;
  c.variables = 40;
  c.discretizationCount = 40;
  c.data.assign(3000 * 40, 0.0);
  // The remainders vary the values in the same way on every run, without a random generator.
  for (size_t i = 0; i < c.data.size(); ++i) c.data[i] = (i * 7919) % 1013;
  c.decision.assign(3000, 0);
  c.decision[1] = 1;
  c.result.assign(40, -7.0);
  // The request stays raised until a poll takes it, so the call must poll at least once, both to
  // end with this message and to leave no request behind for a later test.
  requestInterrupt();
  EXPECT_EQ(c.failure(), "zelvora: interrupted by the user");
  EXPECT_EQ(c.result, std::vector<double>(40, -7.0));
}

TEST(Analysis, NaNValuesGetTheLowestClass) {
  Call c;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  c.data[0] = nan;                    // variable 0, object 0
  c.data[c.objects + 4] = nan;        // variable 1, object 4
  c.run();
  for (double g : c.result) EXPECT_TRUE(g >= 0.0 && std::isfinite(g)) << g;
  // The classes behind those gains, discretized as the search discretizes.
  DataFile raw(DataFileInfo(c.objects, c.variables), c.data.data(), c.decision.data());
  DiscretizedFile classes(DiscretizedFileInfo(c.discretizationCount, c.objects, c.variables));
  classes.allocate();
  // The seed, counts and spread must be those of the call above, or the cuts would differ from the
  // ones behind its gains.
  discretizeFile(&raw, &classes,
                 DiscretizationInfo(c.seed, c.discretizationCount, c.thresholdCount,
                                    static_cast<float>(c.spread)));
  // Without this count the checks for class 0 would also pass if every value of variable 0 fell
  // into the lowest class, and would then say nothing about NaN.
  int aboveLowest = 0;
  for (int d = 0; d < c.discretizationCount; ++d) {
    EXPECT_EQ(classes.getVD(0, d)[0], 0) << "discretization " << d;
    EXPECT_EQ(classes.getVD(1, d)[4], 0) << "discretization " << d;
    for (int o = 0; o < c.objects; ++o) aboveLowest += classes.getVD(0, d)[o] > 0;
  }
  EXPECT_GT(aboveLowest, 0) << "the other values are cut";
}

}  // namespace
