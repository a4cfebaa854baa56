/*
 * Builds the baseline word-at-a-time kernels and picks, at run time, which popcount path the
 * program uses. A caller takes a path from the processor probe, then passes it to the two
 * selectors, which return a function pointer or a reference to a kernel table. The selectors do
 * not probe the processor themselves.
 */
#include "bits/Popcount.h"

#include <algorithm>
#include <cstddef>

#include "bits/CutKernels.h"
#include "core/Processor.h"

namespace zelvora {

// Built with the baseline flags, so that it runs on any processor.
namespace bitsportable {

// The baseline of x86 has no popcount instruction: the compiler calls its
// library for each word.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
constexpr bool kPopcountCalls = true;
#else
constexpr bool kPopcountCalls = false;
#endif
#include "bits/WordPop.h"
// The kernels over that word count:
#include "bits/CutKernelsBody.h"

}  // namespace bitsportable

const CutKernels portableCutKernels = bitsportable::kernels;

void andCountsPortable(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                       const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                       std::int32_t* ones) {
  bitsportable::andCounts(x, xy, xCount, z, zCount, words, all, ones);
}

bool popcountPathSupported(PopcountPath path) {
  switch (path) {
    case PortablePopcount:
      return true;
    case POPCNTPopcount:
      return processorHas(kPOPCNT);
    case AVX2Popcount:
      return processorHas(kAVX2);
    case AVX512Popcount:
      return processorHas(kAVX2 | kAVX512F | kAVX512VPOPCNTDQ);
  }
  // Reached only by a value outside the enumerators, such as 7 cast to the type, which counts as
  // unsupported.
  return false;
}

// The order of these tests is the ranking; the enum values are not, since POPCNT is 3 but is tried
// after AVX2, which is 1.
PopcountPath fastestPopcountPath() {
  if (popcountPathSupported(AVX512Popcount)) return AVX512Popcount;
  if (popcountPathSupported(AVX2Popcount)) return AVX2Popcount;
  if (popcountPathSupported(POPCNTPopcount)) return POPCNTPopcount;
  return PortablePopcount;
}

AndCountKernel andCountKernel(PopcountPath path) {
  switch (path) {
    case POPCNTPopcount:
      return andCountsPOPCNT;
    case AVX2Popcount:
      return andCountsAVX2;
    case AVX512Popcount:
      return andCountsAVX512;
    default:
      return andCountsPortable;
  }
}

// The AVX2 tables exist only in x86 builds, so naming them elsewhere would not link.
// andCountKernel needs no such guard, because andCountsAVX2 is defined on other processors too.
const CutKernels& cutKernels(PopcountPath path, bool oneLane) {
#if defined(__x86_64__) || defined(__i386__)
  // This path has a single table, so `oneLane` changes nothing here.
  if (path == POPCNTPopcount) return popcntCutKernels;
  if (path == AVX2Popcount) return oneLane ? avx2OneLaneCutKernels : avx2CutKernels;
  if (path == AVX512Popcount) return oneLane ? avx512OneLaneCutKernels : avx512CutKernels;
#else
  (void)path;
  (void)oneLane;
#endif
  return portableCutKernels;
}

// Leaves `oneLane` at false, so the answer never describes the one-lane tables.
int finishingLanes(PopcountPath path) { return cutKernels(path).lanes; }

const char* popcountPathName(PopcountPath path) {
  switch (path) {
    case POPCNTPopcount:
      return "POPCNT";
    case AVX2Popcount:
      return "AVX2";
    case AVX512Popcount:
      return "AVX-512 VPOPCNTDQ";
    default:
      return "portable";
  }
}

}  // namespace zelvora
