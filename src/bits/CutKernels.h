#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvora {

// The inner work of the bit-sliced search for one tuple over all its
// discretizations: popcounts of ANDed masks, the cells of the last classes by
// subtraction, and the counter's x log2 x sum from tables. One instance per
// popcount path (compiled in that path's target region) and class count.

// x log2 x of count + pseudo-count for decision 0, decision 1 and both,
// indexed by the integer count; and, where not null, a cell's whole term
// (zero[n - n1] + one[n1]) - both[n] at cellAt(n, n1) for every n up to the
// objects, so that a cell takes one table read in place of three (the same
// double operations, so the same bits).
struct TermTables {
  const double* zero;
  const double* one;
  const double* both;
  const double* cell = nullptr;
};

// Where the term of a cell of n objects, n1 of them counted, lies in
// TermTables::cell: the rows of n = 0, 1, ... one after another, n + 1 long.
constexpr std::int64_t cellAt(std::int64_t n, std::int64_t n1) { return n * (n + 1) / 2 + n1; }

// The size of TermTables::cell for counts up to `objects`, and its entries
// from the three tables.
constexpr std::int64_t cellTableSize(std::int64_t objects) { return cellAt(objects + 1, 0); }
inline void fillCellTable(const TermTables& t, int objects, double* cell) {
  for (int n = 0; n <= objects; ++n) {
    for (int n1 = 0; n1 <= n; ++n1) cell[cellAt(n, n1)] = t.zero[n - n1] + t.one[n1] - t.both[n];
  }
}

// A pair's ca x cb cells (i * cb + j) from its (ca - 1) x (cb - 1) inner
// ones and the members' class counts: each last class is what the others leave.
[[gnu::always_inline]] inline void completeMixedPair(const std::int32_t* inner, int ca, int cb,
                                                     const std::int32_t* first,
                                                     const std::int32_t* second,
                                                     std::int32_t* cells) {
  const int ma = ca - 1, mb = cb - 1;
  for (int j = 0; j < mb; ++j) {
    std::int32_t sum = 0;
    for (int i = 0; i < ma; ++i) sum += cells[i * cb + j] = inner[i * mb + j];
    cells[ma * cb + j] = second[j] - sum;
  }
  for (int i = 0; i < ca; ++i) {
    std::int32_t sum = 0;
    for (int j = 0; j < mb; ++j) sum += cells[i * cb + j];
    cells[i * cb + mb] = first[i] - sum;
  }
}

// A triple's ca x cb x cc cells ((i * cb + j) * cc + l) from its inner ones
// and the full tables of its pairs (0, 1), (0, 2), (1, 2).
[[gnu::always_inline]] inline void completeMixedTriple(const std::int32_t* inner, int ca, int cb,
                                                       int cc, const std::int32_t* ab,
                                                       const std::int32_t* ac,
                                                       const std::int32_t* bc,
                                                       std::int32_t* cells) {
  const int ma = ca - 1, mb = cb - 1, mc = cc - 1;
  for (int l = 0; l < mc; ++l) {
    for (int j = 0; j < mb; ++j) {
      std::int32_t sum = 0;
      for (int i = 0; i < ma; ++i) {
        sum += cells[(i * cb + j) * cc + l] = inner[(i * mb + j) * mc + l];
      }
      cells[(ma * cb + j) * cc + l] = bc[j * cc + l] - sum;
    }
    for (int i = 0; i < ca; ++i) {
      std::int32_t sum = 0;
      for (int j = 0; j < mb; ++j) sum += cells[(i * cb + j) * cc + l];
      cells[(i * cb + mb) * cc + l] = ac[i * cc + l] - sum;
    }
  }
  for (int ij = 0; ij < ca * cb; ++ij) {
    std::int32_t sum = 0;
    for (int l = 0; l < mc; ++l) sum += cells[ij * cc + l];
    cells[ij * cc + mc] = ab[ij] - sum;
  }
}

// The same at one class count C that the compiler knows.
template <int C>
inline void completePair(const std::int32_t* inner, const std::int32_t* first,
                         const std::int32_t* second, std::int32_t* cells) {
  completeMixedPair(inner, C, C, first, second, cells);
}
template <int C>
inline void completeTriple(const std::int32_t* inner, const std::int32_t* ab,
                           const std::int32_t* ac, const std::int32_t* bc, std::int32_t* cells) {
  completeMixedTriple(inner, C, C, C, ab, ac, bc, cells);
}

