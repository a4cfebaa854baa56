#include "bits/Popcount.h"

#include <bitset>
#include <cstddef>

#include "bits/CutKernels.h"

// Built with the baseline flags: the compiler's popcount of a word runs on
// any processor (a table-free bit trick where the instruction is missing).
namespace bitsportable {

inline int popcount64(std::uint64_t w) {
#if defined(__GNUC__)
  return __builtin_popcountll(w);
#else
  return static_cast<int>(std::bitset<64>(w).count());
#endif
}

struct Pop {
  static void andCount(const std::uint64_t* x, const std::uint64_t* xy, const std::uint64_t* z,
                       int words, std::int32_t* n, std::int32_t* n1) {
    std::int32_t all = 0, ones = 0;
    for (int w = 0; w < words; ++w) {
      all += popcount64(x[w] & z[w]);
      ones += popcount64(xy[w] & z[w]);
    }
    *n = all;
    *n1 = ones;
  }
};

#include "bits/CutKernelsBody.h"

}  // namespace bitsportable

const CutKernels portableCutKernels = bitsportable::kernels;

void andCountsPortable(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                       const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                       std::int32_t* ones) {
  for (int p = 0; p < xCount; ++p) {
    for (int q = 0; q < zCount; ++q) {
      bitsportable::Pop::andCount(x + static_cast<std::ptrdiff_t>(p) * words,
                                  xy + static_cast<std::ptrdiff_t>(p) * words,
                                  z + static_cast<std::ptrdiff_t>(q) * words, words,
                                  &all[p * zCount + q], &ones[p * zCount + q]);
    }
  }
}

bool popcountPathSupported(PopcountPath path) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  switch (path) {
    case PortablePopcount:
      return true;
    case AVX2Popcount:
      return __builtin_cpu_supports("avx2");
    case AVX512Popcount:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vpopcntdq");
  }
  return false;
#else
  return path == PortablePopcount;
#endif
}

PopcountPath fastestPopcountPath() {
  if (popcountPathSupported(AVX512Popcount)) return AVX512Popcount;
  if (popcountPathSupported(AVX2Popcount)) return AVX2Popcount;
  return PortablePopcount;
}

AndCountKernel andCountKernel(PopcountPath path) {
  switch (path) {
    case AVX2Popcount:
      return andCountsAVX2;
    case AVX512Popcount:
      return andCountsAVX512;
    default:
      return andCountsPortable;
  }
}

const CutKernels& cutKernels(PopcountPath path) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == AVX2Popcount) return avx2CutKernels;
  if (path == AVX512Popcount) return avx512CutKernels;
#endif
  return portableCutKernels;
}

const char* popcountPathName(PopcountPath path) {
  switch (path) {
    case AVX2Popcount:
      return "avx2";
    case AVX512Popcount:
      return "avx512";
    default:
      return "portable";
  }
}
