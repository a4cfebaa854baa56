// No include guard: included inside the namespace of a popcount path, after
// <cstdint> and its kPopcountCalls, by the paths that count one 64-bit word
// at a time.

// The compiler's popcount of a word: the POPCNT instruction where the path's
// target has it, else a table-free bit trick.
struct Pop {
  // n = popcount(x AND z), n1 = popcount(xy AND z) over `words` words.
  static void andCount(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                       int words, std::int32_t* n, std::int32_t* n1) {
    std::int32_t all = 0, ones = 0;
    for (int w = 0; w < words; ++w) {
      all += __builtin_popcountll(x[w] & z[w]);
      ones += __builtin_popcountll(xy[w] & z[w]);
    }
    *n = all;
    *n1 = ones;
  }
  // n = popcount(x AND z) over `words` words, n1 that of words r.from ..
  // r.to - 1 alone: one popcount per word.
  static void rangeCount(const std::uint64_t* x, const std::uint64_t* z, int words, WordRange r,
                         std::int32_t* n, std::int32_t* n1) {
    std::int32_t rest = 0, in = 0;
    int w = 0;
    for (; w < r.from; ++w) rest += __builtin_popcountll(x[w] & z[w]);
    for (; w < r.to; ++w) in += __builtin_popcountll(x[w] & z[w]);
    for (; w < words; ++w) rest += __builtin_popcountll(x[w] & z[w]);
    *n = rest + in;
    *n1 = in;
  }
  // No layout of vectors to fix, as the vector paths do (rangeCountTwo).
  static constexpr int vectorWords = 0;
  // Whether the popcount is a call into the compiler's library (the
  // including file's kPopcountCalls).
  static constexpr bool popcountCalls = kPopcountCalls;
  static void rangeCountApart(const std::uint64_t* x, const std::uint64_t* z, int words,
                              WordRange r, std::int32_t* n, std::int32_t* n1) {
    rangeCount(x, z, words, r, n, n1);
  }
};

// Cells finished one discretization at a time.
struct Lanes {
  static constexpr int width = 1;
};
