#pragma once

// The seeding of freshOutputsOfSeeds in vector lanes, included inside the
// target region and the target's own namespace of a file that defines
// `Ops`: a vector `V` of Ops::kLanes 32-bit lanes and its operations (the
// file includes <algorithm>, <cstddef>, <cstdint> and data/FreshEngine.h
// before its target region). Several vectors go side by side, so that
// their chains of dependent multiplications overlap.

constexpr int kShift = 397;

template <class Ops>
inline typename Ops::V nextWords(typename Ops::V word, typename Ops::V i) {
  return Ops::add(Ops::mul(Ops::bitXor(word, Ops::template shr<30>(word)), Ops::set1(1812433253u)),
                  i);
}

template <class Ops>
inline typename Ops::V temperWords(typename Ops::V first, typename Ops::V second,
                                   typename Ops::V shifted) {
  using V = typename Ops::V;
  const V y = Ops::bitOr(Ops::bitAnd(first, Ops::set1(0x80000000u)),
                         Ops::bitAnd(second, Ops::set1(0x7fffffffu)));
  // All ones where y is odd: 0 - (y & 1).
  const V odd = Ops::sub(Ops::set1(0), Ops::bitAnd(y, Ops::set1(1)));
  V x = Ops::bitXor(Ops::bitXor(shifted, Ops::template shr<1>(y)),
                    Ops::bitAnd(odd, Ops::set1(0x9908b0dfu)));
  x = Ops::bitXor(x, Ops::template shr<11>(x));
  x = Ops::bitXor(x, Ops::bitAnd(Ops::template shl<7>(x), Ops::set1(0x9d2c5680u)));
  x = Ops::bitXor(x, Ops::bitAnd(Ops::template shl<15>(x), Ops::set1(0xefc60000u)));
  return Ops::bitXor(x, Ops::template shr<18>(x));
}

// Vectors of state words kept per engine lane: words 0 .. n of every engine
// (output j reads words j, j + 1 and j + 397), within this many bytes of
// stack.
constexpr std::size_t kHeadBytes = 16384;

// The first n outputs of `count` engines (count <= G * kLanes), seeds[c]'s
// at out + c * n.
template <class Ops, int G>
void seedGroup(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  using V = typename Ops::V;
  constexpr int L = Ops::kLanes;
  constexpr std::size_t kHeadVectors = kHeadBytes / sizeof(V);
  V head[kHeadVectors];
  std::uint32_t lanes[G * L] = {};
  std::copy(seeds, seeds + count, lanes);
  V word[G];
  for (int g = 0; g < G; ++g) head[g] = word[g] = Ops::load(lanes + g * L);
  int i = 1;
  for (; i <= n; ++i) {
    const V step = Ops::set1(static_cast<std::uint32_t>(i));
    for (int g = 0; g < G; ++g) head[i * G + g] = word[g] = nextWords<Ops>(word[g], step);
  }
  for (; i < kShift; ++i) {
    const V step = Ops::set1(static_cast<std::uint32_t>(i));
    for (int g = 0; g < G; ++g) word[g] = nextWords<Ops>(word[g], step);
  }
  // Word 397 + j completes output j.
  for (int j = 0; j < n; ++j, ++i) {
    const V step = Ops::set1(static_cast<std::uint32_t>(i));
    for (int g = 0; g < G; ++g) {
      word[g] = nextWords<Ops>(word[g], step);
      Ops::store(lanes + g * L, temperWords<Ops>(head[j * G + g], head[(j + 1) * G + g], word[g]));
    }
    for (int c = 0; c < count; ++c) out[static_cast<std::ptrdiff_t>(c) * n + j] = lanes[c];
  }
}

// seedGroup<Ops, G> for the `vectors` asked, G at most kMostVectors.
template <class Ops, int G>
void seedVectors(int vectors, const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  if constexpr (G > 1) {
    if (vectors < G) return seedVectors<Ops, G - 1>(vectors, seeds, count, n, out);
  }
  seedGroup<Ops, G>(seeds, count, n, out);
}

// freshOutputsOfSeeds in groups of up to kMostVectors vectors, fewer where
// the outputs are many (their kept words must fit kHeadBytes) or the seeds
// few.
template <class Ops, int kMostVectors>
void seedInLanes(const std::uint32_t* seeds, int count, int n, std::uint32_t* out) {
  constexpr int L = Ops::kLanes;
  constexpr int kHeadVectors = static_cast<int>(kHeadBytes / sizeof(typename Ops::V));
  static_assert(kHeadVectors >= zelvora::kFreshOutputs + 1,
                "the kept words of one vector must fit");
  const int fit = std::max(1, std::min(kMostVectors, kHeadVectors / (n + 1)));
  for (int first = 0; first < count;) {
    const int left = count - first;
    if (left < 3) {
      // A vector's chain of multiplications is slower than one engine alone.
      for (int c = first; c < count; ++c) {
        zelvora::freshOutputs(seeds[c], n, out + static_cast<std::ptrdiff_t>(c) * n);
      }
      return;
    }
    const int vectors = std::min(fit, (left + L - 1) / L);
    const int taken = std::min(left, vectors * L);
    seedVectors<Ops, kMostVectors>(vectors, seeds + first, taken, n,
                                   out + static_cast<std::ptrdiff_t>(first) * n);
    first += taken;
  }
}
