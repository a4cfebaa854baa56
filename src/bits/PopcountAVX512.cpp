// The popcount kernel compiled for AVX-512 with the vector popcount
// (VPOPCNTDQ): eight words per instruction.
#include "bits/Popcount.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vpopcntdq"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vpopcntdq")
#endif

namespace bitsavx512 {

// Sum of the eight lanes (the library's reduction trips a false warning of GCC 12).
inline std::int64_t sum64(__m512i v) {
  alignas(64) std::int64_t lanes[8];
  _mm512_store_si512(lanes, v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

}  // namespace bitsavx512

void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  for (int p = 0; p < xCount; ++p) {
    const std::uint64_t* xp = x + static_cast<std::ptrdiff_t>(p) * words;
    const std::uint64_t* xyp = xy + static_cast<std::ptrdiff_t>(p) * words;
    for (int q = 0; q < zCount; ++q) {
      const std::uint64_t* zq = z + static_cast<std::ptrdiff_t>(q) * words;
      __m512i n = _mm512_setzero_si512(), n1 = _mm512_setzero_si512();
      for (int w = 0; w < words; w += 8) {
        const __m512i zw = _mm512_loadu_si512(zq + w);
        n = _mm512_add_epi64(n, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(xp + w), zw)));
        n1 = _mm512_add_epi64(n1, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(xyp + w), zw)));
      }
      all[p * zCount + q] = static_cast<std::int32_t>(bitsavx512::sum64(n));
      ones[p * zCount + q] = static_cast<std::int32_t>(bitsavx512::sum64(n1));
    }
  }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

// Other processors never select this path; it counts like the portable one.
void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  andCountsPortable(x, xy, xCount, z, zCount, words, all, ones);
}

#endif
