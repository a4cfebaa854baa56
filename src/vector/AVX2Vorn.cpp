// The 8-lane search, compiled for AVX2 and FMA: 256-bit vectors.

#include "core/TargetRegion.h"
#include "vector/LaneSearch.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Supplies the lane count, vector types and operations that the shared search body expects, then
// includes that body inside this namespace and target region, which makes its functions the 8-lane
// versions.
ZELVORA_TARGET_BEGIN("avx2,fma")

namespace zelvora {
namespace avx2 {

constexpr int W = 8;
using V = __m256;
using Vi = __m256i;

inline V set1(float x) { return _mm256_set1_ps(x); }
inline V mul(V a, V b) { return _mm256_mul_ps(a, b); }
inline V add(V a, V b) { return _mm256_add_ps(a, b); }
inline V sub(V a, V b) { return _mm256_sub_ps(a, b); }
// Rounds once, after the addition, so gains can differ in the last bits from the 4-lane build,
// which also rounds the product.
inline V fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
inline V div(V a, V b) { return _mm256_div_ps(a, b); }
// The blend takes its second operand where the mask is set, hence ifZero comes second; a NaN lane
// compares unequal and takes ifNonzero.
inline V selectNonzero(V x, V ifNonzero, V ifZero) {
  return _mm256_blendv_ps(ifNonzero, ifZero, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ));
}
inline Vi set1i(int x) { return _mm256_set1_epi32(x); }
// Keeps the low 32 bits of each product, so counter positions must fit an int.
inline Vi mulloi(Vi a, Vi b) { return _mm256_mullo_epi32(a, b); }
inline Vi addi(Vi a, Vi b) { return _mm256_add_epi32(a, b); }

#include "vector/LaneSearchBody.h"

}  // namespace avx2
}  // namespace zelvora

ZELVORA_TARGET_END

#endif
