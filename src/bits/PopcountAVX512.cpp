// The popcount path compiled for AVX-512 with the vector popcount
// (VPOPCNTDQ): eight words per instruction.
#include <algorithm>
#include <cstddef>

#include "bits/CutKernels.h"
#include "bits/Popcount.h"
#include "core/TargetRegion.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12 warns, wrongly, that the undefined vectors inside its own AVX-512
// intrinsics may be used uninitialized; the build silences that warning for
// this file (CMakeLists.txt), since R's checks refuse pragmas that do, and
// the kernels use the zero-masked forms (maskz, all lanes kept), which start
// from zero, where R's build would still see it.
#include <immintrin.h>

namespace zelvora {

ZELVORA_TARGET_BEGIN("avx2,avx512f,avx512vpopcntdq")

namespace bitsavx512 {

// popcount(x AND z) and popcount(xy AND z) over `words` words in the eight
// 64-bit lanes of one vector, the decision-1 count in each lane's high half
// (counts stay below 2^31, so the halves never mix).
inline __m512i countBoth(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                         int words) {
  __m512i all = _mm512_setzero_si512(), ones = _mm512_setzero_si512();
  for (int w = 0; w < words; w += 8) {
    const __m512i zw = _mm512_loadu_si512(z + w);
    all =
        _mm512_add_epi64(all, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(x + w), zw)));
    ones = _mm512_add_epi64(ones,
                            _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(xy + w), zw)));
  }
  return _mm512_add_epi64(all, _mm512_maskz_slli_epi64(0xff, ones, 32));
}

// popcount(x AND z) of eight words, one per lane.
[[gnu::always_inline]] inline __m512i andPop(const std::uint64_t* x, const std::uint64_t* z) {
  return _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(x), _mm512_loadu_si512(z)));
}

