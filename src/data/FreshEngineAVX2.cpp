// freshOutputsOfSeeds in the eight 32-bit lanes of AVX2 vectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/TargetRegion.h"
#include "data/FreshEngine.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zelvora {

// The lanes header is included within this region and namespace, so its templates are built for
// AVX2 and stay distinct from the AVX-512 file's.
ZELVORA_TARGET_BEGIN("avx2")

namespace freshavx2 {

struct Ops {
  using V = __m256i;
  static constexpr int kLanes = 8;
  static V load(const std::uint32_t* p) {
    // Unaligned access, since seedGroup passes plain uint32 arrays with no 32-byte alignment
    // guarantee.
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  static void store(std::uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  // Keeps the low 32 bits of each product, matching the wrapping multiplication in nextWord.
  static V mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
  static V bitAnd(V a, V b) { return _mm256_and_si256(a, b); }
  static V bitOr(V a, V b) { return _mm256_or_si256(a, b); }
  static V bitXor(V a, V b) { return _mm256_xor_si256(a, b); }
  template <int k>
  static V shr(V a) {
    // A logical shift fills with zeros, as the scalar code's unsigned shift does.
    return _mm256_srli_epi32(a, k);
  }
  template <int k>
  static V shl(V a) {
    return _mm256_slli_epi32(a, k);
  }
};

#include "data/FreshEngineLanes.h"

// Eight vectors side by side hide the multiplication's latency.
void seed(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  // Eight is the upper limit: kHeadBytes holds 512 of these vectors, so n = 63 still allows 512 /
  // 64 = 8 together, while n = 227 allows 512 / 228 = 2.
  seedInLanes<Ops, 8>(seeds, count, n, out);
}
}  // namespace freshavx2

ZELVORA_TARGET_END

void freshOutputsOfSeedsAVX2(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  freshavx2::seed(seeds, count, n, out);
}

}  // namespace zelvora

#else

namespace zelvora {

// Other processors never select this path.
void freshOutputsOfSeedsAVX2(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  freshOutputsOfSeedsPortable(seeds, count, n, out);
}

}  // namespace zelvora

#endif
