#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "bits/CutKernels.h"
#include "bits/Popcount.h"
#include "popcount_paths.h"

using namespace zelvora;

namespace {

// Random classes of three members over D discretizations, with their masks
// and counts laid out as the search hands them to the tuple kernels: the
// objects of decision 0, then from a whole vector of words on those of
// decision 1.
struct Members {
  int objects, words = 0, C, M, D, onesFrom = 0;
  std::vector<int> decision, slot;
  std::vector<int> cls[3];                            // member, d * objects + o
  std::vector<std::uint64_t> masks[3];                // member: d, class < M, word
  std::vector<std::uint64_t> ab;                      // A_i AND B_j
  std::vector<std::int32_t> all[3], ones[3];          // member: d * C + class
  std::vector<std::int32_t> pairAll[3], pairOnes[3];  // (a,b), (a,c), (b,c): d * C^2
  std::vector<std::int32_t> tripleAll, tripleOnes;    // d * C^3
  std::vector<double> zero, one, both, cell;  // cell: TermTables::cell, filled by withCells()

  Members(int objects, int C, int D, unsigned seed)
      : objects(objects), C(C), M(C - 1), D(D), decision(objects), slot(objects) {
    std::mt19937 rng(seed);
    int ones1 = 0;
    for (int& y : decision) ones1 += y = rng() % 2;
    onesFrom = (objects - ones1 + 511) / 512 * 8;
    words = std::max(8, onesFrom + (ones1 + 511) / 512 * 8);
    for (int o = 0, next[2] = {0, 64 * onesFrom}; o < objects; ++o) slot[o] = next[decision[o]]++;
    for (int m = 0; m < 3; ++m) {
      cls[m].resize(static_cast<std::size_t>(D) * objects);
      // Skewed classes, so that some cells are empty and some pure.
      for (int& x : cls[m]) x = std::min<int>(rng() % (C + 2), C - 1);
      masks[m].assign(static_cast<std::size_t>(D) * M * words, 0);
      all[m].assign(D * C, 0);
      ones[m].assign(D * C, 0);
      for (int d = 0; d < D; ++d) {
        for (int o = 0; o < objects; ++o) {
          const int x = cls[m][d * objects + o];
          ++all[m][d * C + x];
          ones[m][d * C + x] += decision[o];
          if (x < M) masks[m][(d * M + x) * words + slot[o] / 64] |= 1ull << (slot[o] % 64);
        }
      }
    }
    ab.assign(static_cast<std::size_t>(D) * M * M * words, 0);
    for (int d = 0; d < D; ++d) {
      for (int i = 0; i < M; ++i) {
        for (int j = 0; j < M; ++j) {
          for (int w = 0; w < words; ++w) {
            ab[((d * M + i) * M + j) * words + w] =
                masks[0][(d * M + i) * words + w] & masks[1][(d * M + j) * words + w];
          }
        }
      }
    }
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int p = 0; p < 3; ++p) {
      pairAll[p].assign(D * C * C, 0);
      pairOnes[p].assign(D * C * C, 0);
      for (int d = 0; d < D; ++d) {
        for (int o = 0; o < objects; ++o) {
          const int cell =
              cls[pairs[p][0]][d * objects + o] * C + cls[pairs[p][1]][d * objects + o];
          ++pairAll[p][d * C * C + cell];
          pairOnes[p][d * C * C + cell] += decision[o];
        }
      }
    }
    tripleAll.assign(D * C * C * C, 0);
    tripleOnes.assign(tripleAll.size(), 0);
    for (int d = 0; d < D; ++d) {
      for (int o = 0; o < objects; ++o) {
        const int cell = (cls[0][d * objects + o] * C + cls[1][d * objects + o]) * C +
                         cls[2][d * objects + o];
        ++tripleAll[d * C * C * C + cell];
        tripleOnes[d * C * C * C + cell] += decision[o];
      }
    }
    for (int n = 0; n <= objects; ++n) {
      zero.push_back(xlog2x(n + 0.3));
      one.push_back(xlog2x(n + 0.2));
      both.push_back(xlog2x(n + 0.5));
    }
  }
  static double xlog2x(double x) { return x * std::log2(x); }
  WordRange onesWords() const { return {onesFrom, words}; }
  TermTables terms() const {
    return {zero.data(), one.data(), both.data(), cell.empty() ? nullptr : cell.data()};
  }
  // The same members whose kernels read each cell's term from one table.
  Members withCells() const {
    Members x = *this;
    x.cell.resize(cellTableSize(objects));
    fillCellTable(terms(), objects, x.cell.data());
    return x;
  }
};

