// The popcount path compiled for AVX-512 with the vector popcount
// (VPOPCNTDQ): eight words per instruction.
#include "bits/Popcount.h"

#include <cstddef>

#include "bits/CutKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vpopcntdq"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vpopcntdq")
#endif

namespace bitsavx512 {

// Sum of the eight lanes (the library's reductions trip a false warning of GCC 12).
inline std::int32_t sum64(__m512i v) {
  alignas(64) std::int64_t lanes[8];
  _mm512_store_si512(lanes, v);
  return static_cast<std::int32_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] +
                                   lanes[5] + lanes[6] + lanes[7]);
}

struct Pop {
  static void andCount(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                       int words, std::int32_t* n, std::int32_t* n1) {
    __m512i all = _mm512_setzero_si512(), ones = _mm512_setzero_si512();
    for (int w = 0; w < words; w += 8) {
      const __m512i zw = _mm512_loadu_si512(z + w);
      all = _mm512_add_epi64(all, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(x + w), zw)));
      ones = _mm512_add_epi64(ones, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(xy + w), zw)));
    }
    *n = sum64(all);
    *n1 = sum64(ones);
  }
};

#include "bits/CutKernelsBody.h"

}  // namespace bitsavx512

void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  for (int p = 0; p < xCount; ++p) {
    for (int q = 0; q < zCount; ++q) {
      bitsavx512::Pop::andCount(x + static_cast<std::ptrdiff_t>(p) * words,
                                xy + static_cast<std::ptrdiff_t>(p) * words,
                                z + static_cast<std::ptrdiff_t>(q) * words, words,
                                &all[p * zCount + q], &ones[p * zCount + q]);
    }
  }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const CutKernels avx512CutKernels = bitsavx512::kernels;

#else

// Other processors never select this path; it counts like the portable one.
void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  andCountsPortable(x, xy, xCount, z, zCount, words, all, ones);
}

#endif
