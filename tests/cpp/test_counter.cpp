#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Counter.h"

using namespace zelvora;

namespace {

// The 2 x 2 example counter: decision-0 half, then decision-1 half.
const std::vector<float> kCounter = {3, 0, 1, 0, 0, 2, 1, 2};

TEST(InformationGain, ExampleCounterAndItsMarginals) {
  std::vector<float> c = kCounter;
  EXPECT_NEAR(informationGain(4, c.data(), c.data() + 4), -2.0f, 1e-6);

  float reduced[4];
  reduceCounter(1, c.data(), 2, reduced, 1);
  reduceCounter(1, c.data() + 4, 2, reduced + 2, 1);
  EXPECT_EQ(std::vector<float>(reduced, reduced + 4), (std::vector<float>{3, 1, 2, 3}));
  EXPECT_NEAR(informationGain(2, reduced, reduced + 2), -8.09986f, 1e-4);

  reduceCounter(1, c.data(), 2, reduced, 2);
  reduceCounter(1, c.data() + 4, 2, reduced + 2, 2);
  EXPECT_EQ(std::vector<float>(reduced, reduced + 4), (std::vector<float>{4, 0, 1, 4}));
  EXPECT_NEAR(informationGain(2, reduced, reduced + 2), -3.60964f, 1e-4);
}

TEST(InformationGain, PureEmptyAndDegenerateCounters) {
  const float zeros[3] = {0, 0, 0};
  const float some[3] = {4, 0, 2};
  EXPECT_EQ(informationGain(3, zeros, zeros), 0.0f);
  EXPECT_EQ(informationGain(3, some, zeros), 0.0f);
  EXPECT_EQ(informationGain(3, zeros, some), 0.0f);
  EXPECT_EQ(informationGain(0, some, some), 0.0f);
  EXPECT_EQ(informationGain(-2, some, some), 0.0f);
  // One cell per half: the class totals.
  const float n0 = 3, n1 = 1;
  EXPECT_NEAR(informationGain(1, &n0, &n1), 3 * std::log2(0.75) + std::log2(0.25), 1e-5);
}

TEST(ReduceCounter, IndexCheckForEveryMember) {
  std::vector<float> in(27);
  for (int k = 0; k < 27; ++k) in[k] = static_cast<float>(k);
  const std::vector<std::vector<float>> expected = {
      {3, 12, 21, 30, 39, 48, 57, 66, 75},
      {9, 12, 15, 36, 39, 42, 63, 66, 69},
      {27, 30, 33, 36, 39, 42, 45, 48, 51}};
  for (int member = 1; member <= 3; ++member) {
    std::vector<float> out(9, 1000.0f);  // overwritten, never added to
    reduceCounter(2, in.data(), 3, out.data(), member);
    EXPECT_EQ(out, expected[member - 1]) << "member " << member;
  }
}

// Members of 2, 3 and 4 classes (24 cells, cell k holding k): marginalising
// member m sums the cells that differ only in its digit, in both parts.
TEST(ReduceShape, MembersOfTheirOwnClassCounts) {
  const int classes[3] = {2, 3, 4};
  int strides[3];
  TupleShape shape{3, 1, classes, strides};
  setStrides(shape);
  ASSERT_EQ(shape.cells, 24);
  EXPECT_EQ(std::vector<int>(strides, strides + 3), (std::vector<int>{1, 2, 6}));
  std::vector<double> in(48);
  for (int k = 0; k < 48; ++k) in[k] = k;
  const std::vector<std::vector<double>> expected = {
      {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45},
      {6, 9, 24, 27, 42, 45, 60, 63},
      {36, 40, 44, 48, 52, 56}};
  for (int m = 0; m < 3; ++m) {
    const int reduced = shape.reducedCells(m);
    std::vector<double> out(2 * reduced, 1000.0);  // overwritten, never added to
    reduceShape(shape, 2, in.data(), out.data(), m);
    const std::vector<double> first(out.begin(), out.begin() + reduced);
    EXPECT_EQ(first, expected[m]) << "member " << m;
    // The second part holds the cells 24 higher, each sum 24 x classes[m] more.
    for (int i = 0; i < reduced; ++i) {
      EXPECT_EQ(out[reduced + i], first[i] + 24.0 * classes[m]) << "member " << m;
    }
  }
}

// With equal class counts it sums as reduceCounter does, to the bit.
TEST(ReduceShape, EqualClassCountsAsReduceCounter) {
  const int classes[3] = {3, 3, 3};
  int strides[3];
  TupleShape shape{3, 1, classes, strides};
  setStrides(shape);
  std::vector<float> in(54);
  for (int k = 0; k < 54; ++k) in[k] = 0.1f * static_cast<float>(k * k % 17);
  for (int member = 1; member <= 3; ++member) {
    std::vector<float> byShape(18), byCounter(18);
    reduceShape(shape, 2, in.data(), byShape.data(), member - 1);
    reduceCounter(2, in.data(), 3, byCounter.data(), member);
    reduceCounter(2, in.data() + 27, 3, byCounter.data() + 9, member);
    EXPECT_EQ(byShape, byCounter) << "member " << member;
  }
}

}  // namespace
