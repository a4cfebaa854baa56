// No include guard: each popcount path includes this once, in its own namespace.
// The bodies of the cut kernels (CutKernels.h), included once per popcount
// path inside that path's namespace and target region, after the standard
// headers. The including file defines `Pop::andCount(x, xy, z, words, n, n1)`:
// n = popcount(x AND z), n1 = popcount(xy AND z) over `words` words.

// The counter's x log2 x sum over its cells, in four partial sums that do
// not wait for each other.
template <int Cells>
inline double cellTerms(const TermTables& t, const std::int32_t* all, const std::int32_t* ones) {
  double sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < Cells; ++i) {
    sum[i % 4] += t.zero[all[i] - ones[i]] + t.one[ones[i]] - t.both[all[i]];
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// A pair's C x C cells (i * C + j) from the (C - 1)^2 inner ones and the
// members' class counts: each last class is what the others leave.
template <int C>
inline void completePair(const std::int32_t* inner, const std::int32_t* first,
                         const std::int32_t* second, std::int32_t* cells) {
  constexpr int M = C - 1;
  for (int j = 0; j < M; ++j) {
    std::int32_t sum = 0;
    for (int i = 0; i < M; ++i) sum += cells[i * C + j] = inner[i * M + j];
    cells[M * C + j] = second[j] - sum;
  }
  for (int i = 0; i < C; ++i) {
    std::int32_t sum = 0;
    for (int j = 0; j < M; ++j) sum += cells[i * C + j];
    cells[i * C + M] = first[i] - sum;
  }
}

// A triple's C^3 cells ((i * C + j) * C + l) from the (C - 1)^3 inner ones and
// the full tables of its pairs (0, 1), (0, 2), (1, 2).
template <int C>
inline void completeTriple(const std::int32_t* inner, const std::int32_t* ab,
                           const std::int32_t* ac, const std::int32_t* bc, std::int32_t* cells) {
  constexpr int M = C - 1;
  for (int l = 0; l < M; ++l) {
    for (int j = 0; j < M; ++j) {
      std::int32_t sum = 0;
      for (int i = 0; i < M; ++i) sum += cells[(i * C + j) * C + l] = inner[(i * M + j) * M + l];
      cells[(M * C + j) * C + l] = bc[j * C + l] - sum;
    }
    for (int i = 0; i < C; ++i) {
      std::int32_t sum = 0;
      for (int j = 0; j < M; ++j) sum += cells[(i * C + j) * C + l];
      cells[(i * C + M) * C + l] = ac[i * C + l] - sum;
    }
  }
  for (int ij = 0; ij < C * C; ++ij) {
    std::int32_t sum = 0;
    for (int l = 0; l < M; ++l) sum += cells[ij * C + l];
    cells[ij * C + M] = ab[ij] - sum;
  }
}

// With `Listed`, the job's cut lists say which discretizations to read;
// without, the loop is the plain one over every discretization.
template <int C, bool Listed>
void pairTermsOf(const PairJob& job, double* terms, std::int32_t* cellsAll,
                 std::int32_t* cellsOnes) {
  constexpr int M = C - 1;
  const int words = job.words;
  std::int32_t innerAll[M * M], innerOnes[M * M], all[C * C], ones[C * C];
  for (int r = 0; r < job.D; ++r) {
    const int da = Listed ? job.aCuts[r] : r, db = Listed ? job.bCuts[r] : r;
    const std::uint64_t* a = job.a + da * job.aStride;
    const std::uint64_t* aY = job.aY + da * job.aStride;
    const std::uint64_t* b = job.b + db * job.bStride;
    for (int i = 0; i < M; ++i) {
      for (int j = 0; j < M; ++j) {
        Pop::andCount(a + i * words, aY + i * words, b + j * words, words, &innerAll[i * M + j],
                      &innerOnes[i * M + j]);
      }
    }
    completePair<C>(innerAll, job.aAll + da * C, job.bAll + db * C, all);
    completePair<C>(innerOnes, job.aOnes + da * C, job.bOnes + db * C, ones);
    terms[r] = cellTerms<C * C>(job.terms, all, ones);
    if (cellsAll) {
      for (int i = 0; i < C * C; ++i) {
        cellsAll[r * C * C + i] = all[i];
        cellsOnes[r * C * C + i] = ones[i];
      }
    }
  }
}

template <int C>
void pairTerms(const PairJob& job, double* terms, std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  if (job.aCuts) {
    pairTermsOf<C, true>(job, terms, cellsAll, cellsOnes);
  } else {
    pairTermsOf<C, false>(job, terms, cellsAll, cellsOnes);
  }
}

template <int C, bool Listed>
void tripleTermsOf(const TripleJob& job, double* terms, std::int32_t* cellsAll,
                   std::int32_t* cellsOnes) {
  constexpr int M = C - 1;
  const int words = job.words;
  std::int32_t innerAll[M * M * M], innerOnes[M * M * M], all[C * C * C], ones[C * C * C];
  for (int r = 0; r < job.D; ++r) {
    const int dab = Listed ? job.abCuts[r] : r, dac = Listed ? job.acCuts[r] : r;
    const int dbc = Listed ? job.bcCuts[r] : r;
    const std::uint64_t* ab = job.ab + dab * job.abStride;
    const std::uint64_t* aby = job.aby + dab * job.abStride;
    const std::uint64_t* c = job.c + (Listed ? job.cCuts[r] : r) * job.cStride;
    for (int p = 0; p < M * M; ++p) {
      for (int l = 0; l < M; ++l) {
        Pop::andCount(ab + p * words, aby + p * words, c + l * words, words, &innerAll[p * M + l],
                      &innerOnes[p * M + l]);
      }
    }
    completeTriple<C>(innerAll, job.abAll + dab * job.abCellsStride,
                      job.acAll + dac * job.acCellsStride, job.bcAll + dbc * job.bcCellsStride,
                      all);
    completeTriple<C>(innerOnes, job.abOnes + dab * job.abCellsStride,
                      job.acOnes + dac * job.acCellsStride, job.bcOnes + dbc * job.bcCellsStride,
                      ones);
    terms[r] = cellTerms<C * C * C>(job.terms, all, ones);
    if (cellsAll) {
      for (int i = 0; i < C * C * C; ++i) {
        cellsAll[r * C * C * C + i] = all[i];
        cellsOnes[r * C * C * C + i] = ones[i];
      }
    }
  }
}

template <int C>
void tripleTerms(const TripleJob& job, double* terms, std::int32_t* cellsAll,
                 std::int32_t* cellsOnes) {
  if (job.abCuts) {
    tripleTermsOf<C, true>(job, terms, cellsAll, cellsOnes);
  } else {
    tripleTermsOf<C, false>(job, terms, cellsAll, cellsOnes);
  }
}

// Every pair of a mask of x and a mask of z (CutKernels' andCounts kernels).
inline void andCounts(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                      const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                      std::int32_t* ones) {
  for (int p = 0; p < xCount; ++p) {
    for (int q = 0; q < zCount; ++q) {
      Pop::andCount(x + static_cast<std::ptrdiff_t>(p) * words,
                    xy + static_cast<std::ptrdiff_t>(p) * words,
                    z + static_cast<std::ptrdiff_t>(q) * words, words, &all[p * zCount + q],
                    &ones[p * zCount + q]);
    }
  }
}

constexpr CutKernels kernels = {
    {nullptr, nullptr, pairTerms<2>, pairTerms<3>, pairTerms<4>, pairTerms<5>, pairTerms<6>,
     pairTerms<7>, pairTerms<8>},
    {nullptr, nullptr, tripleTerms<2>, tripleTerms<3>, tripleTerms<4>, tripleTerms<5>,
     tripleTerms<6>, tripleTerms<7>, tripleTerms<8>},
};
