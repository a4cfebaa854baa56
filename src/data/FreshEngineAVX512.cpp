// freshOutputsOfSeeds in the sixteen 32-bit lanes of AVX-512 vectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/TargetRegion.h"
#include "data/FreshEngine.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zelvora {

ZELVORA_TARGET_BEGIN("avx2,avx512f")

namespace freshavx512 {

// The zero-masked shifts, which start from zero, not from an undefined vector.
struct Ops {
  using V = __m512i;
  static constexpr int kLanes = 16;
  static V load(const std::uint32_t* p) {
    return _mm512_loadu_si512(reinterpret_cast<const V*>(p));
  }
  static void store(std::uint32_t* p, V v) { _mm512_storeu_si512(reinterpret_cast<V*>(p), v); }
  static V set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static V add(V a, V b) { return _mm512_add_epi32(a, b); }
  static V sub(V a, V b) { return _mm512_sub_epi32(a, b); }
  static V mul(V a, V b) { return _mm512_mullo_epi32(a, b); }
  static V bitAnd(V a, V b) { return _mm512_and_si512(a, b); }
  static V bitOr(V a, V b) { return _mm512_or_si512(a, b); }
  static V bitXor(V a, V b) { return _mm512_xor_si512(a, b); }
  template <int k>
  static V shr(V a) {
    return _mm512_maskz_srli_epi32(0xffff, a, k);
  }
  template <int k>
  static V shl(V a) {
    return _mm512_maskz_slli_epi32(0xffff, a, k);
  }
};

#include "data/FreshEngineLanes.h"

// Sixteen vectors side by side hide the multiplication's latency (12.6 ns an
// engine against 17.5 at eight, four outputs each, one thread).
void seed(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  seedInLanes<Ops, 16>(seeds, count, n, out);
}
}  // namespace freshavx512

ZELVORA_TARGET_END

void freshOutputsOfSeedsAVX512(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  freshavx512::seed(seeds, count, n, out);
}

}  // namespace zelvora

#else

namespace zelvora {

// Other processors never select this path.
void freshOutputsOfSeedsAVX512(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  freshOutputsOfSeedsPortable(seeds, count, n, out);
}

}  // namespace zelvora

#endif
