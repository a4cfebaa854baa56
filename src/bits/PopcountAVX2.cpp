// The popcount path compiled for AVX2: a nibble lookup (vpshufb) per byte,
// summed into 64-bit lanes by vpsadbw.
#include <cstddef>

#include "bits/CutKernels.h"
#include "bits/Popcount.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zelvora {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace bitsavx2 {

// Bytes holding the popcount of every byte of v.
inline __m256i byteCounts(__m256i v) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2,
                                         1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  const __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
  const __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
  return _mm256_add_epi8(lo, hi);
}

// Both counts from one sum of four lanes: each lane holds its decision-1
// count in the high half (counts stay below 2^31, so the halves never mix).
inline void sumBoth(__m256i all, __m256i ones, std::int32_t* n, std::int32_t* n1) {
  const __m256i v = _mm256_add_epi64(all, _mm256_slli_epi64(ones, 32));
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  const std::uint64_t sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
                            static_cast<std::uint64_t>(_mm_extract_epi64(s, 1));
  *n = static_cast<std::int32_t>(sum & 0xffffffffu);
  *n1 = static_cast<std::int32_t>(sum >> 32);
}

struct Pop {
  static void andCount(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                       int words, std::int32_t* n, std::int32_t* n1) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i all = zero, ones = zero;
    for (int w = 0; w < words; w += 4) {
      const __m256i zw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z + w));
      const __m256i a =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + w)), zw);
      const __m256i b =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xy + w)), zw);
      all = _mm256_add_epi64(all, _mm256_sad_epu8(byteCounts(a), zero));
      ones = _mm256_add_epi64(ones, _mm256_sad_epu8(byteCounts(b), zero));
    }
    sumBoth(all, ones, n, n1);
  }
};

#include "bits/CutKernelsBody.h"

}  // namespace bitsavx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Outside the target region: a plain call into it.
void andCountsAVX2(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                   const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                   std::int32_t* ones) {
  bitsavx2::andCounts(x, xy, xCount, z, zCount, words, all, ones);
}

const CutKernels avx2CutKernels = bitsavx2::kernels;

}  // namespace zelvora

#else

namespace zelvora {

// Other processors never select this path; it counts like the portable one.
void andCountsAVX2(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                   const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                   std::int32_t* ones) {
  andCountsPortable(x, xy, xCount, z, zCount, words, all, ones);
}

}  // namespace zelvora

#endif
