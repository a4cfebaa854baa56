// The popcount path compiled for AVX2: a nibble lookup (vpshufb) per byte,
// summed into 64-bit lanes by vpsadbw.
#include <algorithm>
#include <cstddef>

#include "bits/CutKernels.h"
#include "bits/Popcount.h"
#include "core/TargetRegion.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zelvora {

ZELVORA_TARGET_BEGIN("avx2")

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

// popcount(x AND z) and popcount(xy AND z) over `words` words in the four
// 64-bit lanes of one vector, the decision-1 count in each lane's high half
// (counts stay below 2^31, so the halves never mix).
inline __m256i countBoth(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                         int words) {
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
  return _mm256_add_epi64(all, _mm256_slli_epi64(ones, 32));
}

// popcount(x AND z) of four words, one per 64-bit lane.
[[gnu::always_inline]] inline __m256i andPop(const std::uint64_t* x, const std::uint64_t* z) {
  const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z)));
  return _mm256_sad_epu8(byteCounts(v), _mm256_setzero_si256());
}

// The vectors of the shared counts (VectorPop.h): four 64-bit lanes.
using Vec = __m256i;
constexpr int kVectorWords = 4;
[[gnu::always_inline]] inline Vec zeroVec() { return _mm256_setzero_si256(); }
[[gnu::always_inline]] inline Vec addVec(Vec a, Vec b) { return _mm256_add_epi64(a, b); }
// rest + in in each lane, in's count also in the lane's high half.
[[gnu::always_inline]] inline Vec packCounts(Vec rest, Vec in) {
  return _mm256_add_epi64(_mm256_add_epi64(rest, in), _mm256_slli_epi64(in, 32));
}
// The sum of the four lanes of v.
[[gnu::always_inline]] inline std::uint64_t laneSum(Vec v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(s, 1));
}
// laneSum of v[0] and of v[1] into sum[0] and sum[1], in one reduction.
[[gnu::always_inline]] inline void laneSumsTwo(const Vec* v, std::uint64_t* sum) {
  const __m256i pairs =
      _mm256_add_epi64(_mm256_unpacklo_epi64(v[0], v[1]), _mm256_unpackhi_epi64(v[0], v[1]));
  const __m128i both =
      _mm_add_epi64(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  sum[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(both));
  sum[1] = static_cast<std::uint64_t>(_mm_extract_epi64(both, 1));
}

#include "bits/VectorPop.h"

// Four discretizations finished at once: their cells in the 32-bit lanes
// of a 128-bit vector, their terms in the doubles of a 256-bit one.
struct Lanes {
  static constexpr int width = 4;
  using Acc = __m256i;  // one lane's popcounts, the counted class's in the high halves
  using Ints = __m128i;
  using Reals = __m256d;
  static Acc none() { return _mm256_setzero_si256(); }
  static Acc count(const std::uint64_t* x, const std::uint64_t* z, int words, WordRange r) {
    return countRange(x, z, words, r);
  }
  // countRange of every pair of a mask of x (X masks, `words` apart) and
  // of z (Z masks) into out[p * Z + q]: the four-lane popcount takes too
  // many registers to keep a grid's counts in them.
  template <int X, int Z>
  static void countGrid(const std::uint64_t* x, const std::uint64_t* z, int words, WordRange r,
                        Acc* out) {
    for (int p = 0; p < X; ++p) {
      for (int q = 0; q < Z; ++q) {
        out[p * Z + q] = countRange(x + p * words, z + q * words, words, r);
      }
    }
  }
  // countGrid of B grids of x (grid p's masks from x[p]) with one z into
  // out[p * X * Z + q].
  template <int X, int Z, int B>
  static void countBlock(const std::uint64_t* const* x, const std::uint64_t* z, int words,
                         WordRange r, Acc* out) {
    for (int p = 0; p < B; ++p) countGrid<X, Z>(x[p], z, words, r, out + p * X * Z);
  }
  // The four accumulators summed at once, transposed: lane l of the sum is
  // the total of v[l]'s four words.
  [[gnu::always_inline]] static void reduce(const Acc* v, Ints* all, Ints* ones) {
    const __m256i p0 =
        _mm256_add_epi64(_mm256_unpacklo_epi64(v[0], v[1]), _mm256_unpackhi_epi64(v[0], v[1]));
    const __m256i p1 =
        _mm256_add_epi64(_mm256_unpacklo_epi64(v[2], v[3]), _mm256_unpackhi_epi64(v[2], v[3]));
    const __m256i sum = _mm256_add_epi64(_mm256_permute2x128_si256(p0, p1, 0x20),
                                         _mm256_permute2x128_si256(p0, p1, 0x31));
    const __m256i halves =
        _mm256_permutevar8x32_epi32(sum, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    *all = _mm256_castsi256_si128(halves);
    *ones = _mm256_extracti128_si256(halves, 1);
  }
  // Tables one after another are gathered like any others.
  template <int Cells>
  static bool splitTables(const std::int32_t*, int, Ints*) {
    return false;
  }
  static Ints zeroInts() { return _mm_setzero_si128(); }
  static Ints splat(int x) { return _mm_set1_epi32(x); }
  static Ints steps() { return _mm_setr_epi32(0, 1, 2, 3); }
  static Ints firstLanes(int n) { return _mm_cmpgt_epi32(splat(n), steps()); }
  static Ints loadLive(const int* p, Ints live) { return _mm_maskload_epi32(p, live); }
  static Ints gatherLive(const std::int32_t* p, Ints at, Ints live) {
    return _mm_mask_i32gather_epi32(zeroInts(), p, at, live, 4);
  }
  static void store(std::int32_t* p, Ints v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static Ints add(Ints a, Ints b) { return _mm_add_epi32(a, b); }
  static Ints sub(Ints a, Ints b) { return _mm_sub_epi32(a, b); }
  static Ints times(Ints a, int x) { return _mm_mullo_epi32(a, splat(x)); }
  static Ints mul(Ints a, Ints b) { return _mm_mullo_epi32(a, b); }
  static Ints half(Ints a) { return _mm_srli_epi32(a, 1); }
  static Reals zeroReals() { return _mm256_setzero_pd(); }
  static Reals addReals(Reals a, Reals b) { return _mm256_add_pd(a, b); }
  // A whole vector with the plain store, which forwards its data to the
  // search's loads of the terms that follow.
  static void storeFirst(double* p, Reals v, int n) {
    if (n == width) {
      _mm256_storeu_pd(p, v);
    } else {
      _mm256_maskstore_pd(
          p, _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3)), v);
    }
  }
  static Reals subReals(Reals a, Reals b) { return _mm256_sub_pd(a, b); }
  // table[at] in every lane (the masked form: the plain one starts from an
  // undefined vector, which GCC warns of).
  static Reals gather(const double* table, Ints at) {
    const __m256d none = _mm256_setzero_pd();
    return _mm256_mask_i32gather_pd(none, table, at, _mm256_cmp_pd(none, none, _CMP_EQ_OQ), 8);
  }
};

#include "bits/CutKernelsBody.h"
#include "bits/OneLaneKernels.h"

}  // namespace bitsavx2

ZELVORA_TARGET_END

// Outside the target region: a plain call into it.
void andCountsAVX2(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                   const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                   std::int32_t* ones) {
  bitsavx2::andCounts(x, xy, xCount, z, zCount, words, all, ones);
}

const CutKernels avx2CutKernels = bitsavx2::kernels;
const CutKernels avx2OneLaneCutKernels = bitsavx2::onelane::kernels;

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
