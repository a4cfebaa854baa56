#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits/BitMasks.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "data/FreshEngine.h"

using namespace zelvora;

namespace {

// Kinds of columns that take the cuts' different roads: distinct values,
// long runs of ties, NaN among them, a constant, sorted input, and a column
// whose evenly spaced sample is all outliers, so that narrowing the
// selection to the sample's bracket fails and the full selection runs; for
// a single rank, whose values are counted into evenly spaced buckets: one
// far outlier (nearly all values in one bucket), infinities (no spacing) and
// a spread of subnormal width (too narrow to space); for several ranks, whose
// values are counted into buckets of a few slots each: a dense cluster that
// overflows them, and pairs of ties, whose runs often start a bucket; whole
// numbers, whose order statistics are counted: genotypes 0/1/2, and signed
// ones with negative zeros and a fraction among them (which the count must
// refuse).
enum class Column {
  Distinct,
  Ties,
  WithNaN,
  Constant,
  Ascending,
  FoolsTheSample,
  FarOutlier,
  Infinite,
  Subnormal,
  Cluster,
  Pairs,
  Genotype,
  SignedWhole
};

std::vector<double> columnOf(Column kind, int objects, std::mt19937& random) {
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> x(objects);
  for (int o = 0; o < objects; ++o) {
    const double u = uniform(random);
    switch (kind) {
      case Column::Distinct:
        x[o] = u;
        break;
      case Column::Ties:
        x[o] = std::floor(u * 4);
        break;
      case Column::WithNaN:
        x[o] = u < 0.2 ? std::nan("") : std::floor(u * 50);
        break;
      case Column::Constant:
        x[o] = 2.5;
        break;
      case Column::Ascending:
        x[o] = o;
        break;
      case Column::FoolsTheSample:
        x[o] = u;
        break;
      case Column::FarOutlier:
        x[o] = o == objects / 3 ? 1e300 : u;
        break;
      case Column::Infinite:
        x[o] = u < 0.1 ? -std::numeric_limits<double>::infinity() : u > 0.9 ? HUGE_VAL : u;
        break;
      case Column::Subnormal:
        x[o] = std::floor(u * 8) * std::numeric_limits<double>::denorm_min();
        break;
      case Column::Cluster:
        x[o] = std::exp(12 * u);
        break;
      case Column::Pairs:
        x[o] = std::floor(u * objects / 2);
        break;
      case Column::Genotype:
        x[o] = u < 0.6 ? 0 : u < 0.95 ? 1 : 2;
        break;
      case Column::SignedWhole:
        x[o] = o == objects / 2 ? 0.5 : u < 0.3 ? -0.0 : std::floor(u * 7) - 3;
        break;
    }
  }
  if (kind == Column::FoolsTheSample) {
    for (int i = 0; i < 64; ++i) x[(2 * static_cast<std::size_t>(i) + 1) * objects / 128] = 1e9 + i;
  }
  return x;
}

struct CutCase {
  int objects;
  int discretizations;
  int thresholds;
  float spread;
};

// The classes of every discretization taken one by one from the fully sorted
// values must equal those of the whole variable at once, which finds its
// thresholds by selection where that is cheaper (few discretizations x
// thresholds) and by a sort otherwise; the bit masks packed straight from
// the thresholds must equal those packed from the classes, and so must the
// class counts found without masks.
TEST(Cuts, SelectionAndSortGiveTheSameClasses) {
  const CutCase cases[] = {{1, 1, 1, 0.5f},     {5, 3, 2, 0.5f},     {127, 1, 1, 0.5f},
                           {128, 1, 1, 0.5f},   {1000, 1, 1, 0.5f},  {1000, 1, 3, 1.0f},
                           {1000, 2, 1, 0.0f},  {1000, 32, 1, 0.5f}, {1000, 8, 3, 0.5f},
                           {1000, 64, 3, 0.5f}, {2049, 4, 2, 0.9f},  {300, 200, 1, 0.5f}};
  const Column kinds[] = {Column::Distinct, Column::Ties,      Column::WithNaN,
                          Column::Constant, Column::Ascending, Column::FoolsTheSample,
                          Column::FarOutlier, Column::Infinite, Column::Subnormal,
                          Column::Cluster,  Column::Pairs,     Column::Genotype,
                          Column::SignedWhole};
  const CutRule rules[] = {CutRule::StrictAbove, CutRule::TiesToNearerEnd};
  std::mt19937 random(11);
  for (const CutCase& c : cases) {
    for (Column kind : kinds) {
      for (CutRule rule : rules) {
        const std::string context = "objects " + std::to_string(c.objects) + ", D " +
                                    std::to_string(c.discretizations) + ", thresholds " +
                                    std::to_string(c.thresholds) + ", column kind " +
                                    std::to_string(static_cast<int>(kind)) + ", rule " +
                                    std::to_string(static_cast<int>(rule));
        const int variables = 3;
        std::vector<double> values;
        for (int v = 0; v < variables; ++v) {
          const std::vector<double> column = columnOf(kind, c.objects, random);
          values.insert(values.end(), column.begin(), column.end());
        }
        std::vector<int> decision(c.objects);
        for (int o = 0; o < c.objects; ++o) decision[o] = (o * 7 + 3) % 5 < 2;
        DataFile data(DataFileInfo(c.objects, variables), values.data(), decision.data(),
                      ValueSource::ReadInPlace);
        const DiscretizationInfo info(77, c.discretizations, c.thresholds, c.spread, rule);
        const std::vector<std::uint32_t> second = secondOutputs(info);

        DiscretizedFile file(DiscretizedFileInfo(c.discretizations, c.objects, variables));
        file.allocate();
        std::copy(decision.begin(), decision.end(), file.decision);
        VariableCuts cuts;
        for (int v = 0; v < variables; ++v) {
          discretizeVarInto(data, v, info, second.data(), file.getVD(v, 0), cuts);
          const std::vector<double> sorted = sortedValues(data.getV(v), c.objects);
          for (int d = 0; d < c.discretizations; ++d) {
            std::vector<int> one(c.objects, -1);
            discretize(77, d, v, c.thresholds, c.objects, data.getV(v), sorted, one.data(),
                       c.spread, rule);
            ASSERT_EQ(std::vector<int>(file.getVD(v, d), file.getVD(v, d) + c.objects), one)
                << context << ", variable " << v << ", discretization " << d;
          }
        }

        BitMasks fromCuts, fromClasses;
        buildBitMasks(data, info, fromCuts);
        masksOfFile(file, c.thresholds, fromClasses);
        const std::size_t words = static_cast<std::size_t>(variables) * c.discretizations *
                                  fromCuts.maskStride(0);
        ASSERT_EQ(
            std::vector<std::uint64_t>(fromCuts.masks.get(), fromCuts.masks.get() + words),
            std::vector<std::uint64_t>(fromClasses.masks.get(), fromClasses.masks.get() + words))
            << context;
        ASSERT_EQ(fromCuts.all, fromClasses.all) << context;
        ASSERT_EQ(fromCuts.ones, fromClasses.ones) << context;
        // Counted without masks, each value by its rank among the thresholds.
        BitMasks counted;
        buildCutCounts(data, info, counted);
        ASSERT_EQ(counted.all, fromClasses.all) << context;
        ASSERT_EQ(counted.ones, fromClasses.ones) << context;
        ASSERT_EQ(counted.missingValues,
                  std::any_of(values.begin(), values.end(), [](double x) { return x != x; }))
            << context;
      }
    }
  }
}

// Engines seeded side by side give what each gives alone, on every path
// this processor runs: groups of whole and partial vectors, one or several
// vectors side by side, and as many outputs as fit.
TEST(Cuts, SeedsSideBySideMatchOneAtATime) {
  for (SeedingPath path : {SeedingPath::Portable, SeedingPath::AVX2, SeedingPath::AVX512}) {
    if (!seedingPathRuns(path)) continue;
    for (int count : {1, 3, 4, 8, 13, 32, 67, 130, 256, 300}) {
      for (int n : {1, 4, 16, 40, kFreshOutputs}) {
        std::vector<std::uint32_t> seeds(count);
        for (int i = 0; i < count; ++i) seeds[i] = 2654435761u * static_cast<std::uint32_t>(i + 1);
        std::vector<std::uint32_t> together(static_cast<std::size_t>(count) * n), alone(n);
        freshOutputsOfSeedsOn(path, seeds.data(), count, n, together.data());
        for (int i = 0; i < count; ++i) {
          freshOutputs(seeds[i], n, alone.data());
          ASSERT_EQ(std::vector<std::uint32_t>(together.begin() + i * n,
                                               together.begin() + (i + 1) * n),
                    alone)
              << "path " << static_cast<int>(path) << ", " << count << " seeds, " << n
              << " outputs, seed " << i;
        }
      }
    }
  }
}

}  // namespace
