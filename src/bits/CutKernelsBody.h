// No include guard: each popcount path includes this once, in its own namespace.
// The bodies of the cut kernels (CutKernels.h), included once per popcount
// path inside that path's namespace and target region, after the standard
// headers. The including file defines `Pop::rangeCount(x, z, words, range, n,
// n1)`: n = popcount(x AND z) over `words` words, n1 that of the words of
// `range` (the decision class counted), and `Pop::rangeCountApart`, the same
// where the path runs it out of line; `Pop::andCount(x, xy, z, words, n,
// n1)`: n as before, n1 = popcount(xy AND z) over all words; and
// `Lanes`, whose `width` is the number of discretizations finished together
// in vector lanes. A width of 1 finishes one discretization at a time; a
// wider one also gives the vector operations that the lane kernels below
// name (Lanes::count and so on, see PopcountAVX512.cpp).

// The counter's x log2 x sum over its cells, in four partial sums that do
// not wait for each other; a pair of two classes (4 cells), which the
// search gives no table of cell terms, reads the three tables without a
// branch.
template <int Cells>
inline double cellTerms(const TermTables& t, const std::int32_t* all, const std::int32_t* ones) {
  double sum[4] = {0, 0, 0, 0};
  if (Cells > 4 && t.cell) {
    for (int i = 0; i < Cells; ++i) sum[i % 4] += t.cell[cellAt(all[i], ones[i])];
  } else {
    for (int i = 0; i < Cells; ++i) {
      sum[i % 4] += t.zero[all[i] - ones[i]] + t.one[ones[i]] - t.both[all[i]];
    }
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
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
    const std::uint64_t* b = job.b + db * job.bStride;
    for (int i = 0; i < M; ++i) {
      for (int j = 0; j < M; ++j) {
        Pop::rangeCountApart(a + i * words, b + j * words, words, job.ones,
                             &innerAll[i * M + j], &innerOnes[i * M + j]);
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

// The inner cells of results r0 .. r0 + n - 1 of a pair of two classes into
// innerAll[l] and innerOnes[l] for result r0 + l. With Before >= 0, of masks
// of Before vectors before the counted class and In of it, two at a time
// (Pop::rangeCountTwo); else one at a time, which keeps two streams of
// masks where they are long.
template <bool Listed, int Before, int In, class P = Pop>
void countTwoClassesOf(const PairJob& job, int r0, int n, std::int32_t* innerAll,
                       std::int32_t* innerOnes) {
  int l = 0;
  if constexpr (Before >= 0) {
    for (; l + 1 < n; l += 2) {
      const std::uint64_t *a[2], *b[2];
      for (int i = 0; i < 2; ++i) {
        const std::size_t da = Listed ? job.aCuts[r0 + l + i] : r0 + l + i;
        const std::size_t db = Listed ? job.bCuts[r0 + l + i] : r0 + l + i;
        a[i] = job.a + da * job.aStride;
        b[i] = job.b + db * job.bStride;
      }
      P::template rangeCountTwo<Before, In>(a, b, job.words, job.ones, innerAll + l,
                                            innerOnes + l);
    }
  }
  for (; l < n; ++l) {
    const std::size_t da = Listed ? job.aCuts[r0 + l] : r0 + l;
    const std::size_t db = Listed ? job.bCuts[r0 + l] : r0 + l;
    Pop::rangeCount(job.a + da * job.aStride, job.b + db * job.bStride, job.words, job.ones,
                    innerAll + l, innerOnes + l);
  }
}

// The same with the layout of the masks' vectors fixed where the path has
// vectors and the decision class counted is the last, of 1 to 4 vectors
// after 1 to 4 before it (up to some thousands of objects): the count's
// loops are then unrolled and two counts share them, which pays at few
// vectors per mask.
template <bool Listed>
void countTwoClasses(const PairJob& job, int r0, int n, std::int32_t* innerAll,
                     std::int32_t* innerOnes) {
  using Count = void (*)(const PairJob&, int, int, std::int32_t*, std::int32_t*);
  constexpr int W = Pop::vectorWords;
  if constexpr (W > 0) {
    static constexpr Count fixed[4][4] = {
        {countTwoClassesOf<Listed, 1, 1>, countTwoClassesOf<Listed, 1, 2>,
         countTwoClassesOf<Listed, 1, 3>, countTwoClassesOf<Listed, 1, 4>},
        {countTwoClassesOf<Listed, 2, 1>, countTwoClassesOf<Listed, 2, 2>,
         countTwoClassesOf<Listed, 2, 3>, countTwoClassesOf<Listed, 2, 4>},
        {countTwoClassesOf<Listed, 3, 1>, countTwoClassesOf<Listed, 3, 2>,
         countTwoClassesOf<Listed, 3, 3>, countTwoClassesOf<Listed, 3, 4>},
        {countTwoClassesOf<Listed, 4, 1>, countTwoClassesOf<Listed, 4, 2>,
         countTwoClassesOf<Listed, 4, 3>, countTwoClassesOf<Listed, 4, 4>}};
    constexpr int V = W > 0 ? W : 1;
    const int before = job.ones.from / V, in = (job.ones.to - job.ones.from) / V;
    if (job.ones.to == job.words && before >= 1 && before <= 4 && in >= 1 && in <= 4) {
      fixed[before - 1][in - 1](job, r0, n, innerAll, innerOnes);
      return;
    }
  }
  countTwoClassesOf<Listed, -1, -1>(job, r0, n, innerAll, innerOnes);
}

// A pair of two classes has one inner cell per discretization, and its
// other three are what the members' class counts leave. A block of
// discretizations is counted first (countTwoClasses), and then finished in
// a loop of its own with no call in it, so that the
// processor overlaps independent discretizations and the finishing keeps
// its values in registers. The terms are cellTerms' to the bit: no cell's
// term is -0, so that the zero each of its partial sums starts from
// changes nothing.
template <bool Listed>
void pairTermsTwo(const PairJob& job, double* terms, std::int32_t* cellsAll,
                  std::int32_t* cellsOnes) {
  constexpr int kBlock = 64;
  const double* zero = job.terms.zero;
  const double* one = job.terms.one;
  const double* both = job.terms.both;
  std::int32_t innerAll[kBlock], innerOnes[kBlock];
  for (int r0 = 0; r0 < job.D; r0 += kBlock) {
    const int n = std::min(kBlock, job.D - r0);
    countTwoClasses<Listed>(job, r0, n, innerAll, innerOnes);
    for (int l = 0; l < n; ++l) {
      const int r = r0 + l;
      const std::ptrdiff_t da = Listed ? job.aCuts[r] : r, db = Listed ? job.bCuts[r] : r;
      // Cells (0, 1), (1, 0) and (1, 1) beside the inner (0, 0), in the
      // width of the table reads' indices.
      const std::ptrdiff_t x = innerAll[l], y = innerOnes[l];
      const std::ptrdiff_t all1 = job.aAll[2 * da] - x, all2 = job.bAll[2 * db] - x;
      const std::ptrdiff_t all3 = job.aAll[2 * da + 1] - all2;
      const std::ptrdiff_t ones1 = job.aOnes[2 * da] - y, ones2 = job.bOnes[2 * db] - y;
      const std::ptrdiff_t ones3 = job.aOnes[2 * da + 1] - ones2;
      const double t0 = zero[x - y] + one[y] - both[x];
      const double t1 = zero[all1 - ones1] + one[ones1] - both[all1];
      const double t2 = zero[all2 - ones2] + one[ones2] - both[all2];
      const double t3 = zero[all3 - ones3] + one[ones3] - both[all3];
      terms[r] = (t0 + t1) + (t2 + t3);
    }
    for (int l = 0; cellsAll && l < n; ++l) {
      const int r = r0 + l;
      const int da = Listed ? job.aCuts[r] : r, db = Listed ? job.bCuts[r] : r;
      completePair<2>(innerAll + l, job.aAll + 2 * da, job.bAll + 2 * db, cellsAll + 4 * r);
      completePair<2>(innerOnes + l, job.aOnes + 2 * da, job.bOnes + 2 * db, cellsOnes + 4 * r);
    }
  }
}

// The lane kernels: V::width discretizations (results) at a time, lane l
// holding result r0 + l; the lanes past the last result count nothing. Each
// lane does the scalar kernels' integer steps and the same double additions
// in the same order, so that the terms are the scalar ones to the bit.

// completePair over lanes.
template <int C, class V>
[[gnu::always_inline]] inline void completePairLanes(const typename V::Ints* inner,
                                                     const typename V::Ints* first,
                                                     const typename V::Ints* second,
                                                     typename V::Ints* cells) {
  constexpr int M = C - 1;
  for (int j = 0; j < M; ++j) {
    typename V::Ints sum = V::zeroInts();
    for (int i = 0; i < M; ++i) sum = V::add(sum, cells[i * C + j] = inner[i * M + j]);
    cells[M * C + j] = V::sub(second[j], sum);
  }
  for (int i = 0; i < C; ++i) {
    typename V::Ints sum = V::zeroInts();
    for (int j = 0; j < M; ++j) sum = V::add(sum, cells[i * C + j]);
    cells[i * C + M] = V::sub(first[i], sum);
  }
}

// completeTriple over lanes.
template <int C, class V>
[[gnu::always_inline]] inline void completeTripleLanes(const typename V::Ints* inner,
                                                       const typename V::Ints* ab,
                                                       const typename V::Ints* ac,
                                                       const typename V::Ints* bc,
                                                       typename V::Ints* cells) {
  constexpr int M = C - 1;
  for (int l = 0; l < M; ++l) {
    for (int j = 0; j < M; ++j) {
      typename V::Ints sum = V::zeroInts();
      for (int i = 0; i < M; ++i) {
        sum = V::add(sum, cells[(i * C + j) * C + l] = inner[(i * M + j) * M + l]);
      }
      cells[(M * C + j) * C + l] = V::sub(bc[j * C + l], sum);
    }
    for (int i = 0; i < C; ++i) {
      typename V::Ints sum = V::zeroInts();
      for (int j = 0; j < M; ++j) sum = V::add(sum, cells[(i * C + j) * C + l]);
      cells[(i * C + M) * C + l] = V::sub(ac[i * C + l], sum);
    }
  }
  for (int ij = 0; ij < C * C; ++ij) {
    typename V::Ints sum = V::zeroInts();
    for (int l = 0; l < M; ++l) sum = V::add(sum, cells[ij * C + l]);
    cells[ij * C + M] = V::sub(ab[ij], sum);
  }
}

// A cell's term in every lane, zero[all - ones] + one[ones] - both[all], from
// gathers out of the tables.
template <class V>
inline typename V::Reals laneTerm(const TermTables& t, typename V::Ints all,
                                  typename V::Ints ones) {
  return V::subReals(V::addReals(V::gather(t.zero, V::sub(all, ones)), V::gather(t.one, ones)),
                     V::gather(t.both, all));
}

// The terms of lanes 0 .. n - 1 into terms[r0 + l], each lane's sum that of
// cellTerms; with cellsAll, also their full tables.
template <int Cells, class V>
[[gnu::always_inline]] inline void finishLanes(const TermTables& t, const typename V::Ints* all,
                                               const typename V::Ints* ones, int r0, int n,
                                               double* terms, std::int32_t* cellsAll,
                                               std::int32_t* cellsOnes) {
  constexpr int L = V::width;
  typename V::Reals sum[4] = {V::zeroReals(), V::zeroReals(), V::zeroReals(), V::zeroReals()};
  if (t.cell) {
    // cellAt(n, n1) in every lane: n (n + 1) / 2 stays below 2^31 for the
    // object counts that have the table.
    for (int i = 0; i < Cells; ++i) {
      const typename V::Ints row = V::half(V::mul(all[i], V::add(all[i], V::splat(1))));
      sum[i % 4] = V::addReals(sum[i % 4], V::gather(t.cell, V::add(row, ones[i])));
    }
  } else {
    for (int i = 0; i < Cells; ++i)
      sum[i % 4] = V::addReals(sum[i % 4], laneTerm<V>(t, all[i], ones[i]));
  }
  V::storeFirst(terms + r0, V::addReals(V::addReals(sum[0], sum[1]), V::addReals(sum[2], sum[3])),
                n);
  if (!cellsAll) return;
  alignas(64) std::int32_t a[L], o[L];
  for (int i = 0; i < Cells; ++i) {
    V::store(a, all[i]);
    V::store(o, ones[i]);
    for (int l = 0; l < n; ++l) {
      cellsAll[static_cast<std::size_t>(r0 + l) * Cells + i] = a[l];
      cellsOnes[static_cast<std::size_t>(r0 + l) * Cells + i] = o[l];
    }
  }
}

// Counts of `masks` (x ANDed with z, over all words and over `range`) in
// every lane into all[p] and ones[p] for p < masks; x, z give lane l's first
// masks, mask p of x lying xStep[p] words on and of z zStep[p] words on.
template <class V>
[[gnu::always_inline]] inline void countLanes(const std::uint64_t* const* x,
                                              const std::uint64_t* const* z, int n, int words,
                                              WordRange range, int masks, const int* xStep,
                                              const int* zStep, typename V::Ints* all,
                                              typename V::Ints* ones) {
  typename V::Acc acc[V::width];
  for (int l = n; l < V::width; ++l) acc[l] = V::none();
  for (int p = 0; p < masks; ++p) {
    for (int l = 0; l < n; ++l) acc[l] = V::count(x[l] + xStep[p], z[l] + zStep[p], words, range);
    V::reduce(acc, &all[p], &ones[p]);
  }
}

// The most cells of a grid that V::countGrid keeps in registers, with their
// counted class's counts apart.
constexpr int kGridCells = 9;

// Counts of every pair of a mask of x (X masks, `words` apart) and of z (Z
// masks) in every lane into all[p * Z + q] and ones[p * Z + q], x[l] and
// z[l] lane l's first masks: each lane loads each of its masks once per
// vector of words, where countLanes loads both masks of every pair. A
// grid of one cell, or of more than kGridCells, counts as countLanes does,
// with the steps xStep[p * Z + q] = p * words and zStep[...] = q * words.
template <int X, int Z, class V>
[[gnu::always_inline]] inline void countGridLanes(const std::uint64_t* const* x,
                                                  const std::uint64_t* const* z, int n, int words,
                                                  WordRange range, const int* xStep,
                                                  const int* zStep, typename V::Ints* all,
                                                  typename V::Ints* ones) {
  if constexpr (X * Z == 1 || X * Z > kGridCells) {
    countLanes<V>(x, z, n, words, range, X * Z, xStep, zStep, all, ones);
  } else {
    typename V::Acc acc[X * Z][V::width];
    for (int l = 0; l < V::width; ++l) {
      typename V::Acc cells[X * Z];
      if (l < n) {
        V::template countGrid<X, Z>(x[l], z[l], words, range, cells);
      } else {
        for (int p = 0; p < X * Z; ++p) cells[p] = V::none();
      }
      for (int p = 0; p < X * Z; ++p) acc[p][l] = cells[p];
    }
    for (int p = 0; p < X * Z; ++p) V::reduce(acc[p], &all[p], &ones[p]);
  }
}

// The discretizations of results r0 .. r0 + n - 1, from a cut list or not
// (0 in the lanes past n).
template <bool Listed, class V>
inline typename V::Ints lanesOf(const int* cuts, int r0, typename V::Ints live) {
  return Listed ? V::loadLive(cuts + r0, live) : V::add(V::splat(r0), V::steps());
}

// Tables of `cells` counts at `table` + d * stride for each lane's
// discretization d, into cells vectors (0 in the dead lanes). Without a cut
// list, tables one after another are one block of memory, which the lanes
// may split among themselves.
template <int Cells, bool Listed, class V>
[[gnu::always_inline]] inline void gatherTables(const std::int32_t* table, typename V::Ints d,
                                                int r0, int n, int stride, typename V::Ints live,
                                                typename V::Ints* to) {
  if (!Listed && stride == Cells &&
      V::template splitTables<Cells>(table + static_cast<std::size_t>(r0) * stride, n, to)) {
    return;
  }
  const typename V::Ints at = V::times(d, stride);
  for (int i = 0; i < Cells; ++i) to[i] = V::gatherLive(table, V::add(at, V::splat(i)), live);
}

template <int C, bool Listed, class V>
void pairTermsLanes(const PairJob& job, double* terms, std::int32_t* cellsAll,
                    std::int32_t* cellsOnes) {
  constexpr int M = C - 1, L = V::width;
  using Ints = typename V::Ints;
  const int words = job.words;
  int xStep[M * M], zStep[M * M];
  for (int i = 0; i < M; ++i) {
    for (int j = 0; j < M; ++j) xStep[i * M + j] = i * words, zStep[i * M + j] = j * words;
  }
  for (int r0 = 0; r0 < job.D; r0 += L) {
    const int n = std::min(L, job.D - r0);
    const Ints live = V::firstLanes(n);
    const std::uint64_t *a[L], *b[L];
    for (int l = 0; l < n; ++l) {
      const int r = r0 + l;
      const std::size_t da = Listed ? job.aCuts[r] : r, db = Listed ? job.bCuts[r] : r;
      a[l] = job.a + da * job.aStride;
      b[l] = job.b + db * job.bStride;
    }
    // The members' class counts: a's all, a's ones, b's all, b's ones.
    Ints innerAll[M * M], innerOnes[M * M], marg[4 * C], all[C * C], ones[C * C];
    const Ints da = lanesOf<Listed, V>(job.aCuts, r0, live);
    const Ints db = lanesOf<Listed, V>(job.bCuts, r0, live);
    gatherTables<C, Listed, V>(job.aAll, da, r0, n, C, live, marg);
    gatherTables<C, Listed, V>(job.aOnes, da, r0, n, C, live, marg + C);
    gatherTables<C, Listed, V>(job.bAll, db, r0, n, C, live, marg + 2 * C);
    gatherTables<C, Listed, V>(job.bOnes, db, r0, n, C, live, marg + 3 * C);
    countGridLanes<M, M, V>(a, b, n, words, job.ones, xStep, zStep, innerAll, innerOnes);
    completePairLanes<C, V>(innerAll, marg, marg + 2 * C, all);
    completePairLanes<C, V>(innerOnes, marg + C, marg + 3 * C, ones);
    finishLanes<C * C, V>(job.terms, all, ones, r0, n, terms, cellsAll, cellsOnes);
  }
}

// A pair of two classes counts one cell per discretization and finishes it
// from a few table reads: the gathers of the lanes cost more than they save
// there, so it finishes one discretization at a time (pairTermsTwo); where
// the popcount is a call, the finishing of each discretization overlaps the
// calls of the next as it goes (pairTermsOf), which pays there.
template <int C>
void pairTerms(const PairJob& job, double* terms, std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  if constexpr (Lanes::width > 1 && C > 2) {
    if (job.aCuts) {
      pairTermsLanes<C, true, Lanes>(job, terms, cellsAll, cellsOnes);
    } else {
      pairTermsLanes<C, false, Lanes>(job, terms, cellsAll, cellsOnes);
    }
  } else if constexpr (C == 2 && !Pop::popcountCalls) {
    if (job.aCuts) {
      pairTermsTwo<true>(job, terms, cellsAll, cellsOnes);
    } else {
      pairTermsTwo<false>(job, terms, cellsAll, cellsOnes);
    }
  } else if (job.aCuts) {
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
    const std::uint64_t* c = job.c + (Listed ? job.cCuts[r] : r) * job.cStride;
    for (int p = 0; p < M * M; ++p) {
      for (int l = 0; l < M; ++l) {
        Pop::rangeCountApart(ab + p * words, c + l * words, words, job.ones,
                             &innerAll[p * M + l], &innerOnes[p * M + l]);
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

template <int C, bool Listed, class V>
void tripleTermsLanes(const TripleJob& job, double* terms, std::int32_t* cellsAll,
                      std::int32_t* cellsOnes) {
  constexpr int M = C - 1, L = V::width, CC = C * C;
  using Ints = typename V::Ints;
  const int words = job.words;
  int xStep[M * M * M], zStep[M * M * M];
  for (int p = 0; p < M * M; ++p) {
    for (int l = 0; l < M; ++l) xStep[p * M + l] = p * words, zStep[p * M + l] = l * words;
  }
  for (int r0 = 0; r0 < job.D; r0 += L) {
    const int n = std::min(L, job.D - r0);
    const Ints live = V::firstLanes(n);
    const std::uint64_t *ab[L], *c[L];
    for (int l = 0; l < n; ++l) {
      const int r = r0 + l;
      const std::size_t dab = Listed ? job.abCuts[r] : r;
      ab[l] = job.ab + dab * job.abStride;
      c[l] = job.c + (Listed ? job.cCuts[r] : r) * job.cStride;
    }
    // The pairs' full tables: (a, b)'s all and ones, (a, c)'s, (b, c)'s.
    Ints innerAll[M * M * M], innerOnes[M * M * M], pairs[6 * CC], all[CC * C], ones[CC * C];
    const Ints dab = lanesOf<Listed, V>(job.abCuts, r0, live);
    const Ints dac = lanesOf<Listed, V>(job.acCuts, r0, live);
    const Ints dbc = lanesOf<Listed, V>(job.bcCuts, r0, live);
    const int abStride = static_cast<int>(job.abCellsStride);
    const int acStride = static_cast<int>(job.acCellsStride);
    const int bcStride = static_cast<int>(job.bcCellsStride);
    gatherTables<CC, Listed, V>(job.abAll, dab, r0, n, abStride, live, pairs);
    gatherTables<CC, Listed, V>(job.abOnes, dab, r0, n, abStride, live, pairs + CC);
    gatherTables<CC, Listed, V>(job.acAll, dac, r0, n, acStride, live, pairs + 2 * CC);
    gatherTables<CC, Listed, V>(job.acOnes, dac, r0, n, acStride, live, pairs + 3 * CC);
    gatherTables<CC, Listed, V>(job.bcAll, dbc, r0, n, bcStride, live, pairs + 4 * CC);
    gatherTables<CC, Listed, V>(job.bcOnes, dbc, r0, n, bcStride, live, pairs + 5 * CC);
    countGridLanes<M * M, M, V>(ab, c, n, words, job.ones, xStep, zStep, innerAll, innerOnes);
    completeTripleLanes<C, V>(innerAll, pairs, pairs + 2 * CC, pairs + 4 * CC, all);
    completeTripleLanes<C, V>(innerOnes, pairs + CC, pairs + 3 * CC, pairs + 5 * CC, ones);
    finishLanes<CC * C, V>(job.terms, all, ones, r0, n, terms, cellsAll, cellsOnes);
  }
}

template <int C>
void tripleTerms(const TripleJob& job, double* terms, std::int32_t* cellsAll,
                 std::int32_t* cellsOnes) {
  if constexpr (Lanes::width > 1) {
    if (job.abCuts) {
      tripleTermsLanes<C, true, Lanes>(job, terms, cellsAll, cellsOnes);
    } else {
      tripleTermsLanes<C, false, Lanes>(job, terms, cellsAll, cellsOnes);
    }
  } else if (job.abCuts) {
    tripleTermsOf<C, true>(job, terms, cellsAll, cellsOnes);
  } else {
    tripleTermsOf<C, false>(job, terms, cellsAll, cellsOnes);
  }
}

// countGridLanes for B grids of one z: x[p][l] grid p's first masks in lane
// l, its counts into all[p * X * Z + q] and ones[...]. Each lane loads each
// of z's masks once per vector of words for all B grids.
template <int X, int Z, int B, class V>
[[gnu::always_inline]] inline void countBlockLanes(const std::uint64_t* const (*x)[V::width],
                                                   const std::uint64_t* const* z, int n,
                                                   int words, WordRange range,
                                                   typename V::Ints* all, typename V::Ints* ones) {
  constexpr int G = X * Z;
  typename V::Acc acc[B * G][V::width];
  for (int l = 0; l < V::width; ++l) {
    typename V::Acc cells[B * G];
    if (l < n) {
      const std::uint64_t* grids[B];
      for (int p = 0; p < B; ++p) grids[p] = x[p][l];
      V::template countBlock<X, Z, B>(grids, z[l], words, range, cells);
    } else {
      for (int p = 0; p < B * G; ++p) cells[p] = V::none();
    }
    for (int p = 0; p < B * G; ++p) acc[p][l] = cells[p];
  }
  for (int p = 0; p < B * G; ++p) V::reduce(acc[p], &all[p], &ones[p]);
}

// tripleTermsLanes of B jobs that share c and the tables of (a, c): the
// same integer steps and double additions for each job, so the same bits.
template <int C, int B, class V>
void tripleBlockLanes(const TripleJob* jobs, double* const* terms) {
  constexpr int M = C - 1, L = V::width, CC = C * C, G = M * M * M;
  using Ints = typename V::Ints;
  const TripleJob& first = jobs[0];
  const int words = first.words;
  const int abStride = static_cast<int>(first.abCellsStride);
  const int acStride = static_cast<int>(first.acCellsStride);
  const int bcStride = static_cast<int>(first.bcCellsStride);
  for (int r0 = 0; r0 < first.D; r0 += L) {
    const int n = std::min(L, first.D - r0);
    const Ints live = V::firstLanes(n);
    const std::uint64_t *ab[B][L], *c[L];
    for (int l = 0; l < n; ++l) {
      const std::size_t r = r0 + l;
      c[l] = first.c + r * first.cStride;
      for (int p = 0; p < B; ++p) ab[p][l] = jobs[p].ab + r * jobs[p].abStride;
    }
    Ints innerAll[B * G], innerOnes[B * G], ac[2 * CC];
    const Ints d = lanesOf<false, V>(nullptr, r0, live);
    gatherTables<CC, false, V>(first.acAll, d, r0, n, acStride, live, ac);
    gatherTables<CC, false, V>(first.acOnes, d, r0, n, acStride, live, ac + CC);
    countBlockLanes<M * M, M, B, V>(ab, c, n, words, first.ones, innerAll, innerOnes);
    for (int p = 0; p < B; ++p) {
      // (a, b)'s full tables, all and ones, then (b, c)'s.
      Ints pairs[4 * CC], all[CC * C], ones[CC * C];
      const TripleJob& job = jobs[p];
      gatherTables<CC, false, V>(job.abAll, d, r0, n, abStride, live, pairs);
      gatherTables<CC, false, V>(job.abOnes, d, r0, n, abStride, live, pairs + CC);
      gatherTables<CC, false, V>(job.bcAll, d, r0, n, bcStride, live, pairs + 2 * CC);
      gatherTables<CC, false, V>(job.bcOnes, d, r0, n, bcStride, live, pairs + 3 * CC);
      completeTripleLanes<C, V>(innerAll + p * G, pairs, ac, pairs + 2 * CC, all);
      completeTripleLanes<C, V>(innerOnes + p * G, pairs + CC, ac + CC, pairs + 3 * CC, ones);
      finishLanes<CC * C, V>(first.terms, all, ones, r0, n, terms[p], nullptr, nullptr);
    }
  }
}

// Blocks of more cells than V::countBlock keeps in registers, and the paths
// that finish one discretization at a time, count the jobs one by one.
template <int C>
constexpr bool blockCounted() {
  return Lanes::width > 1 && kTripleBlockMost * (C - 1) * (C - 1) * (C - 1) <= kGridCells;
}
template <int C>
constexpr int tripleBlockMost() {
  return blockCounted<C>() ? kTripleBlockMost : 1;
}
template <int C>
void tripleBlock(const TripleJob* jobs, int count, double* const* terms) {
  if constexpr (blockCounted<C>()) {
    switch (count) {
      case 2:
        return tripleBlockLanes<C, 2, Lanes>(jobs, terms);
      case 3:
        return tripleBlockLanes<C, 3, Lanes>(jobs, terms);
      case 4:
        return tripleBlockLanes<C, 4, Lanes>(jobs, terms);
      default:
        break;
    }
  }
  for (int p = 0; p < count; ++p) tripleTerms<C>(jobs[p], terms[p], nullptr, nullptr);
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

// Every pair of a mask of x and a mask of z, their ones over `range`.
inline void rangeCounts(const std::uint64_t* x, int xCount, const std::uint64_t* z, int zCount,
                        int words, WordRange range, std::int32_t* all, std::int32_t* ones) {
  for (int p = 0; p < xCount; ++p) {
    for (int q = 0; q < zCount; ++q) {
      Pop::rangeCount(x + static_cast<std::ptrdiff_t>(p) * words,
                      z + static_cast<std::ptrdiff_t>(q) * words, words, range,
                      &all[p * zCount + q], &ones[p * zCount + q]);
    }
  }
}

constexpr CutKernels kernels = {
    Lanes::width,
    {nullptr, nullptr, pairTerms<2>, pairTerms<3>, pairTerms<4>, pairTerms<5>, pairTerms<6>,
     pairTerms<7>, pairTerms<8>},
    {nullptr, nullptr, tripleTerms<2>, tripleTerms<3>, tripleTerms<4>, tripleTerms<5>,
     tripleTerms<6>, tripleTerms<7>, tripleTerms<8>},
    {nullptr, nullptr, tripleBlock<2>, tripleBlock<3>, tripleBlock<4>, tripleBlock<5>,
     tripleBlock<6>, tripleBlock<7>, tripleBlock<8>},
    {0, 0, tripleBlockMost<2>(), tripleBlockMost<3>(), tripleBlockMost<4>(), tripleBlockMost<5>(),
     tripleBlockMost<6>(), tripleBlockMost<7>(), tripleBlockMost<8>()},
    rangeCounts,
};
