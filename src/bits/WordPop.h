// No include guard: included inside the namespace of a popcount path, after
// <cstdint>, by the paths that count one 64-bit word at a time.

// n = popcount(x AND z), n1 = popcount(xy AND z) over `words` words, by the
// compiler's popcount of a word: the POPCNT instruction where the path's
// target has it, else a table-free bit trick.
struct Pop {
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
};

// Cells finished one discretization at a time.
struct Lanes {
  static constexpr int width = 1;
};
