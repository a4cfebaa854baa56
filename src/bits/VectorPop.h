// No include guard: each vector popcount path includes this once, in its own
// namespace and target region, after its countBoth, countRanges, countRange,
// countRangeApart, sumLanes, sumLanesTwo and kVectorWords.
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
    decltype(countRange(x[0], z[0], words, r)) counts[2];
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