// Results of the kernels: terms and full tables per result.
struct Finished {
  std::vector<double> terms;
  std::vector<std::int32_t> all, ones;
};

// Result r in discretization `at[r]` of each member (or r itself without lists).
Finished pairOf(const CutKernels& k, const Members& x, const int* aCuts, const int* bCuts) {
  const std::size_t cut = static_cast<std::size_t>(x.M) * x.words;
  const PairJob job{x.masks[0].data(),
                    cut,
                    x.masks[1].data(),
                    cut,
                    x.all[0].data(),
                    x.ones[0].data(),
                    x.all[1].data(),
                    x.ones[1].data(),
                    x.D,
                    x.words,
                    x.onesWords(),
                    x.terms(),
                    aCuts,
                    bCuts};
  Finished f{std::vector<double>(x.D), std::vector<std::int32_t>(x.D * x.C * x.C),
             std::vector<std::int32_t>(x.D * x.C * x.C)};
  k.pair[x.C](job, f.terms.data(), f.all.data(), f.ones.data());
  return f;
}

Finished tripleOf(const CutKernels& k, const Members& x, const int* const* cuts) {
  const std::size_t cut = static_cast<std::size_t>(x.M) * x.words;
  const std::size_t cells = x.C * x.C;
  const TripleJob job{x.ab.data(),
                      cut * x.M,
                      x.masks[2].data(),
                      cut,
                      x.pairAll[0].data(),
                      x.pairOnes[0].data(),
                      x.pairAll[1].data(),
                      x.pairOnes[1].data(),
                      x.pairAll[2].data(),
                      x.pairOnes[2].data(),
                      cells,
                      cells,
                      cells,
                      x.D,
                      x.words,
                      x.onesWords(),
                      x.terms(),
                      cuts[0],
                      cuts[1],
                      cuts[2],
                      cuts[3]};
  const int tableCells = x.C * x.C * x.C;
  Finished f{std::vector<double>(x.D), std::vector<std::int32_t>(x.D * tableCells),
             std::vector<std::int32_t>(x.D * tableCells)};
  k.triple[x.C](job, f.terms.data(), f.all.data(), f.ones.data());
  return f;
}

void expectSame(const Finished& lanes, const Finished& one) {
  for (std::size_t r = 0; r < one.terms.size(); ++r) {
    ASSERT_TRUE(std::isfinite(one.terms[r])) << "result " << r;
    EXPECT_EQ(lanes.terms[r], one.terms[r]) << "result " << r;  // to the bit
  }
  EXPECT_EQ(lanes.all, one.all);
  EXPECT_EQ(lanes.ones, one.ones);
}

