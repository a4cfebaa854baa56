#pragma once

#include <cstdint>

namespace zelvora {

// Outputs a freshly seeded std::mt19937 can give without its whole state.
constexpr int kFreshOutputs = 227;

// Writes the first `n` outputs (n <= kFreshOutputs) of std::mt19937 seeded
// with `seed`. Output i of a fresh engine comes from state words i, i + 1 and
// i + 397 of the seeded state alone, so only the first 397 + n words are
// seeded and no full state is regenerated.
void freshOutputs(std::uint32_t seed, int n, std::uint32_t* out);

// freshOutputs for `count` seeds, the outputs of seed c at out + c * n. The
// seeding of one engine is a chain of dependent multiplications; several
// engines are seeded side by side so that their chains overlap.
// It runs in the vector lanes of AVX-512 or AVX2 where the processor has
// them, with the same outputs.
void freshOutputsOfSeeds(const std::uint32_t* seeds, int count, int n, std::uint32_t* out);

// The ways freshOutputsOfSeeds can run; call one only where
// seedingPathRuns(path) says the processor has what it needs.
enum class SeedingPath : int { Portable = 0, AVX2 = 1, AVX512 = 2 };
bool seedingPathRuns(SeedingPath path);
void freshOutputsOfSeedsOn(SeedingPath path, const std::uint32_t* seeds, int count, int n,
                           std::uint32_t* out);
void freshOutputsOfSeedsPortable(const std::uint32_t* seeds, int count, int n, std::uint32_t* out);
void freshOutputsOfSeedsAVX2(const std::uint32_t* seeds, int count, int n, std::uint32_t* out);
void freshOutputsOfSeedsAVX512(const std::uint32_t* seeds, int count, int n, std::uint32_t* out);

}  // namespace zelvora
