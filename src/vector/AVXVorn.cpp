// The 4-lane search, compiled for AVX: 128-bit vectors, VEX encoded.

#include "core/TargetRegion.h"
#include "vector/LaneSearch.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

ZELVORA_TARGET_BEGIN("avx")

namespace zelvora {
namespace avx {

constexpr int W = 4;
using V = __m128;
using Vi = __m128i;

inline V set1(float x) { return _mm_set1_ps(x); }
inline V mul(V a, V b) { return _mm_mul_ps(a, b); }
inline V add(V a, V b) { return _mm_add_ps(a, b); }
inline V sub(V a, V b) { return _mm_sub_ps(a, b); }
// Without FMA the multiply-add is a multiply followed by an add.
inline V fma(V a, V b, V c) { return add(mul(a, b), c); }
inline V div(V a, V b) { return _mm_div_ps(a, b); }
inline V selectNonzero(V x, V ifNonzero, V ifZero) {
  return _mm_blendv_ps(ifNonzero, ifZero, _mm_cmp_ps(x, _mm_setzero_ps(), _CMP_EQ_OQ));
}
inline Vi set1i(int x) { return _mm_set1_epi32(x); }
inline Vi mulloi(Vi a, Vi b) { return _mm_mullo_epi32(a, b); }
inline Vi addi(Vi a, Vi b) { return _mm_add_epi32(a, b); }

#include "vector/LaneSearchBody.h"

}  // namespace avx
}  // namespace zelvora

ZELVORA_TARGET_END

#endif