// The kernels that finish several discretizations in vector lanes give the
// one-lane kernels' terms to the bit and their full tables, lane by lane,
// for every class count, discretization counts around the lane width (a
// part-filled last block), object counts around word blocks, and with and
// without lists of the discretizations to read.
TEST(CutKernels, LanesFinishLikeOneLane) {
  int tested = 0;
  for (PopcountPath path : popcountPathsHere({AVX2Popcount, AVX512Popcount})) {
    SCOPED_TRACE(popcountPathName(path));
    const CutKernels& lanes = cutKernels(path);
    const CutKernels& one = cutKernels(path, true);
    EXPECT_GT(lanes.lanes, 1);
    EXPECT_EQ(one.lanes, 1);
    EXPECT_EQ(finishingLanes(path), lanes.lanes);
    for (int C = 2; C <= kCutKernelMaxClasses; ++C) {
      for (int D : {1, 3, 4, 8, 13, 17}) {
        for (int objects : {1, 511, 513}) {
          std::ostringstream label;
          label << "classes " << C << ", D " << D << ", objects " << objects;
          SCOPED_TRACE(label.str());
          const Members x(objects, C, D, 100 * C + D + objects);
          // Lists that read the members from other discretizations: a pair's
          // each from its own, a triple's all from one (the pair tables of
          // the fixture are those of one discretization).
          std::vector<int> lists[2];
          std::mt19937 rng(C + D);
          for (auto& list : lists) {
            for (int r = 0; r < D; ++r) list.push_back(rng() % D);
          }
          const int* cuts[4] = {lists[0].data(), lists[1].data()};
          const int* same[4] = {cuts[0], cuts[0], cuts[0], cuts[0]};
          const int* none[4] = {nullptr, nullptr, nullptr, nullptr};
          const Finished reference = pairOf(one, x, nullptr, nullptr);
          EXPECT_EQ(reference.all, x.pairAll[0]);
          EXPECT_EQ(reference.ones, x.pairOnes[0]);
          expectSame(pairOf(lanes, x, nullptr, nullptr), reference);
          expectSame(pairOf(lanes, x, cuts[0], cuts[1]), pairOf(one, x, cuts[0], cuts[1]));
          expectSame(tripleOf(lanes, x, none), tripleOf(one, x, none));
          expectSame(tripleOf(lanes, x, same), tripleOf(one, x, same));
          ++tested;
        }
      }
    }
  }
  if (!tested) GTEST_SKIP() << "no vector popcount path on this processor";
}

// Every popcount path that runs here counts the true cells of pairs and
// triples from the masks ordered by decision (the class-1 words counted as
// ones), with decisions of every class split, for object counts around word
// blocks, an empty class among them.
TEST(CutKernels, EveryPathCountsTheCellsOfOrderedMasks) {
  for (PopcountPath path : popcountPathsHere({PortablePopcount, POPCNTPopcount, AVX2Popcount, AVX512Popcount})) {
    SCOPED_TRACE(popcountPathName(path));
    for (bool oneLane : {false, true}) {
      const CutKernels& k = cutKernels(path, oneLane);
      for (int C : {2, 3, 5}) {
        for (int objects : {1, 2, 511, 512, 513, 1500}) {
          const Members x(objects, C, 9, 7 * C + objects);
          const int* none[4] = {nullptr, nullptr, nullptr, nullptr};
          const Finished pair = pairOf(k, x, nullptr, nullptr);
          EXPECT_EQ(pair.all, x.pairAll[0]) << "classes " << C << ", objects " << objects;
          EXPECT_EQ(pair.ones, x.pairOnes[0]) << "classes " << C << ", objects " << objects;
          const Finished triple = tripleOf(k, x, none);
          EXPECT_EQ(triple.all, x.tripleAll) << "classes " << C << ", objects " << objects;
          EXPECT_EQ(triple.ones, x.tripleOnes) << "classes " << C << ", objects " << objects;
          // The mask-by-mask counts of the same masks.
          std::vector<std::int32_t> all(x.M * x.M), ones(x.M * x.M);
          k.rangeCounts(x.masks[0].data(), x.M, x.masks[1].data(), x.M, x.words, x.onesWords(),
                        all.data(), ones.data());
          for (int i = 0; i < x.M; ++i) {
            for (int j = 0; j < x.M; ++j) {
              EXPECT_EQ(all[i * x.M + j], x.pairAll[0][i * C + j]);
              EXPECT_EQ(ones[i * x.M + j], x.pairOnes[0][i * C + j]);
            }
          }
        }
      }
    }
  }
}

