#pragma once

#include <cstdint>

namespace zelvora {

// Counting objects 64 at a time: the population counts of ANDed bit masks.
// Every mask holds `words` 64-bit words, a multiple of kWordBlock, with the
// bits past the last object zero.

// Words per mask are padded to a multiple of this: one 512-bit vector.
constexpr int kWordBlock = 8;

// The ways a kernel can count bits, by what the processor needs: nothing,
// AVX2, AVX-512 with VPOPCNTDQ, the POPCNT instruction.
enum PopcountPath : int {
  PortablePopcount = 0,
  AVX2Popcount = 1,
  AVX512Popcount = 2,
  POPCNTPopcount = 3
};

// For every mask p of `x` (xCount masks, one after another) and every mask q of
// `z` (zCount masks): all[p * zCount + q] = popcount(x_p AND z_q) and
// ones[p * zCount + q] = popcount(xy_p AND z_q), where xy holds the masks of x
// already ANDed with the decision.
using AndCountKernel = void (*)(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                                const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                                std::int32_t* ones);

void andCountsPortable(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                       const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                       std::int32_t* ones);
void andCountsPOPCNT(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones);
void andCountsAVX2(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                   const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                   std::int32_t* ones);
void andCountsAVX512(const std::uint64_t* x, const std::uint64_t* xy, int xCount,
                     const std::uint64_t* z, int zCount, int words, std::int32_t* all,
                     std::int32_t* ones);

// Whether this processor can run a path.
bool popcountPathSupported(PopcountPath path);

// The fastest path that this processor runs.
PopcountPath fastestPopcountPath();

// The kernel of a path (which must be supported).
AndCountKernel andCountKernel(PopcountPath path);

// The tuple kernels of a path (which must be supported): those that finish
// the cells of several discretizations at once in vector lanes where the
// path has them, or with `oneLane` those that finish one at a time.
struct CutKernels;
const CutKernels& cutKernels(PopcountPath path, bool oneLane = false);

// How many discretizations the path's tuple kernels finish at once.
int finishingLanes(PopcountPath path);

// Name of a path, for messages and benchmarks.
const char* popcountPathName(PopcountPath path);

}  // namespace zelvora
