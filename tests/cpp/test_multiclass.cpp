// Decisions of more than two classes: every engine against a reference that
// counts the class combinations of each tuple directly.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "HostStandIn.h"
#include "bits/BitsSearch.h"
#include "core/TupleSearch.h"
#include "output/VORNOutput.h"
#include "scalar/ScalarVORN.h"
#include "search_fixtures.h"
#include "driver/Analysis.h"
#include "vector/VectorVorn.h"

using namespace zelvora;

namespace {

// Random classes 0..thresholds and decisions 0..classes - 1, the decision
// (x0 + x1) mod classes in about 60% of the objects: a pair that decides
// together.
std::unique_ptr<DiscretizedFile> manyClassFile(int objects, int variables, int D, int thresholds,
                                               int classes, unsigned int seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> cls(0, thresholds), y(0, classes - 1);
  std::bernoulli_distribution planted(0.6);
  std::vector<std::vector<std::vector<int>>> values(
      variables, std::vector<std::vector<int>>(D, std::vector<int>(objects)));
  std::vector<int> decisions(objects);
  for (int o = 0; o < objects; ++o) {
    for (int v = 0; v < variables; ++v) {
      for (int d = 0; d < D; ++d) values[v][d][o] = cls(rng);
    }
    decisions[o] = planted(rng) ? (values[0][0][o] + values[1][0][o]) % classes : y(rng);
  }
  return fileOf(values, decisions);
}

// Sum over the cells of `members` in discretization d and the decision
// classes of n log2(n / cell total), with `pseudo` shared out over the
// classes as their objects are and evenly over `cellCount` cells.
double manyClassEntropySum(const DiscretizedFile& f, int d, const std::vector<int>& members,
                           double pseudo, int cellCount, int classes) {
  std::map<long long, std::vector<double>> cells;
  std::vector<double> perClass(classes, 0.0);
  for (int o = 0; o < f.info.objects; ++o) {
    long long key = 0;
    for (int v : members) key = key * 1000 + f.getVD(v, d)[o];
    std::vector<double>& cell = cells[key];
    cell.resize(classes, 0.0);
    cell[f.decision[o]] += 1;
    perClass[f.decision[o]] += 1;
  }
  std::vector<double> share(classes);
  for (int y = 0; y < classes; ++y) share[y] = pseudo * perClass[y] / f.info.objects / cellCount;
  auto cellSum = [&](const std::vector<double>& counts) {
    double total = 0, sum = 0;
    for (int y = 0; y < classes; ++y) total += counts[y] + share[y];
    for (int y = 0; y < classes; ++y) {
      const double n = counts[y] + share[y];
      if (n > 0) sum += n * std::log2(n / total);
    }
    return sum;
  };
  double sum = 0;
  for (const auto& kv : cells) sum += cellSum(kv.second);
  const double empty = cellCount - static_cast<double>(cells.size());
  if (empty > 0 && pseudo > 0) sum += empty * cellSum(std::vector<double>(classes, 0.0));
  return sum;
}

// Each variable's largest gain over its tuples and discretizations.
std::vector<double> referenceMaxima(const DiscretizedFile& f, int tupleSize, int thresholds,
                                    double pseudo, int classes) {
  const int V = f.info.variables;
  const int c = thresholds + 1;
  const int cells = static_cast<int>(std::pow(c, tupleSize));
  std::vector<double> best(V, -INFINITY);
  VarsTuple tuple(tupleSize, V);
  seekTuple(tuple, 0);
  for (TupleNumber n = 0; n < tupleCountOf(V, tupleSize); ++n, tuple.next()) {
    std::vector<int> members(tuple.begin(), tuple.end());
    for (int d = 0; d < f.info.discretizationCount; ++d) {
      const double full = manyClassEntropySum(f, d, members, pseudo, cells, classes);
      for (int m = 0; m < tupleSize; ++m) {
        std::vector<int> others = members;
        others.erase(others.begin() + m);
        const double gain = full - manyClassEntropySum(f, d, others, pseudo, cells / c, classes);
        best[members[m]] = std::max(best[members[m]], gain);
      }
    }
  }
  return best;
}

AlgInfo exactInfo(int tupleSize, int thresholds, int D, double pseudo, int classes) {
  AlgInfo info;
  info.tupleSize = tupleSize;
  info.thresholdCount = thresholds;
  info.discretizationCount = D;
  info.pseudoCount = pseudo;
  info.decisionClasses = classes;
  info.arithmetic = Arithmetic::Double;
  return info;
}

std::vector<double> bitsMaxima(const AlgInfo& info, const DiscretizedFile& f, PopcountPath path) {
  BitMasks masks;
  masksOfFile(f, info.thresholdCount, masks, info.decisionClasses);
  VORNOutput out(MaxIGs, f.info.variables);
  bitsSearch(info, masks, path, out);
  return out.maxIGs;
}

struct Case {
  int tupleSize, thresholds, classes;
  double pseudo;
};

// Scalar, the lane engines and every popcount path of the bit-sliced engine
// give the reference's gains. 8 discretizations fill one 8-lane block; the
// bit-sliced triples run with the table of all pairs and, over a part of the
// walk, without it.
TEST(ManyClasses, EveryEngineGivesTheReferenceGains) {
  const Case cases[] = {{1, 1, 3, 0}, {1, 3, 7, 1}, {2, 1, 3, 0}, {2, 2, 4, 1},
                        {2, 7, 5, 0.5}, {3, 1, 3, 1}, {3, 2, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tuple size " << c.tupleSize << ", thresholds "
                                      << c.thresholds << ", classes " << c.classes);
    auto file = manyClassFile(203, 7, 8, c.thresholds, c.classes, 11 + c.classes);
    const std::vector<double> expected =
        referenceMaxima(*file, c.tupleSize, c.thresholds, c.pseudo, c.classes);
    const AlgInfo info = exactInfo(c.tupleSize, c.thresholds, 8, c.pseudo, c.classes);
    auto expectNear = [&](const std::vector<double>& got, const char* engine) {
      ASSERT_EQ(got.size(), expected.size()) << engine;
      for (std::size_t v = 0; v < got.size(); ++v) {
        EXPECT_NEAR(got[v], expected[v], 1e-9 * (1 + std::fabs(expected[v])))
            << engine << ", variable " << v;
      }
    };
    VORNOutput scalar(MaxIGs, 7);
    ScalarVORN(info, file.get(), scalar);
    expectNear(scalar.maxIGs, "scalar");
    for (int implementation : {1, 2}) {
      if (!processorSupports(implementation)) continue;
      VORNOutput lanes(MaxIGs, 7);
      implementations[implementation](info, file.get(), lanes);
      expectNear(lanes.maxIGs, implementation == 1 ? "avx" : "avx2");
    }
    for (PopcountPath path : {PortablePopcount, POPCNTPopcount, AVX2Popcount, AVX512Popcount}) {
      if (!popcountPathSupported(path)) continue;
      expectNear(bitsMaxima(info, *file, path), popcountPathName(path));
    }
    if (c.tupleSize == 3) {
      // Without the pair table: the walk in two ranges, merged.
      AlgInfo first = info, second = info;
      first.tupleCount = 10;
      second.firstTuple = 10;
      std::vector<double> merged = bitsMaxima(first, *file, fastestPopcountPath());
      const std::vector<double> rest = bitsMaxima(second, *file, fastestPopcountPath());
      for (std::size_t v = 0; v < merged.size(); ++v) merged[v] = std::max(merged[v], rest[v]);
      expectNear(merged, "bits over two ranges");
    }
  }
}

// Masks built from the cuts count each decision class's objects as the
// masks of the class array do.
TEST(ManyClasses, MasksFromTheCutsCountEveryDecisionClass) {
  const int objects = 150, variables = 4, D = 3, thresholds = 2, classes = 5;
  std::mt19937 rng(8);
  std::normal_distribution<double> normal;
  std::vector<double> values(objects * variables);
  for (double& v : values) v = normal(rng);
  std::vector<int> decision(objects);
  for (int& y : decision) y = rng() % classes;
  DataFile data(DataFileInfo(objects, variables), values.data(), decision.data());
  const DiscretizationInfo cuts(5, D, thresholds, 0.5f);
  DiscretizedFile file(DiscretizedFileInfo(D, objects, variables));
  file.allocate();
  discretizeFile(&data, &file, cuts);
  BitMasks built, packed;
  buildBitMasks(data, cuts, built, classes);
  masksOfFile(file, thresholds, packed, classes);
  EXPECT_EQ(built.all, packed.all);
  EXPECT_EQ(built.ones, packed.ones);
  EXPECT_EQ(built.decisionCounts, decisionCounts(decision.data(), objects, classes));
  // Class 2's objects of class 1 of variable 3 in discretization 1, counted here.
  int n = 0;
  for (int o = 0; o < objects; ++o) n += decision[o] == 2 && file.getVD(3, 1)[o] == 1;
  EXPECT_EQ(built.onesOf(3, 1, 1)[1], n);
}

}  // namespace