// The masks hold the objects ordered by decision class, each class from a
// word on: the words of the decision class counted as "ones", from .. to - 1.
struct WordRange {
  int from, to;
};

// A pair (a, b) in every discretization d: a's masks at a + d * aStride, b's
// at b + d * bStride, the decision class of their ones in words `ones`;
// their class counts at aAll + d * classes and so on. With `aCuts` and `bCuts`,
// result r (of D) is that of a's classes in discretization aCuts[r] with b's
// in bCuts[r]: each member's masks are read from the first discretization
// that has its classes, where they stay in cache.
struct PairJob {
  const std::uint64_t* a;
  std::size_t aStride;
  const std::uint64_t* b;
  std::size_t bStride;
  const std::int32_t *aAll, *aOnes, *bAll, *bOnes;
  int D, words;
  WordRange ones;
  TermTables terms;
  const int* aCuts = nullptr;
  const int* bCuts = nullptr;
};

// A triple (a, b, c) in every discretization d: the pair's ANDed masks
// (classes - 1)^2 at ab + d * abStride, c's masks
// at c + d * cStride, the full tables of the pairs (a, b), (a, c), (b, c) at
// abAll + d * abCellsStride and so on. With the cut lists, result r (of D)
// is that of one combination of the members' classes, each read from a
// discretization that has them: the pair (a, b)'s masks and tables from
// abCuts[r], (a, c)'s tables from acCuts[r], (b, c)'s from bcCuts[r] and c's
// masks from cCuts[r].
struct TripleJob {
  const std::uint64_t* ab;
  std::size_t abStride;
  const std::uint64_t* c;
  std::size_t cStride;
  const std::int32_t *abAll, *abOnes, *acAll, *acOnes, *bcAll, *bcOnes;
  std::size_t abCellsStride, acCellsStride, bcCellsStride;
  int D, words;
  WordRange ones;
  TermTables terms;
  const int* abCuts = nullptr;
  const int* acCuts = nullptr;
  const int* bcCuts = nullptr;
  const int* cCuts = nullptr;
};

// The most triples of one first and one third member that a block kernel
// counts together.
constexpr int kTripleBlockMost = 4;

// Writes the counter's term of every discretization into terms[d], and its
// full tables (a pair's c x c at i * c + j, a triple's c^3 at (i * c + j) *
// c + l, that many entries per result) where cellsAll is not null.
using PairTermsFn = void (*)(const PairJob& job, double* terms, std::int32_t* cellsAll,
                             std::int32_t* cellsOnes);
using TripleTermsFn = void (*)(const TripleJob& job, double* terms, std::int32_t* cellsAll,
                               std::int32_t* cellsOnes);

// The terms of `count` triples (a, b_p, c) of one a and one c, jobs[p]'s
// into terms[p]: each job with every discretization its own (no cut
// lists) and the same masks of c, tables of (a, c), strides and term
// tables; c's masks are loaded once per vector of words for all the pairs.
using TripleBlockFn = void (*)(const TripleJob* jobs, int count, double* const* terms);

// For every mask p of x (xCount masks one after another) and q of z:
// all[p * zCount + q] = popcount(x_p AND z_q) and ones[...] that of the
// words of `range` alone.
using RangeCountsFn = void (*)(const std::uint64_t* x, int xCount, const std::uint64_t* z,
                               int zCount, int words, WordRange range, std::int32_t* all,
                               std::int32_t* ones);

// Largest class count with an instance.
constexpr int kCutKernelMaxClasses = 8;

// The instances of one popcount path, by class count (entries 0 and 1 unused),
// and how many discretizations they finish at once in vector lanes.
struct CutKernels {
  int lanes;
  PairTermsFn pair[kCutKernelMaxClasses + 1];
  TripleTermsFn triple[kCutKernelMaxClasses + 1];
  TripleBlockFn tripleBlock[kCutKernelMaxClasses + 1];
  // How many triples tripleBlock counts together, by class count: 1 where
  // it counts them one by one.
  int tripleBlockMost[kCutKernelMaxClasses + 1];
  RangeCountsFn rangeCounts;
};

extern const CutKernels portableCutKernels;
extern const CutKernels popcntCutKernels;
extern const CutKernels avx2CutKernels;
extern const CutKernels avx512CutKernels;
// The AVX2 and AVX-512 popcounts with the cells finished one discretization
// at a time: the reference for the lane kernels, in tests and benchmarks.
extern const CutKernels avx2OneLaneCutKernels;
extern const CutKernels avx512OneLaneCutKernels;

}  // namespace zelvora
