// The 4-lane search, compiled for AVX: 128-bit vectors, VEX encoded.

#include "core/OpenMP.h"
#include "vector/LaneCode.h"

#if defined(__x86_64__) || defined(__i386__)

// Every header that the templates below use comes before the target region,
// so that the inline functions and library templates it defines are compiled
// for any x86-64 processor; only what the region itself defines uses AVX.
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/AlignedMemory.h"
#include "core/Counter.h"
#include "core/OpenMP.h"
#include "core/TupleSearch.h"

// Clang has no target pragma; it attaches the attribute to every function.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "vector/LaneKernels.h"
#include "vector/VectorSearch.h"

namespace zelvora {

// The primitive operations, as functions whose address can be taken.
namespace avx {
inline __m128 set1(float x) { return _mm_set1_ps(x); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
inline __m128 selectNonzero(__m128 x, __m128 ifNonzero, __m128 ifZero) {
  return _mm_blendv_ps(ifNonzero, ifZero, _mm_cmp_ps(x, _mm_setzero_ps(), _CMP_EQ_OQ));
}
inline __m128i set1i(int x) { return _mm_set1_epi32(x); }
inline __m128i mulloi(__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }
inline __m128i addi(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }

// Without FMA the multiply-add is a multiply followed by an add.
constexpr __m128 (*fma)(__m128, __m128, __m128) = my_fma<__m128, mul, add>;
constexpr __m128 (*log)(__m128) = log_scalar<4, __m128>;
}  // namespace avx

void vectorVornAVX(AlgInfo info, VectorDiscretizedFile<4>* file, VORNOutput& output) {
  vectorVorn<4, __m128, avx::set1, avx::mul, avx::add, avx::sub, avx::fma, avx::log, __m128i,
             avx::set1i, avx::mulloi, avx::addi, avx::div, avx::selectNonzero>(std::move(info),
                                                                               file, output);
}

void laneReduceCounterAVX(int thresholdCount, const float* counter, int tupleSize, float* out,
                          int member) {
  vectorReduceCounter<__m128, avx::set1, avx::mul, avx::add, avx::fma, avx::log, avx::div,
                      avx::selectNonzero>(thresholdCount, reinterpret_cast<const __m128*>(counter),
                                          tupleSize, reinterpret_cast<__m128*>(out), member);
}

void laneInformationGainAVX(int cells, const float* counts0, const float* counts1, float* gains) {
  const __m128 sums = vectorInformationGain<__m128, avx::set1, avx::mul, avx::add, avx::fma,
                                            avx::log, avx::div, avx::selectNonzero>(
      cells, reinterpret_cast<const __m128*>(counts0), reinterpret_cast<const __m128*>(counts1));
  std::memcpy(gains, &sums, sizeof sums);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace zelvora

#endif
