/*
 * Produces the first outputs of separately seeded std::mt19937 engines by running just the seeding
 * recurrence and tempering. freshOutputsOfSeeds picks the widest path the processor supports and
 * passes it to freshOutputsOfSeedsOn, which dispatches to the portable code or a vector version.
 * The portable code advances eight engines in step and leaves a short last group to freshOutputs.
 */
#include "data/FreshEngine.h"

#include <algorithm>

#include "core/Processor.h"

namespace zelvora {

namespace {

constexpr int kShift = 397;

// `i` is the index of the word being made, from 1 up; the arithmetic wraps modulo 2^32.
std::uint32_t nextWord(std::uint32_t word, int i) {
  return 1812433253u * (word ^ (word >> 30)) + static_cast<std::uint32_t>(i);
}

// Output i from state words i, i + 1 and i + 397.
std::uint32_t temper(std::uint32_t first, std::uint32_t second, std::uint32_t shifted) {
  const std::uint32_t y = (first & 0x80000000u) | (second & 0x7fffffffu);
  std::uint32_t x = shifted ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  x ^= x >> 11;
  x ^= (x << 7) & 0x9d2c5680u;
  x ^= (x << 15) & 0xefc60000u;
  x ^= x >> 18;
  return x;
}

}  // namespace

void freshOutputs(std::uint32_t seed, int n, std::uint32_t* out) {
  // At n = 227 the last output reads word 623, the final element; one more would overrun the
  // array.
  std::uint32_t word[kShift + kFreshOutputs];
  const int words = kShift + n;
  word[0] = seed;
  for (int i = 1; i < words; ++i) word[i] = nextWord(word[i - 1], i);
  for (int i = 0; i < n; ++i) out[i] = temper(word[i], word[i + 1], word[i + kShift]);
}

void freshOutputsOfSeedsPortable(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  constexpr int kLanes = 8;
  // Of each engine's state only words 0 .. n and 397 .. 397 + n - 1 are read.
  std::uint32_t head[kFreshOutputs + 1][kLanes], tail[kFreshOutputs][kLanes];
  for (int first = 0; first < count; first += kLanes) {
    const int lanes = std::min(kLanes, count - first);
    // With 11 seeds, the first eight fill a group and the other three are seeded singly.
    if (lanes < kLanes / 2) {
      // Too few to share the work of a full group.
      for (int l = 0; l < lanes; ++l) {
        freshOutputs(seeds[first + l], n, out + static_cast<std::ptrdiff_t>(first + l) * n);
      }
      break;
    }
    // A group of 4 to 7 seeds runs its spare lanes from seed 0; their results are never written
    // out.
    std::uint32_t word[kLanes] = {};
    for (int l = 0; l < lanes; ++l) word[l] = seeds[first + l];
    for (int l = 0; l < kLanes; ++l) head[0][l] = word[l];
    int i = 1;
    for (; i <= n; ++i) {
      for (int l = 0; l < kLanes; ++l) head[i][l] = word[l] = nextWord(word[l], i);
    }
    for (; i < kShift; ++i) {
      for (int l = 0; l < kLanes; ++l) word[l] = nextWord(word[l], i);
    }
    // `i` arrives here as exactly 397 because n < 397, so tail[0] holds word 397.
    for (; i < kShift + n; ++i) {
      for (int l = 0; l < kLanes; ++l) tail[i - kShift][l] = word[l] = nextWord(word[l], i);
    }
    for (int l = 0; l < lanes; ++l) {
      std::uint32_t* to = out + static_cast<std::ptrdiff_t>(first + l) * n;
      for (int j = 0; j < n; ++j) to[j] = temper(head[j][l], head[j + 1][l], tail[j][l]);
    }
  }
}

bool seedingPathRuns(SeedingPath path) {
  switch (path) {
    case SeedingPath::AVX2:
      return processorHas(kAVX2);
    case SeedingPath::AVX512:
      // The AVX-512 code is built for both features, so both must be present.
      return processorHas(kAVX2 | kAVX512F);
    default:
      return true;
  }
}

void freshOutputsOfSeedsOn(SeedingPath path, const std::uint32_t* seeds, int count, int n,
                           std::uint32_t* out) {
  switch (path) {
    case SeedingPath::AVX2:
      return freshOutputsOfSeedsAVX2(seeds, count, n, out);
    case SeedingPath::AVX512:
      return freshOutputsOfSeedsAVX512(seeds, count, n, out);
    default:
      return freshOutputsOfSeedsPortable(seeds, count, n, out);
  }
}

void freshOutputsOfSeeds(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  // Chosen on the first call and kept; initialization of a local static is thread-safe.
  static const SeedingPath fastest = seedingPathRuns(SeedingPath::AVX512) ? SeedingPath::AVX512
                                     : seedingPathRuns(SeedingPath::AVX2) ? SeedingPath::AVX2
                                                                          : SeedingPath::Portable;
  freshOutputsOfSeedsOn(fastest, seeds, count, n, out);
}

}  // namespace zelvora
