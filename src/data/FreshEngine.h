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
void freshOutputsOfSeeds(const std::uint32_t* seeds, int count, int n, std::uint32_t* out);

}  // namespace zelvora
