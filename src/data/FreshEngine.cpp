#include "data/FreshEngine.h"

void freshOutputs(std::uint32_t seed, int n, std::uint32_t* out) {
  constexpr int kShift = 397;
  std::uint32_t word[kShift + kFreshOutputs];
  const int words = kShift + n;
  word[0] = seed;
  for (int i = 1; i < words; ++i) {
    word[i] = 1812433253u * (word[i - 1] ^ (word[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  for (int i = 0; i < n; ++i) {
    const std::uint32_t y = (word[i] & 0x80000000u) | (word[i + 1] & 0x7fffffffu);
    std::uint32_t x = word[i + kShift] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    x ^= x >> 11;
    x ^= (x << 7) & 0x9d2c5680u;
    x ^= (x << 15) & 0xefc60000u;
    x ^= x >> 18;
    out[i] = x;
  }
}
