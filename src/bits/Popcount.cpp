#include "bits/Popcount.h"

#include <bitset>

// Built with the baseline flags: the compiler's popcount of a word runs on
// any processor (a table-free bit trick where the instruction is missing).
static inline int popcount64(std::uint64_t w) {
#if defined(__GNUC__)
  return __builtin_popcountll(w);
#else
  return static_cast<int>(std::bitset<64>(w).count());
#endif
}

void andCountsPortable(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                       const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                       std::int32_t* ones) {
  for (int p = 0; p < xCount; ++p) {
    const std::uint64_t* xp = x + static_cast<std::ptrdiff_t>(p) * words;
    const std::uint64_t* xyp = xy + static_cast<std::ptrdiff_t>(p) * words;
    for (int q = 0; q < zCount; ++q) {
      const std::uint64_t* zq = z + static_cast<std::ptrdiff_t>(q) * words;
      std::int64_t n = 0, n1 = 0;
      for (int w = 0; w < words; ++w) {
        n += popcount64(xp[w] & zq[w]);
        n1 += popcount64(xyp[w] & zq[w]);
      }
      all[p * zCount + q] = static_cast<std::int32_t>(n);
      ones[p * zCount + q] = static_cast<std::int32_t>(n1);
    }
  }
}

bool popcountPathSupported(PopcountPath path) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  switch (path) {
    case PortablePopcount: return true;
    case AVX2Popcount: return __builtin_cpu_supports("avx2");
    case AVX512Popcount:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
  }
  return false;
#else
  return path == PortablePopcount;
#endif
}

PopcountPath fastestPopcountPath() {
  if (popcountPathSupported(AVX512Popcount)) return AVX512Popcount;
  if (popcountPathSupported(AVX2Popcount)) return AVX2Popcount;
  return PortablePopcount;
}

AndCountKernel andCountKernel(PopcountPath path) {
  switch (path) {
    case AVX2Popcount: return andCountsAVX2;
    case AVX512Popcount: return andCountsAVX512;
    default: return andCountsPortable;
  }
}

const char* popcountPathName(PopcountPath path) {
  switch (path) {
    case AVX2Popcount: return "avx2";
    case AVX512Popcount: return "avx512";
    default: return "portable";
  }
}