// The counter term of a pair's cells, all[i] objects in cell i and ones[i]
// of decision 1, summed as the search sums a counter's cells: four partial
// sums, cell i into sum i mod 4.
double cellsTerm(const Members& x, const std::int32_t* all, const std::int32_t* ones, int cells) {
  double sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < cells; ++i) {
    sum[i % 4] += x.zero[all[i] - ones[i]] + x.one[ones[i]] - x.both[all[i]];
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Every path's pair kernels give each result the term of its true cells to
// the bit, and those cells, with and without lists that read each member
// from a discretization of its own: pairs of two classes, counted two
// discretizations at a time in blocks, at discretization counts that end a
// block early, odd or one past a block, with masks of one to four vectors per
// decision class (whose counts' loops are unrolled) and of more, and pairs of
// more classes beside them.
TEST(CutKernels, PairTermsAreThoseOfTheTrueCells) {
  for (PopcountPath path :
       popcountPathsHere({PortablePopcount, POPCNTPopcount, AVX2Popcount, AVX512Popcount})) {
    SCOPED_TRACE(popcountPathName(path));
    for (bool oneLane : {false, true}) {
      const CutKernels& k = cutKernels(path, oneLane);
      for (int C : {2, 3}) {
        for (int D : {1, 2, 7, 64, 65}) {
          for (int objects : {3, 600, 1100, 5000}) {
            SCOPED_TRACE("classes " + std::to_string(C) + ", D " + std::to_string(D) +
                         ", objects " + std::to_string(objects) +
                         (oneLane ? ", one lane" : ", lanes"));
            const Members x(objects, C, D, 13 * C + D + objects);
            std::vector<int> lists[2];
            std::mt19937 rng(C * D);
            for (auto& list : lists) {
              for (int r = 0; r < D; ++r) list.push_back(rng() % D);
            }
            for (bool listed : {false, true}) {
              const Finished f = listed ? pairOf(k, x, lists[0].data(), lists[1].data())
                                        : pairOf(k, x, nullptr, nullptr);
              for (int r = 0; r < D; ++r) {
                const int da = listed ? lists[0][r] : r, db = listed ? lists[1][r] : r;
                std::vector<std::int32_t> all(C * C, 0), ones(C * C, 0);
                for (int o = 0; o < objects; ++o) {
                  const int cell = x.cls[0][da * objects + o] * C + x.cls[1][db * objects + o];
                  ++all[cell];
                  ones[cell] += x.decision[o];
                }
                ASSERT_TRUE(std::equal(all.begin(), all.end(), f.all.begin() + r * C * C))
                    << "result " << r << (listed ? ", listed" : "");
                ASSERT_TRUE(std::equal(ones.begin(), ones.end(), f.ones.begin() + r * C * C))
                    << "result " << r << (listed ? ", listed" : "");
                EXPECT_EQ(f.terms[r], cellsTerm(x, all.data(), ones.data(), C * C))
                    << "result " << r << (listed ? ", listed" : "");
              }
            }
          }
        }
      }
    }
  }
}

// Terms read from the table of cell terms are those of the three tables to
// the bit, on every path, in lanes and one at a time, for every class count
// and a part-filled last block of lanes (whose dead lanes read cell 0).
TEST(CutKernels, TheCellTableGivesTheTermsOfTheThreeTables) {
  for (PopcountPath path : popcountPathsHere({PortablePopcount, POPCNTPopcount, AVX2Popcount, AVX512Popcount})) {
    SCOPED_TRACE(popcountPathName(path));
    for (bool oneLane : {false, true}) {
      const CutKernels& k = cutKernels(path, oneLane);
      for (int C = 2; C <= kCutKernelMaxClasses; ++C) {
        for (int objects : {1, 700}) {
          SCOPED_TRACE("classes " + std::to_string(C) + ", objects " + std::to_string(objects) +
                       (oneLane ? ", one lane" : ", lanes"));
          const Members x(objects, C, 11, 31 * C + objects);
          const Members cells = x.withCells();
          const int* none[4] = {nullptr, nullptr, nullptr, nullptr};
          expectSame(pairOf(k, cells, nullptr, nullptr), pairOf(k, x, nullptr, nullptr));
          expectSame(tripleOf(k, cells, none), tripleOf(k, x, none));
        }
      }
    }
  }
}

}  // namespace
