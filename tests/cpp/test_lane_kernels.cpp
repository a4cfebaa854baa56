/*
 * Checks kernels that process 4 or 8 counters at once against the scalar reduceCounter and
 * informationGain. Scalar counters are built one per lane, interleaved into aligned memory, run
 * through a lane kernel, and compared lane by lane. A counter holds all cells of decision 0, then
 * all cells of decision 1; interleaving keeps that order, so the second block starts at cells * W.
 * A reduction sums out one variable of the tuple, and its output is again input for the gain
 * kernel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/Counter.h"
#include "vector_fixtures.h"

#if defined(__x86_64__) || defined(__i386__)
#include "vector/LaneCode.h"

using namespace zelvora;

namespace {

// One lane width: its implementation number and its kernels on float arrays.
struct Lanes {
  int W;
  // Number by which SetUp decides whether this processor can run the kernels.
  int implementation;
  // Arguments are the threshold count, one decision's cells, the tuple size, the output and the
  // member to sum out, counted from 1.
  void (*reduce)(int, const float*, int, float*, int);
  // Arguments are the cell count, the cells of decision 0, those of decision 1, and one output sum
  // per lane.
  void (*gain)(int, const float*, const float*, float*);
};
const Lanes kLanes[] = {{4, 1, avx::laneReduceCounter, avx::laneInformationGain},
                        {8, 2, avx2::laneReduceCounter, avx2::laneInformationGain}};

// GoogleTest finds this by argument-dependent lookup and prints it in place of the raw bytes of
// the parameter.
void PrintTo(const Lanes& lanes, std::ostream* os) { *os << lanes.W << " lanes"; }

// The tests run once per lane width; a width this processor lacks is skipped.
struct LaneKernels : testing::TestWithParam<Lanes> {
  // A skip in SetUp keeps the test body from running, and with it instructions the processor
  // lacks.
  void SetUp() override { SKIP_WITHOUT_PROCESSOR_FOR(GetParam().implementation); }
};

// Eight scalar counters (2 * cells floats each) of one shape: lane 0 the
// index check (cell k holds k), or the worked 2 x 2 example, lane 1 the
// example with pseudo-counts, lane 2 empty, lane 3 pure, the rest random
// with empty and pure cells and, in odd lanes, pseudo-counts.
std::vector<std::vector<float>> laneCounters(int thresholdCount, int tupleSize) {
  const int cells = powerCells(thresholdCount + 1, tupleSize);
  std::vector<std::vector<float>> counters(8, std::vector<float>(2 * cells, 0.0f));
  // Seeding from the shape makes the counters repeatable and different between shapes.
  std::mt19937 rng(thresholdCount * 10 + tupleSize);
  std::uniform_int_distribution<int> count(0, 5);
  for (int l = 0; l < 8; ++l) {
    std::vector<float>& c = counters[l];
    for (int i = 0; i < cells; ++i) {
      // Both numbers are drawn even for lanes that ignore them, so the random lanes do not depend
      // on how the special ones are filled.
      const int a = count(rng), b = count(rng);
      if (l == 0) {
        c[i] = static_cast<float>(i);
        // Decision 1 gets cells + 1 to 2 * cells, apart from decision 0's values 0 to cells - 1.
        // All entries differ, so a misplaced cell changes the result.
        c[cells + i] = static_cast<float>(2 * cells - i);
      } else if (l == 3) {
        // Pure: each cell holds one decision only.
        (i % 2 ? c[i] : c[cells + i]) = static_cast<float>(a + 1);
      } else if (l != 2) {
        // Draws 0 and 1 of 0 to 5 both become 0, so about a third of the counts are empty.
        c[i] = a < 2 ? 0.0f : static_cast<float>(a);
        c[cells + i] = b < 2 ? 0.0f : static_cast<float>(b);
        if (l % 2) {
          c[i] += 0.111111f;
          c[cells + i] += 0.138889f;
        }
      }
    }
  }
  if (thresholdCount == 1 && tupleSize == 2) {
    counters[0] = {3, 0, 1, 0, 0, 2, 1, 2};
    counters[1] = {3.111111f, 0.111111f, 1.111111f, 0.111111f,
                   0.138889f, 2.138889f, 1.138889f, 2.138889f};
  }
  return counters;
}

// Lanes first..first+W-1 of `counters`, cell by cell: float i*W + l is cell i of lane l.
std::unique_ptr<float, AlignedRelease> interleave(const std::vector<std::vector<float>>& counters,
                                                  int first, int W) {
  const int floats = counters[0].size();
  auto out = alignedFloats(static_cast<std::size_t>(floats) * W);
  // With W = 4, cell 2 of lane 1 lands at float 9.
  for (int i = 0; i < floats; ++i) {
    for (int l = 0; l < W; ++l) out.get()[i * W + l] = counters[first + l][i];
  }
  return out;
}

// The lanes may differ from the scalar kernel by a rounding per term: the
// 8-lane kernel fuses each multiply-add.
void expectSameGain(float lane, float scalar, const std::string& context) {
  // The tolerance grows with the value: 2e-6 at 0, and about 1.8e-5 at -8.
  EXPECT_NEAR(lane, scalar, 2e-6f * (1.0f + std::fabs(scalar))) << context;
}

TEST_P(LaneKernels, EveryLaneMatchesTheScalarKernels) {
  struct Shape {
    int thresholdCount, tupleSize;
  };
  // {0, 2} has a single cell, which reduction keeps as one; {1, 1} reduces from two cells to one
  // total per decision.
  const Shape shapes[] = {{1, 2}, {2, 3}, {1, 1}, {0, 2}, {3, 2}};
  const Lanes& lanes = GetParam();
  const int W = lanes.W;
  for (const Shape& s : shapes) {
    const int c = s.thresholdCount + 1;
    const int cells = powerCells(c, s.tupleSize);
    const int reducedCells = cells / c;
    const auto counters = laneCounters(s.thresholdCount, s.tupleSize);
    // Four lanes take the eight counters in two batches, eight lanes in one.
    for (int first = 0; first < 8; first += W) {
      const auto counter = interleave(counters, first, W);
      std::vector<float> full(W);
      lanes.gain(cells, counter.get(), counter.get() + cells * W, full.data());
      for (int l = 0; l < W; ++l) {
        const std::vector<float>& scalar = counters[first + l];
        expectSameGain(
            full[l], informationGain(cells, scalar.data(), scalar.data() + cells),
            testing::PrintToString(std::vector<int>{W, s.thresholdCount, s.tupleSize, first + l}));
      }
      for (int member = 1; member <= s.tupleSize; ++member) {
        auto reduced = alignedFloats(2 * reducedCells * W);
        // Whatever the output held is overwritten.
        std::fill(reduced.get(), reduced.get() + 2 * reducedCells * W, NAN);
        // The kernel reduces one decision at a time, so each block needs its own call and its own
        // half of the output.
        lanes.reduce(s.thresholdCount, counter.get(), s.tupleSize, reduced.get(), member);
        lanes.reduce(s.thresholdCount, counter.get() + cells * W, s.tupleSize,
                     reduced.get() + reducedCells * W, member);
        std::vector<float> part(W);
        lanes.gain(reducedCells, reduced.get(), reduced.get() + reducedCells * W, part.data());
        for (int l = 0; l < W; ++l) {
          const std::string context = testing::PrintToString(
              std::vector<int>{W, s.thresholdCount, s.tupleSize, first + l, member});
          const std::vector<float>& scalar = counters[first + l];
          std::vector<float> want(2 * reducedCells);
          reduceCounter(s.thresholdCount, scalar.data(), s.tupleSize, want.data(), member);
          reduceCounter(s.thresholdCount, scalar.data() + cells, s.tupleSize,
                        want.data() + reducedCells, member);
          for (int i = 0; i < 2 * reducedCells; ++i) {
            // Reduced cells must be equal, not just close, so the lanes have to sum to the same
            // float as the scalar code. A cell left at NAN fails, since NaN equals nothing.
            EXPECT_EQ(reduced.get()[i * W + l], want[i]) << context << " cell " << i;
          }
          expectSameGain(part[l],
                         informationGain(reducedCells, want.data(), want.data() + reducedCells),
                         context);
        }
      }
    }
  }
}

TEST_P(LaneKernels, WorkedExampleInEveryLanePosition) {
  // The example counter's gains: full -2, marginals -8.09986 and -3.60964.
  const Lanes& lanes = GetParam();
  const int W = lanes.W;
  // All other lanes are empty, so a value leaking from the example's lane into a neighbour shows
  // as a nonzero gain.
  for (int at = 0; at < W; ++at) {
    std::vector<std::vector<float>> counters(W, std::vector<float>(8, 0.0f));
    counters[at] = {3, 0, 1, 0, 0, 2, 1, 2};
    const auto counter = interleave(counters, 0, W);
    std::vector<float> full(W), part(W);
    lanes.gain(4, counter.get(), counter.get() + 4 * W, full.data());
    auto reduced = alignedFloats(4 * W);
    // Summing out member 1 leaves {3, 1} and {2, 3} for the two decisions, member 2 leaves {4, 0}
    // and {1, 4}.
    const float want[] = {-8.09986f, -3.60964f};
    for (int member = 1; member <= 2; ++member) {
      lanes.reduce(1, counter.get(), 2, reduced.get(), member);
      lanes.reduce(1, counter.get() + 4 * W, 2, reduced.get() + 2 * W, member);
      lanes.gain(2, reduced.get(), reduced.get() + 2 * W, part.data());
      for (int l = 0; l < W; ++l) {
        EXPECT_NEAR(part[l], l == at ? want[member - 1] : 0.0f, 1e-4)
            << "W " << W << " lane " << l << " example at " << at;
      }
    }
    for (int l = 0; l < W; ++l) {
      // Only cell 2 holds both decisions, one of each, and adds log2(1/2) twice, which is exactly
      // -2. Empty lanes must give 0, not the NaN of 0 / 0.
      EXPECT_EQ(full[l], l == at ? -2.0f : 0.0f) << "W " << W << " lane " << l;
    }
  }
}

TEST_P(LaneKernels, NoCellsGiveZero) {
  const Lanes& lanes = GetParam();
  auto counts = alignedFloats(2 * lanes.W);
  std::fill(counts.get(), counts.get() + 2 * lanes.W, 1.0f);
  for (int cells : {0, -3}) {
    // The 7 shows whether the kernel writes its output when there is nothing to sum; reading even
    // one cell of the 1s would give -2.
    std::vector<float> sums(lanes.W, 7.0f);
    lanes.gain(cells, counts.get(), counts.get() + lanes.W, sums.data());
    EXPECT_EQ(sums, std::vector<float>(lanes.W, 0.0f)) << "W " << lanes.W;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, LaneKernels, testing::ValuesIn(kLanes),
                         [](const testing::TestParamInfo<Lanes>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // suffixes are W4 and W8.
                           return "W" + std::to_string(info.param.W);
                         });

}  // namespace

#endif
