// The popcount path compiled for AVX-512 with the vector popcount
// (VPOPCNTDQ): eight words per instruction.
#include <cstddef>

#include "bits/CutKernels.h"
#include "bits/Popcount.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12 warns, wrongly, that the undefined vectors inside its own AVX-512
// intrinsics may be used uninitialized; the build silences that warning for
// this file (CMakeLists.txt), since R's checks refuse pragmas that do.
#include <immintrin.h>

namespace zelvora {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512vpopcntdq"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vpopcntdq")
#endif

namespace bitsavx512 {

// Both counts from one sum of eight lanes: each lane holds its decision-1
// count in the high half (counts stay below 2^31, so the halves never mix).
inline void sumBoth(__m512i all, __m512i ones, std::int32_t* n, std::int32_t* n1) {
  const __m512i v = _mm512_add_epi64(all, _mm512_slli_epi64(ones, 32));
  const __m512i high = _mm512_shuffle_i64x2(v, v, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256i half = _mm512_castsi512_si256(_mm512_add_epi64(v, high));
  const __m128i quarter =
      _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  const std::uint64_t sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(quarter)) +
                            static_cast<std::uint64_t>(_mm_extract_epi64(quarter, 1));
  *n = static_cast<std::int32_t>(sum & 0xffffffffu);
  *n1 = static_cast<std::int32_t>(sum >> 32);
}

struct Pop {
  static void andCount(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                       int words, std::int32_t* n, std::int32_t* n1) {
    __m512i all = _mm512_setzero_si512(), ones = _mm512_setzero_si512();
    for (int w = 0; w < words; w += 8) {
      const __m512i zw = _mm512_loadu_si512(z + w);
      all = _mm512_add_epi64(all,
                             _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(x + w), zw)));
      ones = _mm512_add_epi64(
          ones, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(xy + w), zw)));
    }
    sumBoth(all, ones, n, n1);
  }
};

#include "bits/CutKernelsBody.h"

}  // namespace bitsavx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Outside the target region: a plain call into it.
void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  bitsavx512::andCounts(x, xy, xCount, z, zCount, words, all, ones);
}

const CutKernels avx512CutKernels = bitsavx512::kernels;

}  // namespace zelvora

#else

namespace zelvora {

// Other processors never select this path; it counts like the portable one.
void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  andCountsPortable(x, xy, xCount, z, zCount, words, all, ones);
}

}  // namespace zelvora

#endif
