// The word-at-a-time popcount path compiled for the POPCNT instruction, which
// x86-64 processors without AVX2 mostly have and the baseline lacks.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bits/CutKernels.h"
#include "bits/Popcount.h"
#include "core/TargetRegion.h"

namespace zelvora {

#if defined(__x86_64__) || defined(__i386__)

ZELVORA_TARGET_BEGIN("popcnt")

namespace bitspopcnt {

constexpr bool kPopcountCalls = false;
#include "bits/WordPop.h"
// The kernels over that word count:
#include "bits/CutKernelsBody.h"

}  // namespace bitspopcnt

void andCountsPOPCNT(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  bitspopcnt::andCounts(x, xy, xCount, z, zCount, words, all, ones);
}

ZELVORA_TARGET_END

const CutKernels popcntCutKernels = bitspopcnt::kernels;

#else

// Other processors never select this path; it counts like the portable one.
void andCountsPOPCNT(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones) {
  andCountsPortable(x, xy, xCount, z, zCount, words, all, ones);
}

#endif

}  // namespace zelvora
