// No include guard: each vector popcount path includes this once, in its own
// namespace and target region, after its countBoth, andPop (popcount(x AND
// z) of one vector of words, per lane), Vec, kVectorWords (words per
// vector), zeroVec, addVec, packCounts, laneSum and laneSumsTwo.

// For each i < N, popcount(x[i] AND z[i]) over `words` words in the 64-bit
// lanes of out[i], and in each lane's high half that of the words of `r`
// alone (which start and end on whole vectors): one popcount per word, the
// N counts in the same loops. With Before >= 0, the masks are Before
// vectors before r and In vectors of r, which ends them, as the compiler
// knows (its loops unrolled).
template <int N, int Before = -1, int In = -1>
[[gnu::always_inline]] inline void countRanges(const std::uint64_t* const* x,
                                               const std::uint64_t* const* z, int words,
                                               WordRange r, Vec* out) {
  constexpr bool fixed = Before >= 0;
  constexpr int W = kVectorWords;
  const int from = fixed ? W * Before : r.from, to = fixed ? W * (Before + In) : r.to;
  const int end = fixed ? to : words;
  Vec rest[N], in[N];
  for (int i = 0; i < N; ++i) rest[i] = in[i] = zeroVec();
  int w = 0;
  for (; w < from; w += W) {
    for (int i = 0; i < N; ++i) rest[i] = addVec(rest[i], andPop(x[i] + w, z[i] + w));
  }
  for (; w < to; w += W) {
    for (int i = 0; i < N; ++i) in[i] = addVec(in[i], andPop(x[i] + w, z[i] + w));
  }
  for (; w < end; w += W) {
    for (int i = 0; i < N; ++i) rest[i] = addVec(rest[i], andPop(x[i] + w, z[i] + w));
  }
  for (int i = 0; i < N; ++i) out[i] = packCounts(rest[i], in[i]);
}

// countRanges of one pair of masks.
inline Vec countRange(const std::uint64_t* x, const std::uint64_t* z, int words, WordRange r) {
  Vec out;
  countRanges<1>(&x, &z, words, r, &out);
  return out;
}

// countRange out of line, for the kernels that count one cell at a time
// (Pop::rangeCountApart): inlined into their loop over the discretizations,
// it runs a fifth slower there.
[[gnu::noinline]] inline Vec countRangeApart(const std::uint64_t* x, const std::uint64_t* z,
                                             int words, WordRange r) {
  return countRange(x, z, words, r);
}

// The low and high halves of the sum of the lanes of v.
[[gnu::always_inline]] inline void sumLanes(Vec v, std::int32_t* n, std::int32_t* n1) {
  const std::uint64_t sum = laneSum(v);
  *n = static_cast<std::int32_t>(sum & 0xffffffffu);
  *n1 = static_cast<std::int32_t>(sum >> 32);
}

// sumLanes of v[0] into n[0], n1[0] and of v[1] into n[1], n1[1], in one
// reduction.
[[gnu::always_inline]] inline void sumLanesTwo(const Vec* v, std::int32_t* n, std::int32_t* n1) {
  std::uint64_t sum[2];
  laneSumsTwo(v, sum);
  for (int i = 0; i < 2; ++i) {
    n[i] = static_cast<std::int32_t>(sum[i] & 0xffffffffu);
    n1[i] = static_cast<std::int32_t>(sum[i] >> 32);
  }
}

// The Pop of the cut kernels (CutKernelsBody.h) over those vector counts.
struct Pop {
  static void andCount(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                       int words, std::int32_t* n, std::int32_t* n1) {
    sumLanes(countBoth(x, xy, z, words), n, n1);
  }
  static void rangeCount(const std::uint64_t* x, const std::uint64_t* z, int words, WordRange r,
                         std::int32_t* n, std::int32_t* n1) {
    sumLanes(countRange(x, z, words, r), n, n1);
  }
  // rangeCount of x[i] and z[i] into n[i] and n1[i] for i = 0, 1, in the
  // same loops, of masks of Before vectors before r and In vectors of r,
  // which ends them (vectorWords words a vector).
  template <int Before, int In>
  [[gnu::always_inline]] static void rangeCountTwo(const std::uint64_t* const* x,
                                                   const std::uint64_t* const* z, int words,
                                                   WordRange r, std::int32_t* n, std::int32_t* n1) {
    Vec counts[2];
    countRanges<2, Before, In>(x, z, words, r, counts);
    sumLanesTwo(counts, n, n1);
  }
  static constexpr int vectorWords = kVectorWords;
  static constexpr bool popcountCalls = false;
  // The same with the count out of line, for the kernels that finish one
  // discretization at a time (countRangeApart).
  static void rangeCountApart(const std::uint64_t* x, const std::uint64_t* z, int words,
                              WordRange r, std::int32_t* n, std::int32_t* n1) {
    sumLanes(countRangeApart(x, z, words, r), n, n1);
  }
};
