// The popcount kernel compiled for AVX2: a nibble lookup (vpshufb) per byte,
// summed into 64-bit lanes by vpsadbw.
#include "bits/Popcount.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace bitsavx2 {

// Bytes holding the popcount of every byte of v.
inline __m256i byteCounts(__m256i v) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                         1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  const __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
  const __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
  return _mm256_add_epi8(lo, hi);
}

inline std::int64_t sum64(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

}  // namespace bitsavx2

void andCountsAVX2(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                   const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                   std::int32_t* ones) {
  const __m256i zero = _mm256_setzero_si256();
  for (int p = 0; p < xCount; ++p) {
    const std::uint64_t* xp = x + static_cast<std::ptrdiff_t>(p) * words;
    const std::uint64_t* xyp = xy + static_cast<std::ptrdiff_t>(p) * words;
    for (int q = 0; q < zCount; ++q) {
      const std::uint64_t* zq = z + static_cast<std::ptrdiff_t>(q) * words;
      __m256i n = zero, n1 = zero;
      for (int w = 0; w < words; w += 4) {
        const __m256i zw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zq + w));
        const __m256i a = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xp + w)), zw);
        const __m256i b = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xyp + w)), zw);
        n = _mm256_add_epi64(n, _mm256_sad_epu8(bitsavx2::byteCounts(a), zero));
        n1 = _mm256_add_epi64(n1, _mm256_sad_epu8(bitsavx2::byteCounts(b), zero));
      }
      all[p * zCount + q] = static_cast<std::int32_t>(bitsavx2::sum64(n));
      ones[p * zCount + q] = static_cast<std::int32_t>(bitsavx2::sum64(n1));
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
void andCountsAVX2(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                   const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                   std::int32_t* ones) {
  andCountsPortable(x, xy, xCount, z, zCount, words, all, ones);
}

#endif
