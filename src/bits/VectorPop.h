// No include guard: each vector popcount path includes this once, in its own
// namespace and target region, after its countBoth, countRange, countRangeApart and sumLanes.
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
  // The same with the count out of line, for the kernels that finish one
  // discretization at a time (countRangeApart).
  static void rangeCountApart(const std::uint64_t* x, const std::uint64_t* z, int words,
                              WordRange r, std::int32_t* n, std::int32_t* n1) {
    sumLanes(countRangeApart(x, z, words, r), n, n1);
  }
};