// The vectors of the shared counts (VectorPop.h): eight 64-bit lanes.
using Vec = __m512i;
constexpr int kVectorWords = 8;
[[gnu::always_inline]] inline Vec zeroVec() { return _mm512_setzero_si512(); }
[[gnu::always_inline]] inline Vec addVec(Vec a, Vec b) { return _mm512_add_epi64(a, b); }
// rest + in in each lane, in's count also in the lane's high half.
[[gnu::always_inline]] inline Vec packCounts(Vec rest, Vec in) {
  return _mm512_add_epi64(_mm512_add_epi64(rest, in), _mm512_maskz_slli_epi64(0xff, in, 32));
}
// The sum of the eight lanes of v.
[[gnu::always_inline]] inline std::uint64_t laneSum(Vec v) {
  const __m512i high = _mm512_maskz_shuffle_i64x2(0xff, v, v, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256i half = _mm512_maskz_extracti64x4_epi64(0xf, _mm512_add_epi64(v, high), 0);
  const __m128i quarter =
      _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(quarter)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(quarter, 1));
}
// laneSum of v[0] and of v[1] into sum[0] and sum[1], in one reduction.
[[gnu::always_inline]] inline void laneSumsTwo(const Vec* v, std::uint64_t* sum) {
  // Lane pairs of v[0] and v[1] side by side, then halved twice.
  const __m512i pairs = _mm512_add_epi64(_mm512_maskz_unpacklo_epi64(0xff, v[0], v[1]),
                                         _mm512_maskz_unpackhi_epi64(0xff, v[0], v[1]));
  const __m512i high = _mm512_maskz_shuffle_i64x2(0xff, pairs, pairs, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256i half = _mm512_maskz_extracti64x4_epi64(0xf, _mm512_add_epi64(pairs, high), 0);
  const __m128i both =
      _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  sum[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(both));
  sum[1] = static_cast<std::uint64_t>(_mm_extract_epi64(both, 1));
}

#include "bits/VectorPop.h"

// Eight discretizations finished at once: their cells in the 32-bit lanes
// of a 256-bit vector, their terms in the doubles of a 512-bit one.
struct Lanes {
  static constexpr int width = 8;
  using Acc = __m512i;  // one lane's popcounts, the counted class's in the high halves
  using Ints = __m256i;
  using Reals = __m512d;
  static Acc none() { return _mm512_setzero_si512(); }
  static Acc count(const std::uint64_t* x, const std::uint64_t* z, int words, WordRange r) {
    return countRange(x, z, words, r);
  }
  // countRange of every pair of a mask of x (X masks, `words` apart) and
  // of z (Z masks) into out[p * Z + q], each mask loaded once per vector.
  template <int X, int Z>
  [[gnu::always_inline]] static void countGrid(const std::uint64_t* x, const std::uint64_t* z,
                                               int words, WordRange r, Acc* out) {
    __m512i rest[X * Z], in[X * Z];
    for (int p = 0; p < X * Z; ++p) rest[p] = in[p] = _mm512_setzero_si512();
    int w = 0;
    for (; w < r.from; w += 8) gridStep<X, Z>(x + w, z + w, words, rest);
    for (; w < r.to; w += 8) gridStep<X, Z>(x + w, z + w, words, in);
    for (; w < words; w += 8) gridStep<X, Z>(x + w, z + w, words, rest);
    for (int p = 0; p < X * Z; ++p) {
      out[p] = _mm512_add_epi64(_mm512_add_epi64(rest[p], in[p]),
                                _mm512_maskz_slli_epi64(0xff, in[p], 32));
    }
  }
  template <int X, int Z>
  [[gnu::always_inline]] static void gridStep(const std::uint64_t* x, const std::uint64_t* z,
                                              int words, __m512i* acc) {
    __m512i zw[Z];
    for (int q = 0; q < Z; ++q) zw[q] = _mm512_loadu_si512(z + q * words);
    for (int p = 0; p < X; ++p) {
      const __m512i xw = _mm512_loadu_si512(x + p * words);
      for (int q = 0; q < Z; ++q) {
        acc[p * Z + q] =
            _mm512_add_epi64(acc[p * Z + q], _mm512_popcnt_epi64(_mm512_and_si512(xw, zw[q])));
      }
    }
  }
  // countGrid of B grids of x (grid p's masks from x[p]) with one z into
  // out[p * X * Z + q], each of z's masks loaded once per vector for all.
  template <int X, int Z, int B>
  [[gnu::always_inline]] static void countBlock(const std::uint64_t* const* x,
                                                const std::uint64_t* z, int words, WordRange r,
                                                Acc* out) {
    constexpr int G = X * Z;
    __m512i rest[B * G], in[B * G];
    for (int p = 0; p < B * G; ++p) rest[p] = in[p] = _mm512_setzero_si512();
    int w = 0;
    for (; w < r.from; w += 8) blockStep<X, Z, B>(x, z, w, words, rest);
    for (; w < r.to; w += 8) blockStep<X, Z, B>(x, z, w, words, in);
    for (; w < words; w += 8) blockStep<X, Z, B>(x, z, w, words, rest);
    for (int p = 0; p < B * G; ++p) {
      out[p] = _mm512_add_epi64(_mm512_add_epi64(rest[p], in[p]),
                                _mm512_maskz_slli_epi64(0xff, in[p], 32));
    }
  }
  template <int X, int Z, int B>
  [[gnu::always_inline]] static void blockStep(const std::uint64_t* const* x,
                                               const std::uint64_t* z, int w, int words,
                                               __m512i* acc) {
    __m512i zw[Z];
    for (int q = 0; q < Z; ++q) zw[q] = _mm512_loadu_si512(z + q * words + w);
    for (int p = 0; p < B; ++p) {
      for (int i = 0; i < X; ++i) {
        const __m512i xw = _mm512_loadu_si512(x[p] + i * words + w);
        for (int q = 0; q < Z; ++q) {
          __m512i& a = acc[(p * X + i) * Z + q];
          a = _mm512_add_epi64(a, _mm512_popcnt_epi64(_mm512_and_si512(xw, zw[q])));
        }
      }
    }
  }
  // The eight accumulators summed at once, transposed: lane l of the sum
  // is the total of v[l]'s eight words.
  [[gnu::always_inline]] static void reduce(const Acc* v, Ints* all, Ints* ones) {
    __m512i pairs[4], quads[2];
    for (int k = 0; k < 4; ++k) {
      pairs[k] = _mm512_add_epi64(_mm512_maskz_unpacklo_epi64(0xff, v[2 * k], v[2 * k + 1]),
                                  _mm512_maskz_unpackhi_epi64(0xff, v[2 * k], v[2 * k + 1]));
    }
    for (int k = 0; k < 2; ++k) {
      quads[k] = _mm512_add_epi64(
          _mm512_maskz_shuffle_i64x2(0xff, pairs[2 * k], pairs[2 * k + 1], _MM_SHUFFLE(2, 0, 2, 0)),
          _mm512_maskz_shuffle_i64x2(0xff, pairs[2 * k], pairs[2 * k + 1],
                                     _MM_SHUFFLE(3, 1, 3, 1)));
    }
    const __m512i sum = _mm512_add_epi64(
        _mm512_maskz_shuffle_i64x2(0xff, quads[0], quads[1], _MM_SHUFFLE(2, 0, 2, 0)),
        _mm512_maskz_shuffle_i64x2(0xff, quads[0], quads[1], _MM_SHUFFLE(3, 1, 3, 1)));
    *all = _mm512_maskz_cvtepi64_epi32(0xff, sum);
    *ones = _mm512_maskz_cvtepi64_epi32(0xff, _mm512_maskz_srli_epi64(0xff, sum, 32));
  }
  // Lane l of to[i] = cell i of the l-th of n tables of Cells cells one
  // after another at p, where eight tables take at most 64 ints; false for
  // more.
  template <int Cells>
  [[gnu::always_inline]] static bool splitTables(const std::int32_t* p, int n, Ints* to) {
    constexpr int parts = (8 * Cells + 15) / 16;
    if constexpr (parts > 4) {
      return false;
    } else {
      const int count = Cells * n;
      __m512i part[4];
      for (int k = 0; k < 4; ++k) {
        const int left = k < parts ? std::clamp(count - 16 * k, 0, 16) : 0;
        part[k] = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << left) - 1), p + 16 * k);
      }
      const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
      const __m512i first = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(Cells));
      for (int i = 0; i < Cells; ++i) {
        // Lane l takes int l * Cells + i: from parts 0-1 below 32, else 2-3.
        const __m512i at = _mm512_add_epi32(first, _mm512_set1_epi32(i));
        __m512i x = _mm512_permutex2var_epi32(part[0], at, part[1]);
        if constexpr (parts > 2) {
          x = _mm512_mask_blend_epi32(_mm512_cmpge_epi32_mask(at, _mm512_set1_epi32(32)), x,
                                      _mm512_permutex2var_epi32(part[2], at, part[3]));
        }
        to[i] = _mm512_maskz_extracti64x4_epi64(0xf, x, 0);
      }
      return true;
    }
  }
  static Ints zeroInts() { return _mm256_setzero_si256(); }
  static Ints splat(int x) { return _mm256_set1_epi32(x); }
  static Ints steps() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  static Ints firstLanes(int n) { return _mm256_cmpgt_epi32(splat(n), steps()); }
  static Ints loadLive(const int* p, Ints live) { return _mm256_maskload_epi32(p, live); }
  static Ints gatherLive(const std::int32_t* p, Ints at, Ints live) {
    return _mm256_mask_i32gather_epi32(zeroInts(), p, at, live, 4);
  }
  static void store(std::int32_t* p, Ints v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static Ints add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
  static Ints sub(Ints a, Ints b) { return _mm256_sub_epi32(a, b); }
  static Ints times(Ints a, int x) { return _mm256_mullo_epi32(a, splat(x)); }
  static Ints mul(Ints a, Ints b) { return _mm256_mullo_epi32(a, b); }
  static Ints half(Ints a) { return _mm256_srli_epi32(a, 1); }
  static Reals zeroReals() { return _mm512_setzero_pd(); }
  static Reals addReals(Reals a, Reals b) { return _mm512_add_pd(a, b); }
  // A whole vector with the plain store: the search reads the terms back at
  // once, and a masked store does not forward its data to those loads.
  static void storeFirst(double* p, Reals v, int n) {
    if (n == width) {
      _mm512_storeu_pd(p, v);
    } else {
      _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << n) - 1), v);
    }
  }
  static Reals subReals(Reals a, Reals b) { return _mm512_sub_pd(a, b); }
  // table[at] in every lane (the masked form: the plain one starts from an
  // undefined vector).
  static Reals gather(const double* table, Ints at) {
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, at, table, 8);
  }
};

#include "bits/CutKernelsBody.h"
#include "bits/OneLaneKernels.h"

}  // namespace bitsavx512

ZELVORA_TARGET_END

// Outside the target region: a plain call into it.
void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  bitsavx512::andCounts(x, xy, xCount, z, zCount, words, all, ones);
}

const CutKernels avx512CutKernels = bitsavx512::kernels;
const CutKernels avx512OneLaneCutKernels = bitsavx512::onelane::kernels;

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
