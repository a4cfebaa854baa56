// The 8-lane search, compiled for AVX2 and FMA: 256-bit vectors.

#include "core/OpenMP.h"
#include "vector/LaneCode.h"

#if defined(__x86_64__) || defined(__i386__)

// Every header that the templates below use comes before the target region,
// so that the inline functions and library templates it defines are compiled
// for any x86-64 processor; only what the region itself defines uses AVX2.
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
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "vector/LaneKernels.h"
#include "vector/VectorSearch.h"

namespace zelvora {

// The primitive operations, as functions whose address can be taken.
namespace avx2 {
inline __m256 set1(float x) { return _mm256_set1_ps(x); }
inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256 fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256 selectNonzero(__m256 x, __m256 ifNonzero, __m256 ifZero) {
  return _mm256_blendv_ps(ifNonzero, ifZero, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ));
}
inline __m256i set1i(int x) { return _mm256_set1_epi32(x); }
inline __m256i mulloi(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
inline __m256i addi(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }

constexpr __m256 (*log)(__m256) = log_scalar<8, __m256>;
}  // namespace avx2

void vectorVornAVX2(AlgInfo info, VectorDiscretizedFile<8>* file, VORNOutput& output) {
  vectorVorn<8, __m256, avx2::set1, avx2::mul, avx2::add, avx2::sub, avx2::fma, avx2::log, __m256i,
             avx2::set1i, avx2::mulloi, avx2::addi, avx2::div, avx2::selectNonzero>(std::move(info),
                                                                                    file, output);
}

void laneReduceCounterAVX2(int thresholdCount, const float* counter, int tupleSize, float* out,
                           int member) {
  vectorReduceCounter<__m256, avx2::set1, avx2::mul, avx2::add, avx2::fma, avx2::log, avx2::div,
                      avx2::selectNonzero>(thresholdCount, reinterpret_cast<const __m256*>(counter),
                                           tupleSize, reinterpret_cast<__m256*>(out), member);
}

void laneInformationGainAVX2(int cells, const float* counts0, const float* counts1, float* gains) {
  const __m256 sums = vectorInformationGain<__m256, avx2::set1, avx2::mul, avx2::add, avx2::fma,
                                            avx2::log, avx2::div, avx2::selectNonzero>(
      cells, reinterpret_cast<const __m256*>(counts0), reinterpret_cast<const __m256*>(counts1));
  std::memcpy(gains, &sums, sizeof sums);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace zelvora

#endif
