#include "bits/BitMasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bits/Popcount.h"
#include "core/Scheduler.h"
#include "core/Threads.h"

namespace zelvora {

int maskWords(int objects) {
  const int words = (std::max(objects, 0) + 63) / 64;
  return std::max(kWordBlock, (words + kWordBlock - 1) / kWordBlock * kWordBlock);
}

static std::unique_ptr<std::uint64_t[], AlignedRelease> zeroedWords(std::size_t count) {
  void* memory = alignedAllocate(count * sizeof(std::uint64_t), 64);
  if (!memory) throw std::bad_alloc();
  std::memset(memory, 0, count * sizeof(std::uint64_t));
  return std::unique_ptr<std::uint64_t[], AlignedRelease>(static_cast<std::uint64_t*>(memory));
}

// The decision parts' objects of every class from the class masks: the
// last class has what the others leave.
static void countCut(const std::uint64_t* masks, int objects, int classes, int words,
                     const CutCounts& counts) {
  const int kept = classes - 1;
  std::int32_t restAll = objects;
  for (int k = 0; k < kept; ++k) {
    std::int32_t n = 0;
    for (int w = 0; w < words; ++w) n += __builtin_popcountll(masks[k * words + w]);
    counts.all[k] = n;
    restAll -= n;
  }
  counts.all[kept] = restAll;
  for (int p = 0; p < counts.parts; ++p) {
    const std::uint64_t* decision = counts.decision + static_cast<std::size_t>(p) * words;
    std::int32_t* ones = counts.ones + p * counts.onesStride;
    std::int32_t restOnes = 0;
    for (int w = 0; w < words; ++w) restOnes += __builtin_popcountll(decision[w]);
    for (int k = 0; k < kept; ++k) {
      std::int32_t n1 = 0;
      for (int w = 0; w < words; ++w) n1 += __builtin_popcountll(masks[k * words + w] & decision[w]);
      ones[k] = n1;
      restOnes -= n1;
    }
    ones[kept] = restOnes;
  }
}

void packClasses(const int* classOf, int objects, int classes, int words, std::uint64_t* masks,
                 const CutCounts& counts) {
  const int kept = classes - 1;
  // A word at a time, without branches: bit b of mask k is whether its
  // object's class is k.
  for (int w = 0; w < words; ++w) {
    const int* run = classOf + w * 64;
    for (int k = 0; k < kept; ++k) {
      std::uint64_t bits = 0;
      for (int b = 0; b < 64; ++b) bits |= static_cast<std::uint64_t>(run[b] == k) << b;
      masks[k * words + w] = bits;
    }
  }
  countCut(masks, objects, classes, words, counts);
}

void rankCuts(BitMasks& m, int v) {
  const int D = m.discretizations;
  const std::size_t length = m.maskStride(v);
  // Equal classes give equal masks: sorting the discretizations by a hash of
  // their masks puts the candidates together, and only those are compared.
  std::vector<std::pair<std::uint64_t, int>> keys(D);
  for (int d = 0; d < D; ++d) {
    const std::uint64_t* masks = m.of(v, d);
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < length; ++i) h = (h ^ masks[i]) * 0xff51afd7ed558ccdull;
    keys[d] = {h ^ (h >> 29), d};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<int> first(D);  // the first discretization with d's classes
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t end = i;
    while (end < keys.size() && keys[end].first == keys[i].first) ++end;
    for (std::size_t j = i; j < end; ++j) {
      const int d = keys[j].second;
      first[d] = d;
      for (std::size_t e = i; e < j; ++e) {
        const int earlier = keys[e].second;
        if (first[earlier] == earlier &&
            std::memcmp(m.of(v, earlier), m.of(v, d), length * sizeof(std::uint64_t)) == 0) {
          first[d] = earlier;
          break;
        }
      }
    }
    i = end;
  }
  std::int32_t* rank = m.cutRank.data() + m.cutIndex(v, 0);
  std::int32_t distinct = 0;
  for (int d = 0; d < D; ++d) {
    if (first[d] == d) {
      const std::int32_t* all = m.allOf(v, d);
      const std::int32_t* full = std::find(all, all + m.classesOf(v), m.objects);
      m.rankFirst[m.cutIndex(v, distinct)] = d;
      m.rankConstant[m.cutIndex(v, distinct)] =
          full == all + m.classesOf(v) ? -1 : static_cast<std::int32_t>(full - all);
    }
    rank[d] = first[d] == d ? distinct++ : rank[first[d]];
  }
  m.distinctCuts[v] = distinct;
}

void collectCutSets(BitMasks& m) {
  const int words = m.cutSetWords();
  std::size_t size = 0;
  m.cutSetStart.assign(m.variables, -1);
  for (int v = 0; v < m.variables; ++v) {
    if (m.distinctCuts[v] > kMostSharedClassings) continue;
    m.cutSetStart[v] = static_cast<std::int64_t>(size);
    size += static_cast<std::size_t>(m.distinctCuts[v]) * words;
  }
  m.cutSets.assign(size, 0);
  for (int v = 0; v < m.variables; ++v) {
    if (!m.hasCutSets(v)) continue;
    std::uint64_t* sets = m.cutSets.data() + m.cutSetStart[v];
    const std::int32_t* rank = m.cutRank.data() + m.cutIndex(v, 0);
    for (int d = 0; d < m.discretizations; ++d) {
      sets[rank[d] * words + d / 64] |= std::uint64_t{1} << (d % 64);
    }
  }
}

// Shapes `out` for variables of `variableClasses` classes and allocates its
// arrays, all zero, and the decision mask; the class masks only `withMasks`.
static void shapeMasks(int objects, const std::vector<int>& variableClasses, int D,
                       const int* decision, int decisionClasses, BitMasks& out,
                       bool withMasks = true) {
  const int variables = static_cast<int>(variableClasses.size());
  out.objects = objects;
  out.variables = variables;
  out.discretizations = D;
  out.variableClasses = variableClasses;
  out.classes = variableClasses.empty()
                    ? 2
                    : *std::max_element(variableClasses.begin(), variableClasses.end());
  // With masks, the objects of each decision class (an invalid one counted
  // as class 0) one after another from a whole vector of words on.
  out.decisionClasses = decisionClasses;
  out.classStart.assign(decisionClasses + 1, 0);
  out.slot.resize(std::max(objects, 0));
  if (withMasks) {
    std::vector<int> perClass(decisionClasses, 0);
    for (int o = 0; o < objects; ++o) {
      const int y = decision[o] >= 0 && decision[o] < decisionClasses ? decision[o] : 0;
      ++perClass[y];
    }
    std::vector<int> next(decisionClasses);
    for (int y = 0; y < decisionClasses; ++y) {
      next[y] = 64 * out.classStart[y];
      out.classStart[y + 1] = out.classStart[y] + (perClass[y] + 511) / 512 * kWordBlock;
    }
    for (int o = 0; o < objects; ++o) {
      const int y = decision[o] >= 0 && decision[o] < decisionClasses ? decision[o] : 0;
      out.slot[o] = next[y]++;
    }
    out.words = std::max(kWordBlock, out.classStart[decisionClasses]);
  } else {
    for (int o = 0; o < objects; ++o) out.slot[o] = o;
    out.words = maskWords(objects);
  }
  out.classStart[decisionClasses] = out.words;
  out.filled.assign(out.words, 0);
  for (int o = 0; o < objects; ++o) out.filled[out.slot[o] / 64] |= std::uint64_t{1} << (out.slot[o] % 64);
  out.maskStart.resize(variables);
  out.countStart.resize(variables);
  std::size_t maskWords = 0, counts = 0;
  for (int v = 0; v < variables; ++v) {
    out.maskStart[v] = maskWords;
    out.countStart[v] = counts;
    maskWords += elementCount(D, out.maskStride(v));
    counts += elementCount(D, out.classesOf(v));
  }
  const std::size_t cuts = elementCount(variables, D);
  out.masks.reset();
  if (withMasks) out.masks = zeroedWords(std::max<std::size_t>(maskWords, 1));
  out.missingValues = false;
  const int parts = out.decisionParts();
  out.decision = zeroedWords(elementCount(parts, out.words));
  out.all.assign(counts, 0);
  out.ones.assign(elementCount(parts, out.all.size()), 0);
  out.decisionCounts.assign(decisionClasses, 0);
  // Repeated classings are found in the masks, where there are masks.
  const std::size_t ranked = withMasks ? cuts : 0;
  out.cutRank.assign(ranked, 0);
  out.distinctCuts.assign(withMasks ? variables : 0, 0);
  out.cutSets.clear();
  out.cutSetStart.clear();
  out.rankFirst.assign(ranked, 0);
  out.rankConstant.assign(ranked, -1);
  for (int o = 0; o < objects; ++o) {
    const int y = decision[o];
    if (y < 0 || y >= decisionClasses) continue;
    ++out.decisionCounts[y];
    if (y > 0) {
      out.decision[static_cast<std::size_t>(y - 1) * out.words + out.slot[o] / 64] |=
          std::uint64_t{1} << (out.slot[o] % 64);
    }
  }
  out.c1 = out.decisionCounts[1];
  out.c0 = objects - out.c1;
}

// Where the counts of variable v in discretization d of `out` go.
static CutCounts countsOf(BitMasks& out, int v, int d) {
  const std::size_t at = out.countIndex(v, d);
  return {out.decision.get(), out.decisionParts(), out.all.data() + at, out.ones.data() + at,
          out.onesStride()};
}

// Transposes the 64 x 64 bit matrix whose row r is a[r]: afterwards bit c
// of a[r] holds what bit r of a[c] held. Block by block, the upper right
// quarter is exchanged with the lower left one.
static void transposeBits(std::uint64_t* a) {
  std::uint64_t low = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, low ^= low << j) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & low;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

void replaceDecision(BitMasks& m, const int* decision) {
  const int parts = m.decisionParts();
  // The objects ordered by the new decision: as many of each class, so the
  // classes' words stay; every mask's bits move to the objects' new places.
  std::vector<int> next(m.decisionClasses), from(m.objects);
  for (int y = 0; y < m.decisionClasses; ++y) next[y] = 64 * m.classStart[y];
  for (int o = 0; o < m.objects; ++o) {
    const int y = decision[o] >= 0 && decision[o] < m.decisionClasses ? decision[o] : 0;
    from[o] = m.slot[o];
    m.slot[o] = next[y]++;
  }
  std::memset(m.decision.get(), 0, elementCount(parts, m.words) * sizeof(std::uint64_t));
  for (int o = 0; o < m.objects; ++o) {
    const int y = decision[o];
    if (y > 0 && y < m.decisionClasses) {
      m.decision[static_cast<std::size_t>(y - 1) * m.words + m.slot[o] / 64] |=
          std::uint64_t{1} << (m.slot[o] % 64);
    }
  }
  // Every mask moves by the same permutation of its bits, so 64 masks move
  // together: transposed, each bit place is one word of their 64 bits, which
  // moves as a whole, and transposed back. Blocks of 64 masks are shared out
  // over threads, then every variable's masks are counted again.
  std::size_t maskCount = 0;
  for (int v = 0; v < m.variables; ++v) {
    maskCount += static_cast<std::size_t>(m.discretizations) * m.masksOf(v);
  }
  const std::size_t places = static_cast<std::size_t>(m.words) * 64;
  std::atomic<bool> stop{false};
  // Units of about a nanosecond: a word transposed or moved, a word counted.
  const double blocks = std::ceil(maskCount / 64.0);
  const double moveWork = blocks * (2.0 * m.words * 200 + 2.0 * m.objects);
  UnitJob move;
  move.threads = teamForWork(moveWork);
  move.phases = {static_cast<std::int64_t>(blocks)};
  move.workPerThread = moveWork / move.threads;
  std::vector<std::vector<std::uint64_t>> scratch(move.threads);
  auto prepare = [&](int thread) { scratch[thread].assign(2 * places, 0); };
  auto run = [&](int thread, int, std::int64_t unit) {
    std::uint64_t* byPlace = scratch[thread].data();
    std::uint64_t* moved = byPlace + places;
    const std::size_t first = static_cast<std::size_t>(unit) * 64;
    const int rows = static_cast<int>(std::min<std::size_t>(64, maskCount - first));
    std::uint64_t* block = m.masks.get() + first * m.words;
    for (int w = 0; w < m.words; ++w) {
      std::uint64_t* a = byPlace + static_cast<std::size_t>(w) * 64;
      for (int r = 0; r < 64; ++r) {
        a[r] = r < rows ? block[static_cast<std::size_t>(r) * m.words + w] : 0;
      }
      transposeBits(a);
    }
    std::fill(moved, moved + places, 0);
    for (int o = 0; o < m.objects; ++o) moved[m.slot[o]] = byPlace[from[o]];
    for (int w = 0; w < m.words; ++w) {
      std::uint64_t* a = moved + static_cast<std::size_t>(w) * 64;
      transposeBits(a);
      for (int r = 0; r < rows; ++r) block[static_cast<std::size_t>(r) * m.words + w] = a[r];
    }
  };
  runUnits(move, stop, prepare, run);
  // The classes keep their objects; only each decision part's share of them
  // is counted again, by the fastest popcount the processor has.
  const AndCountKernel andCount = andCountKernel(fastestPopcountPath());
  const double countWork = static_cast<double>(maskCount) * parts * m.words;
  UnitJob count;
  count.threads = teamForWork(countWork);
  count.phases = {m.variables};
  count.workPerThread = countWork / count.threads;
  std::vector<std::vector<std::int32_t>> shares(count.threads);
  auto size = [&](int thread) {
    int most = 1;
    for (int v = 0; v < m.variables; ++v) most = std::max(most, m.masksOf(v));
    shares[thread].assign(2 * static_cast<std::size_t>(most) * parts, 0);
  };
  runUnits(count, stop, size, [&](int thread, int, std::int64_t unit) {
    const int v = static_cast<int>(unit), kept = m.masksOf(v);
    std::int32_t* share = shares[thread].data();
    for (int d = 0; d < m.discretizations; ++d) {
      const CutCounts counts = countsOf(m, v, d);
      // share[k * parts + p]: objects of class k in decision part p.
      andCount(m.of(v, d), m.of(v, d), kept, m.decision.get(), parts, m.words, share,
               share + static_cast<std::size_t>(kept) * parts);
      for (int p = 0; p < parts; ++p) {
        std::int32_t* ones = counts.ones + p * counts.onesStride;
        std::int32_t rest = m.decisionCounts[p + 1];
        for (int k = 0; k < kept; ++k) {
          ones[k] = share[k * parts + p];
          rest -= ones[k];
        }
        ones[kept] = rest;
      }
    }
  });
}

void masksOfFile(const DiscretizedFile& file, int thresholdCount, BitMasks& out,
                 int decisionClasses, const std::vector<int>& variableClasses) {
  shapeMasks(file.info.objects,
             variableClasses.empty() ? std::vector<int>(file.info.variables, thresholdCount + 1)
                                     : variableClasses,
             file.info.discretizationCount, file.decision, decisionClasses, out);
  std::vector<int> bySlot(static_cast<std::size_t>(out.words) * 64);
  for (int v = 0; v < out.variables; ++v) {
    for (int d = 0; d < out.discretizations; ++d) {
      toSlots(out, file.getVD(v, d), -1, bySlot.data());
      packClasses(bySlot.data(), out.objects, out.classesOf(v), out.words, out.of(v, d),
                  countsOf(out, v, d));
    }
    rankCuts(out, v);
  }
  collectCutSets(out);
}

#if defined(__SSE2__)
// The bits of the bytes of cls[0 .. 63] that equal `k`.
static std::uint64_t bytesEqual(const std::uint8_t* cls, std::uint8_t k) {
  const __m128i key = _mm_set1_epi8(static_cast<char>(k));
  std::uint64_t bits = 0;
  for (int j = 0; j < 4; ++j) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cls + 16 * j));
    bits |= static_cast<std::uint64_t>(
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, key))))
            << (16 * j);
  }
  return bits;
}
#else
static std::uint64_t bytesEqual(const std::uint8_t* cls, std::uint8_t k) {
  std::uint64_t bits = 0;
  for (int b = 0; b < 64; ++b) bits |= static_cast<std::uint64_t>(cls[b] == k) << b;
  return bits;
}
#endif

// Bits set in a word, without a call into the compiler's library where the
// baseline instruction set has no popcount instruction.
static std::int32_t bitsSet(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<std::int32_t>((x * 0x0101010101010101ull) >> 56);
}

// The bits of the n <= 64 values at x that are not greater than t: class 0
// of a single threshold (NaN is greater than nothing).
static std::uint64_t notAbove(const double* x, int n, double t) {
  std::uint64_t above = 0;
  int b = 0;
#if defined(__SSE2__)
  const __m128d key = _mm_set1_pd(t);
  for (; b + 2 <= n; b += 2) {
    const int pair = _mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(x + b), key));
    above |= static_cast<std::uint64_t>(pair) << b;
  }
#endif
  for (; b < n; ++b) above |= static_cast<std::uint64_t>(x[b] > t) << b;
  const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  return ~above & valid;
}

void packCuts(const double* values, const double* thresholds, int objects, int classes, int words,
              const std::uint64_t* filled, std::uint64_t* masks, const CutCounts& counts) {
  const int kept = classes - 1, thresholdCount = classes - 1;
  std::int32_t* const all = counts.all;
  auto decisionWord = [&](int p, int w) {
    return counts.decision[static_cast<std::size_t>(p) * words + w];
  };
  auto onesOf = [&](int p) { return counts.ones + p * counts.onesStride; };
  std::int32_t restAll = objects;
  for (int k = 0; k < kept; ++k) all[k] = 0;
  for (int p = 0; p < counts.parts; ++p) {
    for (int k = 0; k < kept; ++k) onesOf(p)[k] = 0;
  }
  for (int w = 0; w < words; ++w) {
    const int first = w * 64, n = filled[w] ? 64 : 0;
    if (thresholdCount == 1) {
      const std::uint64_t bits = n > 0 ? notAbove(values + first, n, thresholds[0]) & filled[w] : 0;
      masks[w] = bits;
      all[0] += bitsSet(bits);
      for (int p = 0; p < counts.parts; ++p) onesOf(p)[0] += bitsSet(bits & decisionWord(p, w));
      continue;
    }
    // Each object's class as a byte, 64 at a time; bits of no object have
    // none.
    alignas(16) std::uint8_t cls[64];
    std::memset(cls + n, 0xff, 64 - n);
    if (n > 0 && thresholdCount > 0) {
      const double* x = values + first;
      for (int b = 0; b < n; ++b) cls[b] = x[b] > thresholds[0];
      for (int i = 1; i < thresholdCount; ++i) {
        const double t = thresholds[i];
        for (int b = 0; b < n; ++b) cls[b] += x[b] > t;
      }
    }
    for (int k = 0; k < kept; ++k) {
      const std::uint64_t bits =
          n > 0 ? bytesEqual(cls, static_cast<std::uint8_t>(k)) & filled[w] : 0;
      masks[static_cast<std::size_t>(k) * words + w] = bits;
      all[k] += bitsSet(bits);
      for (int p = 0; p < counts.parts; ++p) onesOf(p)[k] += bitsSet(bits & decisionWord(p, w));
    }
  }
  for (int k = 0; k < kept; ++k) restAll -= all[k];
  all[kept] = restAll;
  // The last class has what the others leave.
  for (int p = 0; p < counts.parts; ++p) {
    std::int32_t restOnes = 0;
    for (int w = 0; w < words; ++w) restOnes += bitsSet(decisionWord(p, w));
    for (int k = 0; k < kept; ++k) restOnes -= onesOf(p)[k];
    onesOf(p)[kept] = restOnes;
  }
}

// Discretization `to` of variable v given the masks and counts of `from`,
// whose thresholds are the same.
static void copyCut(BitMasks& out, int v, int from, int to) {
  std::copy(out.of(v, from), out.of(v, from) + out.maskStride(v), out.of(v, to));
  const int classes = out.classesOf(v);
  for (int p = -1; p < out.decisionParts(); ++p) {
    // p = -1: the objects of each class; then those of each decision part.
    std::int32_t* counts = p < 0 ? out.all.data() : out.ones.data() + p * out.onesStride();
    std::copy(counts + out.countIndex(v, from), counts + out.countIndex(v, from) + classes,
              counts + out.countIndex(v, to));
  }
}

// Every variable's own class count.
static std::vector<int> classCountsOf(const DataFile& data, DiscretizationInfo info) {
  std::vector<int> classes(std::max(data.info.variables, 0));
  for (int v = 0; v < data.info.variables; ++v) {
    classes[v] = data.classCountOf(v, info.thresholdCount);
  }
  return classes;
}

// Whether variable v is counted through its classes: an unordered one, or
// one with a class of missing values; the others are counted straight from
// their thresholds.
static bool throughClasses(const DataFile& data, int v) {
  return data.levelsOf(v) > 0 || data.missingClassOf(v);
}

// The cuts of ordered variable v: its own thresholds in every discretization.
static DiscretizationInfo cutsOf(const DataFile& data, DiscretizationInfo info, int v) {
  info.thresholdCount = data.thresholdsOf(v, info.thresholdCount);
  return info;
}

void buildBitMasks(const DataFile& data, DiscretizationInfo info, BitMasks& out,
                   int decisionClasses) {
  const int objects = data.info.objects;
  const int variables = data.info.variables;
  const int D = info.discretizationCount;
  shapeMasks(objects, classCountsOf(data, info), D, data.decision.data(), decisionClasses, out);
  const int kept = out.classes - 1;

  // Variables are shared out over threads, which changes no class; the
  // second engines' outputs, which every variable reads, come first, on the
  // calling thread (a phase of their own would wait for every thread to
  // start). The workers stop between variables once an interrupt or a
  // failure is seen.
  const std::size_t scratchSize = elementCount(D, objects);
  const std::vector<std::uint32_t> second = secondOutputs(info);
  std::atomic<bool> stop{false};
  UnitJob job;
  // Units of about a nanosecond: seeding an engine's first words, comparing
  // every object with every threshold and packing it.
  const double work = std::max(D, 0) * (1000.0 + variables * (2000.0 + objects * (kept + 2.0)));
  job.threads = teamForWork(work);
  job.phases = {variables};
  job.workPerThread = work / job.threads;
  // Unordered variables and those with a class of missing values go through
  // their classes (each thread keeps its scratch); the others are packed
  // straight from their thresholds.
  std::vector<CountedVector<int>> scratch(job.threads), classSlots(job.threads);
  std::vector<CountedVector<double>> valueSlots(job.threads);
  const std::size_t slots = static_cast<std::size_t>(out.words) * 64;
  std::vector<VariableCuts> cuts(job.threads);
  auto run = [&](int thread, int, std::int64_t unit) {
    const int v = static_cast<int>(unit);
    const bool grouped = throughClasses(data, v);
    if (grouped) {
      scratch[thread].resize(scratchSize);
      discretizeVarInto(data, v, info, second.data(), scratch[thread].data(), cuts[thread], &stop);
    } else {
      cutThresholds(data, v, cutsOf(data, info, v), second.data(), cuts[thread]);
    }
    const int classes = out.classesOf(v);
    // The values or classes at the objects' bits.
    if (grouped) {
      classSlots[thread].resize(slots);
    } else {
      valueSlots[thread].resize(slots);
      toSlots(out, data.valuesOf(v, cuts[thread].column), 0.0, valueSlots[thread].data());
    }
    // Discretizations of the same thresholds as an earlier one (few whole
    // numbers give few classings) take its masks; a few earlier ones, each
    // of distinct thresholds, are compared.
    constexpr int kComparedCuts = 8;
    int distinct[kComparedCuts], kept = 0;
    const std::size_t t = static_cast<std::size_t>(classes - 1);
    const double* thresholds = cuts[thread].thresholds.data();
    for (int d = 0; d < D; ++d) {
      if (grouped) {
        toSlots(out, scratch[thread].data() + static_cast<std::size_t>(d) * objects, -1,
                classSlots[thread].data());
        packClasses(classSlots[thread].data(), objects, classes, out.words, out.of(v, d),
                    countsOf(out, v, d));
        continue;
      }
      const double* own = thresholds + d * t;
      const int* same = std::find_if(distinct, distinct + kept, [&](int e) {
        return std::memcmp(thresholds + e * t, own, t * sizeof(double)) == 0;
      });
      if (same != distinct + kept) {
        copyCut(out, v, *same, d);
        continue;
      }
      packCuts(valueSlots[thread].data(), own, objects, classes, out.words, out.filled.data(),
               out.of(v, d), countsOf(out, v, d));
      if (kept < kComparedCuts) distinct[kept++] = d;
    }
    rankCuts(out, v);
  };
  runUnits(job, stop, [](int) {}, run);
  collectCutSets(out);
}

namespace {

// One variable's counts in every discretization from the class of each
// object: `classOf(o)`, and decision[o] the object's decision class.
template <class ClassOf>
void countClasses(ClassOf classOf, const int* decision, int objects, int classes,
                  int decisionClasses, std::int32_t* hist) {
  std::fill(hist, hist + static_cast<std::size_t>(classes) * decisionClasses, 0);
  for (int o = 0; o < objects; ++o) ++hist[classOf(o) * decisionClasses + decision[o]];
}

// Every object's decision class, an invalid one counted as class 0 as the
// masks count it (with the objects no decision mask holds).
std::vector<int> decisionClassesOf(const int* decision, int objects, int decisionClasses) {
  std::vector<int> y(decision, decision + std::max(objects, 0));
  for (int& v : y) v = v >= 0 && v < decisionClasses ? v : 0;
  return y;
}

// The counts of variable v in discretization d of `out` from the objects of
// every (class, decision class) pair: hist[k * decisionClasses + y].
void storeCounts(BitMasks& out, int v, int d, const std::int32_t* hist) {
  const int K = out.decisionClasses;
  const std::size_t at = out.countIndex(v, d);
  for (int k = 0; k < out.classesOf(v); ++k) {
    std::int32_t n = 0;
    for (int y = 0; y < K; ++y) n += hist[k * K + y];
    out.all[at + k] = n;
    for (int p = 0; p < out.decisionParts(); ++p) {
      out.ones[p * out.onesStride() + at + k] = hist[k * K + p + 1];
    }
  }
}

// What one thread keeps from variable to variable.
struct CountScratch {
  VariableCuts cuts;
  // The values of the variable cut next, where they can be read in place
  // (a dense file): the pass over this variable's values asks for them, so
  // that they come from memory while it counts.
  const double* next = nullptr;
  // Every object's offset among the (decision class, bucket) counts, for
  // buckets counted `offsetStride` to a class.
  CountedVector<unsigned int> offsetOf;
  unsigned int offsetStride = 0;
  CountedVector<std::int32_t> totals;  // the objects of each decision class
  // The bucket of every value, the objects of every (bucket, decision
  // class) summed over the buckets before, whether a bucket holds a wanted
  // rank, and the values of those buckets with their decision classes.
  CountedVector<unsigned int> bucketOf;
  CountedVector<std::int32_t> before;
  CountedVector<unsigned int> belowAll;  // per bucket: the objects of the buckets before
  CountedVector<unsigned int> step;      // per bucket: 1 where it holds a wanted rank
  CountedVector<std::pair<double, int>> gathered;
  CountedVector<double> bucketValues;    // one wanted bucket's values, for selection
  CountedVector<std::int32_t> inBucket;  // (below, not above) a rank's value, per class
  CountedVector<unsigned int> bucketOfRank, startOf;  // per wanted rank
  CountedVector<unsigned int> slot;  // per bucket: where its next gathered value goes
  // rankCountsInSlots: per bucket its count and class-1 bits, and its slots.
  CountedVector<std::uint32_t> slotWord, slotStep;  // slotStep: per object
  CountedVector<std::uint16_t> slotObject;
  CountedVector<unsigned int> wanted;  // the distinct wanted ranks, ascending
  CountedVector<std::uint64_t> rankBits;    // a bit for every wanted rank
  CountedVector<unsigned int> indexOfRank;  // per wanted rank: its index in `wanted`
  CountedVector<double> rankValue;     // each one's threshold
  CountedVector<unsigned int> rankIndex;  // per threshold: its rank's index in `wanted`
  CountedVector<std::int32_t> notAbove;  // (rank, decision class): objects not above it
  CountedVector<int> classes;         // an unordered variable's, per discretization
  CountedVector<double> distinct;     // thresholds, ascending, padded with +inf
  CountedVector<std::int32_t> ranks;  // (rank among distinct, decision class)
  CountedVector<std::int32_t> hist;   // (class, decision class)
  CountedVector<std::pair<double, int>> order;  // one discretization's thresholds
};

// The counts of every discretization of one ordered variable from the (rank, decision class) counts of the objects not above each
// threshold (`notAbove`, the rank's index found for each threshold by
// `rankOf`): class k holds the objects above its k smallest thresholds and
// not above the next one. NaN thresholds pass nothing and count as none.
template <class RankOf>
void storeCutClasses(BitMasks& out, int v, const double* thresholds, RankOf rankOf,
                     const std::int32_t* notAbove, const std::int32_t* totals,
                     CountScratch& s) {
  const int D = out.discretizations, t = out.classesOf(v) - 1, K = out.decisionClasses;
  s.hist.resize(static_cast<std::size_t>(t + 1) * K);
  if (t == 1) {
    // One threshold: class 0 holds the objects not above it, with nothing
    // to order.
    std::int32_t* hist = s.hist.data();
    for (int d = 0; d < D; ++d) {
      const bool none = std::isnan(thresholds[d]);
      const std::int32_t* kept = none ? totals : notAbove + static_cast<std::size_t>(rankOf(d)) * K;
      for (int y = 0; y < K; ++y) {
        hist[y] = kept[y];
        hist[K + y] = totals[y] - kept[y];
      }
      storeCounts(out, v, d, hist);
    }
    return;
  }
  s.order.resize(t);
  std::pair<double, int>* order = s.order.data();
  for (int d = 0; d < D; ++d) {
    int valid = 0;
    for (int i = 0; i < t; ++i) {
      const double x = thresholds[static_cast<std::size_t>(d) * t + i];
      if (!std::isnan(x)) order[valid++] = {x, d * t + i};
    }
    std::sort(order, order + valid);
    const auto above = [&](int j, int y) {
      if (j == 0) return totals[y];
      if (j > valid) return std::int32_t{0};
      return totals[y] - notAbove[static_cast<std::size_t>(rankOf(order[j - 1].second)) * K + y];
    };
    std::int32_t* hist = s.hist.data();
    for (int k = 0; k <= t; ++k) {
      for (int y = 0; y < K; ++y) hist[k * K + y] = above(k, y) - above(k + 1, y);
    }
    storeCounts(out, v, d, hist);
  }
}

// The objects not above `threshold` (NaN is above none) and those of them
// in the mask `ones`, 64 at a time.
void countNotAbove(const double* values, int objects, double threshold, const std::uint64_t* ones,
                   std::int32_t& all, std::int32_t& inOnes) {
  std::int32_t n = 0, n1 = 0;
  for (int first = 0, w = 0; first < objects; first += 64, ++w) {
    const std::uint64_t bits = notAbove(values + first, std::min(64, objects - first), threshold);
    n += bitsSet(bits);
    n1 += bitsSet(bits & ones[w]);
  }
  all = n;
  inOnes = n1;
}

// The counts of every discretization of an ordered variable from its
// thresholds: each value's rank among the distinct thresholds (the number
// it is greater than; NaN is greater than none) found by a branchless
// binary search, counted once per decision class; a discretization's class
// k then holds the values greater than its k smallest thresholds and no
// more. Returns the number of NaN values.
int countByThresholds(const double* values, const int* decision, BitMasks& out, int v,
                      CountScratch& s) {
  const int D = out.discretizations, t = out.classesOf(v) - 1, K = out.decisionClasses;
  const double* thresholds = s.cuts.thresholds.data();
  s.distinct.clear();
  for (std::size_t i = 0; i < static_cast<std::size_t>(D) * t; ++i) {
    if (!std::isnan(thresholds[i])) s.distinct.push_back(thresholds[i]);
  }
  std::sort(s.distinct.begin(), s.distinct.end());
  s.distinct.erase(std::unique(s.distinct.begin(), s.distinct.end()), s.distinct.end());
  const int m = static_cast<int>(s.distinct.size());
  int span = 1;
  while (span <= m) span *= 2;
  s.distinct.resize(span - 1, std::numeric_limits<double>::infinity());
  // Four copies of the counts, object o in copy o % 4, so that increments
  // of the same few counts do not wait for each other.
  const std::size_t copy = static_cast<std::size_t>(span) * K;
  s.ranks.assign(4 * copy, 0);
  const double* u = s.distinct.data();
  std::int32_t* ranks = s.ranks.data();
  const int objects = out.objects;
  const auto rankOf = [&](double x) {
    int r = 0;
    for (int step = span / 2; step > 0; step /= 2) r += x > u[r + step - 1] ? step : 0;
    return r;
  };
  if (span == 2 && K == 2) {
    // Objects not above the one threshold, and those of class 1 among them,
    // by popcounts of 64 at a time.
    std::int32_t low = 0, lowOnes = 0;
    countNotAbove(values, objects, u[0], out.decisionOf(0), low, lowOnes);
    ranks[0] = low - lowOnes;
    ranks[1] = lowOnes;
    ranks[2] = objects - out.decisionCounts[1] - ranks[0];
    ranks[3] = out.decisionCounts[1] - lowOnes;
  } else {
    for (int o = 0; o < objects; ++o) {
      ++ranks[(o & 3) * copy + rankOf(values[o]) * K + decision[o]];
    }
    for (std::size_t i = 0; i < copy; ++i) {
      ranks[i] += ranks[copy + i] + ranks[2 * copy + i] + ranks[3 * copy + i];
    }
  }
  // Objects above each distinct threshold, per decision class: the sums of
  // the ranks past it, from the top down (in place, rank r holds those
  // above threshold r - 1).
  for (int r = span - 2; r >= 0; --r) {
    for (int y = 0; y < K; ++y) ranks[r * K + y] += ranks[(r + 1) * K + y];
  }
  // Objects not above each distinct threshold: all but those past its rank.
  s.notAbove.resize(static_cast<std::size_t>(std::max(m, 1)) * K);
  for (int q = 0; q < m; ++q) {
    for (int y = 0; y < K; ++y) s.notAbove[q * K + y] = ranks[y] - ranks[(q + 1) * K + y];
  }
  storeCutClasses(
      out, v, thresholds,
      [&](int i) { return static_cast<int>(std::lower_bound(u, u + m, thresholds[i]) - u); },
      s.notAbove.data(), ranks, s);
  return s.cuts.thresholds.empty() ? 0 : objects - static_cast<int>(s.cuts.numbers);
}

// The value at rank k (from 0) among the first members of slice[0, size):
// among a few, the one with at most k values below it and more than k not
// above it; among more, by selection in a copy (`work`).
double selectedValue(const std::pair<double, int>* slice, unsigned int size, unsigned int k,
                     CountedVector<double>& work) {
  if (size <= 32) {
    for (unsigned int i = 0; i < size; ++i) {
      const double x = slice[i].first;
      unsigned int less = 0, notAbove = 0;
      for (unsigned int j = 0; j < size; ++j) {
        less += slice[j].first < x;
        notAbove += slice[j].first <= x;
      }
      if (less <= k && k < notAbove) return x;
    }
  }
  work.resize(size);
  double* x = work.data();
  for (unsigned int i = 0; i < size; ++i) x[i] = slice[i].first;
  std::nth_element(x, x + k, x + size);
  return x[k];
}

// The threshold of each wanted rank and the objects of each decision class
// not above it (s.rankValue, s.notAbove) and of each class in all
// (s.totals), in two more passes over the values: each value's bucket of
// about four, evenly spaced from the least value to the greatest (so that
// buckets keep the order of the values), counted per decision class; the
// values of the few buckets that hold a wanted rank, gathered, and each
// rank's value selected among its bucket's. False where a wanted rank is in a
// bucket of more than 64 values, or (cutting ties at the nearer end) a
// threshold inside a run of ties that starts its bucket.
bool rankCountsByBuckets(const double* values, const int* y, unsigned int n, int K,
                         bool tieAware, CountScratch& s) {
  const double least = s.cuts.least, greatest = s.cuts.greatest;
  // About four values a bucket; eight for a few wanted ranks, whose
  // buckets are gathered cheaply, so that the sums over the buckets cost less.
  const unsigned int buckets =
      std::max(16u, std::min(n / (s.wanted.size() <= 4 ? 8 : 4), 1u << 16));
  const double scale = buckets / (greatest - least);
  if (!std::isfinite(scale) || !(scale > 0)) return false;
  // (x - least) * scale never decreases as x grows; the greatest may round
  // up to bucket `buckets`. Each value's bucket and the count of its
  // (decision class, bucket) in one pass: the counts are kept class by
  // class, `stride` buckets each, with every object's offset (its class's
  // counts, plus one) found once for all variables of this bucket count, so
  // that a value's entry is its bucket plus its offset, which bucketOf holds.
  const unsigned int stride = buckets + 2;
  if (s.offsetStride != stride || s.offsetOf.size() != n) {
    s.offsetOf.resize(n);
    for (unsigned int o = 0; o < n; ++o) {
      s.offsetOf[o] = static_cast<unsigned int>(y[o]) * stride + 1;
    }
    s.offsetStride = stride;
  }
  const unsigned int* __restrict offsetOf = s.offsetOf.data();
  s.bucketOf.resize(n);
  s.before.resize(static_cast<std::size_t>(stride) * K);
  std::memset(s.before.data(), 0, s.before.size() * sizeof(std::int32_t));
  unsigned int* __restrict bucketOf = s.bucketOf.data();
  std::int32_t* __restrict before = s.before.data();
  unsigned int o = 0;
#if defined(__SSE2__)
  // The conversion through int two at a time, truncating as a cast does.
  const __m128d from = _mm_set1_pd(least), by = _mm_set1_pd(scale);
  for (; o + 2 <= n; o += 2) {
    // One line of the next variable's values every eight values.
    if (s.next != nullptr && o % 8 == 0) __builtin_prefetch(s.next + o, 0, 2);
    const __m128i two = _mm_add_epi32(
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(values + o), from), by)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(offsetOf + o)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bucketOf + o), two);
    ++before[static_cast<unsigned int>(_mm_cvtsi128_si32(two))];
    ++before[static_cast<unsigned int>(_mm_cvtsi128_si32(_mm_shuffle_epi32(two, 1)))];
  }
#endif
  for (; o < n; ++o) {
    bucketOf[o] =
        static_cast<unsigned int>(static_cast<int>((values[o] - least) * scale)) + offsetOf[o];
    ++before[bucketOf[o]];
  }
  // Summed over the buckets before, one decision class at a time, and over
  // the classes: beforeOf(b, c) is then the objects of class c in the
  // buckets before b.
  for (int c = 0; c < K; ++c) {
    std::int32_t sum = 0;
    std::int32_t* counts = before + static_cast<std::size_t>(c) * stride;
    for (unsigned int b = 0; b < stride; ++b) counts[b] = sum += counts[b];
  }
  const auto beforeOf = [&](unsigned int b, int c) {
    return before[static_cast<std::size_t>(c) * stride + b];
  };
  s.belowAll.resize(stride);
  unsigned int* __restrict belowAll = s.belowAll.data();
  for (unsigned int b = 0; b < stride; ++b) belowAll[b] = 0;
  for (int c = 0; c < K; ++c) {
    for (unsigned int b = 0; b < stride; ++b) {
      belowAll[b] += static_cast<unsigned int>(beforeOf(b, c));
    }
  }
  const auto below = [&](unsigned int b) { return belowAll[b]; };  // objects in buckets before b
  // The bucket of each wanted rank, found walking up the buckets.
  s.bucketOfRank.resize(s.wanted.size());
  unsigned int* bucketOfRank = s.bucketOfRank.data();
  unsigned int b = 0;
  for (std::size_t r = 0; r < s.wanted.size(); ++r) {
    while (below(b + 1) <= s.wanted[r]) ++b;
    // A crowded bucket is a run of ties or a cluster, which cutThresholds
    // handles without sorting it.
    if (below(b + 1) - below(b) > 64) return false;
    bucketOfRank[r] = b;
  }
  // The values of the wanted buckets in bucket order, each wanted bucket's
  // from its start.
  s.slot.resize(buckets + 1);
  // All 0: a variable sets its wanted buckets' entries and clears them after.
  if (s.step.size() < buckets + 1) s.step.resize(buckets + 1, 0);
  s.startOf.resize(s.wanted.size());
  unsigned int* startOf = s.startOf.data();
  unsigned int* __restrict slot = s.slot.data();
  unsigned int placed = 0, wantedBuckets = 0;
  unsigned int few[4] = {~0u, ~0u, ~0u, ~0u};  // the first four wanted buckets
  for (std::size_t r = 0; r < s.wanted.size(); ++r) {
    const unsigned int rb = bucketOfRank[r];
    if (r == 0 || rb != bucketOfRank[r - 1]) {
      slot[rb] = placed;
      s.step[rb] = 1;
      placed += below(rb + 1) - below(rb);
      if (wantedBuckets < 4) few[wantedBuckets] = rb;
      ++wantedBuckets;
    }
    startOf[r] = slot[rb];
  }
#if !defined(__SSE2__)
  static_cast<void>(few);  // only the vector gather reads them
#endif
  std::pair<double, int>* __restrict placedAt;
  unsigned int i = 0;
#if defined(__SSE2__)
  if (wantedBuckets <= 4) {
    // Few wanted buckets: four buckets compared with each at a time, and
    // the few values that match placed one by one.
    s.gathered.resize(placed);
    placedAt = s.gathered.data();
    const __m128i w0 = _mm_set1_epi32(static_cast<int>(few[0]));
    const __m128i w1 = _mm_set1_epi32(static_cast<int>(few[1]));
    const __m128i w2 = _mm_set1_epi32(static_cast<int>(few[2]));
    const __m128i w3 = _mm_set1_epi32(static_cast<int>(few[3]));
    for (; i + 4 <= n; i += 4) {
      const __m128i four =
          _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bucketOf + i)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsetOf + i)));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(four, w0), _mm_cmpeq_epi32(four, w1)),
                       _mm_or_si128(_mm_cmpeq_epi32(four, w2), _mm_cmpeq_epi32(four, w3)));
      int hits = _mm_movemask_ps(_mm_castsi128_ps(hit));
      while (hits) {
        const unsigned int at = i + static_cast<unsigned int>(__builtin_ctz(hits));
        placedAt[slot[bucketOf[at] - offsetOf[at]]++] = {values[at], y[at]};
        hits &= hits - 1;
      }
    }
    for (; i < n; ++i) {
      const unsigned int k = bucketOf[i] - offsetOf[i];
      if (s.step[k]) placedAt[slot[k]++] = {values[i], y[i]};
    }
  } else
#endif
  {
    // Every other bucket writes over a spare entry of its own past them (no
    // branch on the bucket, and no chain of writes to one entry).
    for (unsigned int k = 0; k <= buckets; ++k) {
      if (s.step[k] == 0) slot[k] = placed + k;
    }
    s.gathered.resize(placed + buckets + 1);
    placedAt = s.gathered.data();
    const unsigned int* __restrict step = s.step.data();
    for (; i < n; ++i) {
      const unsigned int k = bucketOf[i] - offsetOf[i], at = slot[k];
      placedAt[at] = {values[i], y[i]};
      slot[k] = at + step[k];
    }
  }
  for (std::size_t r = 0; r < s.wanted.size(); ++r) s.step[bucketOfRank[r]] = 0;
  // Each wanted rank's value selected among its bucket's (a few dozen at
  // most), and the bucket's values below it and not above it counted per
  // decision class in one pass.
  s.rankValue.resize(s.wanted.size());
  s.notAbove.resize(s.wanted.size() * K);
  s.inBucket.resize(static_cast<std::size_t>(2) * K);
  for (std::size_t r = 0; r < s.wanted.size(); ++r) {
    const unsigned int rb = bucketOfRank[r], from = below(rb);
    const std::pair<double, int>* slice = s.gathered.data() + startOf[r];
    const unsigned int size = below(rb + 1) - from;
    const unsigned int p = s.wanted[r];
    const double t = selectedValue(slice, size, p - from, s.bucketValues);
    std::int32_t* lessOf = s.inBucket.data();  // per class: below t; then not above it
    std::int32_t* notAboveOf = lessOf + K;
    std::fill(lessOf, lessOf + 2 * K, 0);
    unsigned int lower = 0, upper = 0;  // values of the bucket below t, and not above it
    double under = -std::numeric_limits<double>::infinity();  // the largest below t
    for (unsigned int i = 0; i < size; ++i) {
      const double value = slice[i].first;
      const int c = slice[i].second;
      const bool less = value < t, notAbove = value <= t;
      lower += less;
      upper += notAbove;
      lessOf[c] += less;
      notAboveOf[c] += notAbove;
      if (less && value > under) under = value;
    }
    const unsigned int runStart = from + lower, runEnd = from + upper;
    double threshold = t;
    const std::int32_t* kept = notAboveOf;  // the bucket's values not above the threshold
    if (tieAware && p + 1 != runEnd && p + 1 < n) {
      if (lower == 0 && from > 0) return false;  // the value under the run is in another bucket
      threshold = cutNearerEnd(t, n, p, runStart, runEnd, lower > 0 ? under : t);
      if (threshold != t) kept = lessOf;
    }
    s.rankValue[r] = threshold;
    std::int32_t* counts = s.notAbove.data() + r * K;
    for (int c = 0; c < K; ++c) counts[c] = beforeOf(rb, c) + kept[c];
  }
  s.totals.resize(K);
  for (int c = 0; c < K; ++c) s.totals[c] = beforeOf(buckets + 1, c);
  return true;
}

// Objects a bucket holds in rankCountsInSlots, and the most buckets it
// takes (their slots stay within 256 kB, and every object index fits 16 bits).
constexpr unsigned int kSlotsPerBucket = 16;
constexpr unsigned int kMostSlotBuckets = 1u << 13;

enum class RankCounts { Found, Unfound, GiveUp };

// For two decision classes, what rankCountsByBuckets finds, in one pass over
// the values: about one value a bucket, evenly spaced from the least value
// to the greatest (so that buckets keep the order of the values), each
// bucket with a run of kSlotsPerBucket slots for its objects and a word that
// counts them (bits 0-7) and those of class 1 (bits 8-15). The counts summed
// up to each wanted rank's bucket, and a rank's value selected among its
// bucket's few, then give the counts.
// Unfound where there are too many buckets or one overflows (a dense
// cluster or run of ties); GiveUp where, cutting ties at the nearer end, a
// threshold inside a run of ties that starts its bucket needs the value
// under the run.
RankCounts rankCountsInSlots(const double* values, const int* y, unsigned int n,
                             std::int32_t classOnes, bool tieAware, CountScratch& s) {
  const unsigned int buckets = std::max(16u, n);
  if (buckets > kMostSlotBuckets) return RankCounts::Unfound;
  const double least = s.cuts.least, greatest = s.cuts.greatest;
  const double scale = buckets / (greatest - least);
  if (!std::isfinite(scale) || !(scale > 0)) return RankCounts::Unfound;
  // What each object adds to its bucket's word, found once for all variables.
  if (s.slotStep.size() != n) {
    s.slotStep.resize(n);
    for (unsigned int o = 0; o < n; ++o) s.slotStep[o] = 1 + (static_cast<std::uint32_t>(y[o]) << 8);
  }
  const std::uint32_t* __restrict step = s.slotStep.data();
  // (x - least) * scale never decreases as x grows; the greatest may round
  // up to bucket `buckets`.
  s.slotWord.assign(buckets + 1, 0);
  s.slotObject.resize(static_cast<std::size_t>(buckets + 1) * kSlotsPerBucket);
  std::uint32_t* __restrict word = s.slotWord.data();
  std::uint16_t* __restrict slot = s.slotObject.data();
  // Or of every word a value met: a fill of kSlotsPerBucket or more once one
  // overflowed (its object then went over another, and the pass is not used).
  std::uint32_t filled = 0;
  const auto place = [&](unsigned int o, unsigned int b) {
    const std::uint32_t w = word[b];
    filled |= w;
    slot[b * kSlotsPerBucket + w % kSlotsPerBucket] = static_cast<std::uint16_t>(o);
    word[b] = w + step[o];
  };
  unsigned int o = 0;
#if defined(__SSE2__)
  // The conversion two at a time, truncating as a cast does.
  const __m128d lowest = _mm_set1_pd(least), by = _mm_set1_pd(scale);
  for (; o + 8 <= n; o += 8) {
    // One line of the next variable's values every eight values.
    if (s.next != nullptr) __builtin_prefetch(s.next + o, 0, 2);
    for (unsigned int i = 0; i < 8; i += 2) {
      const __m128i two =
          _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(values + o + i), lowest), by));
      place(o + i, static_cast<unsigned int>(_mm_cvtsi128_si32(two)));
      place(o + i + 1, static_cast<unsigned int>(_mm_cvtsi128_si32(_mm_shuffle_epi32(two, 1))));
    }
  }
#endif
  for (; o < n; ++o) place(o, static_cast<unsigned int>((values[o] - least) * scale));
  if ((filled & 0xFF) >= kSlotsPerBucket) return RankCounts::Unfound;
  const std::size_t W = s.wanted.size();
  s.rankValue.resize(W);
  s.notAbove.resize(2 * W);
  unsigned int b = 0, from = 0, onesFrom = 0;  // objects, and those of class 1, before bucket b
  double in[kSlotsPerBucket];
  for (std::size_t r = 0; r < W; ++r) {
    const unsigned int p = s.wanted[r];
    // Eight buckets at a time while they all lie below the rank: the sum of
    // their words holds the sums of both counts in its low bytes (at most 8
    // x 16 each, so no carry crosses them).
    while (b + 8 <= buckets + 1) {
      std::uint32_t sum = 0;
      for (unsigned int i = 0; i < 8; ++i) sum += word[b + i];
      if (from + (sum & 0xFF) > p) break;
      from += sum & 0xFF;
      onesFrom += (sum >> 8) & 0xFF;
      b += 8;
    }
    while (from + (word[b] & 0xFF) <= p) {
      from += word[b] & 0xFF;
      onesFrom += (word[b] >> 8) & 0xFF;
      ++b;
    }
    // The bucket's values side by side, with a bit for each of class 1.
    const unsigned int size = word[b] & 0xFF, k = p - from;
    const std::uint16_t* objectsIn = slot + static_cast<std::size_t>(b) * kSlotsPerBucket;
    unsigned int ones = 0;
    for (unsigned int i = 0; i < size; ++i) {
      in[i] = values[objectsIn[i]];
      ones |= static_cast<unsigned int>(y[objectsIn[i]]) << i;
    }
    // The bucket's value with at most k values below it and more than k not
    // above it.
    double t = in[0];
    for (unsigned int i = 0; i < size; ++i) {
      unsigned int less = 0, notAbove = 0;
      for (unsigned int j = 0; j < size; ++j) {
        less += in[j] < in[i];
        notAbove += in[j] <= in[i];
      }
      if (less <= k && k < notAbove) {
        t = in[i];
        break;
      }
    }
    // The bucket's values below t and not above it, all and of class 1.
    unsigned int lower = 0, upper = 0, lowerOnes = 0, upperOnes = 0;
    double under = -std::numeric_limits<double>::infinity();  // the largest below t
    for (unsigned int j = 0; j < size; ++j) {
      const double x = in[j];
      const unsigned int one = (ones >> j) & 1, less = x < t, notAbove = x <= t;
      lower += less;
      upper += notAbove;
      lowerOnes += less & one;
      upperOnes += notAbove & one;
      if (less && x > under) under = x;
    }
    const unsigned int runStart = from + lower, runEnd = from + upper;
    double threshold = t;
    unsigned int keptAll = upper, keptOnes = upperOnes;  // the bucket's not above the threshold
    if (tieAware && p + 1 != runEnd && p + 1 < n) {
      if (lower == 0 && from > 0) return RankCounts::GiveUp;
      threshold = cutNearerEnd(t, n, p, runStart, runEnd, lower > 0 ? under : t);
      if (threshold != t) {
        keptAll = lower;
        keptOnes = lowerOnes;
      }
    }
    s.rankValue[r] = threshold;
    s.notAbove[2 * r] = static_cast<std::int32_t>(from - onesFrom + keptAll - keptOnes);
    s.notAbove[2 * r + 1] = static_cast<std::int32_t>(onesFrom + keptOnes);
  }
  s.totals.assign({static_cast<std::int32_t>(n) - classOnes, classOnes});
  return RankCounts::Found;
}

// The thresholds and counts of every discretization of an ordered variable
// without NaN, after cutPositionsOf: each wanted rank's value and the
// objects of each decision class not above it found by buckets of the
// values (rankCountsInSlots for two decision classes, else or where that
// overflows rankCountsByBuckets), which then give every threshold's counts.
// Returns false, leaving the work to cutThresholds, where the values have
// NaN, a spread too wide or none, or the buckets cannot tell a rank.
bool countByBuckets(const double* values, const int* y, BitMasks& out, int v, bool tieAware,
                    CountScratch& s) {
  const int objects = out.objects, K = out.decisionClasses;
  const unsigned int n = static_cast<unsigned int>(objects);
  if (objects < 64 || s.cuts.positions.empty()) return false;
  // One rank alone is found as fast by cutThresholds, and counted in a pass.
  if (std::all_of(s.cuts.positions.begin(), s.cuts.positions.end(),
                  [&](unsigned int p) { return p == s.cuts.positions[0]; })) {
    return false;
  }
  const double least = s.cuts.least, greatest = s.cuts.greatest;
  if (s.cuts.numbers != n || !(greatest > least)) return false;
  // The distinct wanted ranks, ascending, from a set of bits over the ranks
  // (all below n), and each one's index among them.
  s.rankBits.assign((n + 63) / 64, 0);
  for (unsigned int p : s.cuts.positions) s.rankBits[p / 64] |= std::uint64_t{1} << (p % 64);
  s.wanted.clear();
  for (std::size_t w = 0; w < s.rankBits.size(); ++w) {
    for (std::uint64_t bits = s.rankBits[w]; bits != 0; bits &= bits - 1) {
      s.wanted.push_back(static_cast<unsigned int>(w * 64 + __builtin_ctzll(bits)));
    }
  }
  s.indexOfRank.resize(n);
  for (std::size_t r = 0; r < s.wanted.size(); ++r) {
    s.indexOfRank[s.wanted[r]] = static_cast<unsigned int>(r);
  }
  const RankCounts inSlots =
      K == 2 ? rankCountsInSlots(values, y, n, out.decisionCounts[1], tieAware, s)
             : RankCounts::Unfound;
  if (inSlots == RankCounts::GiveUp) return false;
  if (inSlots == RankCounts::Unfound && !rankCountsByBuckets(values, y, n, K, tieAware, s)) {
    return false;
  }
  // The thresholds, for storeCutClasses, as cutThresholds would give them.
  s.cuts.thresholds.resize(s.cuts.positions.size());
  s.rankIndex.resize(s.cuts.positions.size());
  for (std::size_t i = 0; i < s.cuts.positions.size(); ++i) {
    const unsigned int r = s.indexOfRank[s.cuts.positions[i]];
    s.rankIndex[i] = r;
    s.cuts.thresholds[i] = s.rankValue[r];
  }
  const std::int32_t* totals = s.totals.data();
  storeCutClasses(
      out, v, s.cuts.thresholds.data(), [&](int i) { return static_cast<int>(s.rankIndex[i]); },
      s.notAbove.data(), totals, s);
  return true;
}

}  // namespace

void buildCutCounts(const DataFile& data, DiscretizationInfo info, BitMasks& out,
                    int decisionClasses, const VariableVisit& visit) {
  const int objects = data.info.objects;
  const int variables = data.info.variables;
  const int D = info.discretizationCount;
  shapeMasks(objects, classCountsOf(data, info), D, data.decision.data(), decisionClasses, out,
             false);
  const std::vector<int> y = decisionClassesOf(data.decision.data(), objects, decisionClasses);
  // The second engines' outputs on the calling thread, as buildBitMasks.
  const std::vector<std::uint32_t> second = secondOutputs(info);
  std::atomic<bool> stop{false};
  std::atomic<bool> missing{false};
  UnitJob job;
  // In nanoseconds, as measured one thread at a time on 1000 objects: about
  // 200 per variable and per (variable, discretization) (seeding its
  // engine, its cuts' counts), and 2 per value (read, put in its bucket
  // and counted) or a few more where ranks are many.
  const double work =
      static_cast<double>(variables) *
      (200.0 * (1 + std::max(D, 0)) +
       objects * (1.5 + 0.15 * std::log2(D * (out.classes - 1) + 1.0)));
  job.threads = teamForWork(work);
  // Runs of consecutive variables per unit, so that the draws of the
  // unit's variables are seeded side by side, about kSeedsAlongside at once.
  constexpr int kSeedsAlongside = 256;
  const int block = std::max(16, kSeedsAlongside / std::max(D, 1));
  job.phases = {(variables + block - 1) / block};
  job.workPerThread = work / job.threads;
  std::vector<CountScratch> scratch(job.threads);
  auto countVariable = [&](int thread, int v) {
    if (visit) visit(thread, v);
    CountScratch& s = scratch[thread];
    const int classes = out.classesOf(v);
    if (throughClasses(data, v)) {
      s.classes.resize(elementCount(D, objects));
      discretizeVarInto(data, v, info, second.data(), s.classes.data(), s.cuts, &stop);
      s.hist.resize(static_cast<std::size_t>(classes) * decisionClasses);
      for (int d = 0; d < D; ++d) {
        const int* cls = s.classes.data() + static_cast<std::size_t>(d) * objects;
        countClasses([&](int o) { return cls[o]; }, y.data(), objects, classes, decisionClasses,
                     s.hist.data());
        storeCounts(out, v, d, s.hist.data());
      }
      if (data.anyMissingIn(v)) missing = true;
      return;
    }
    // Several ranks by buckets; a single one as cutThresholds finds it.
    const DiscretizationInfo own = cutsOf(data, info, v);
    if (D * own.thresholdCount > 1) {
      cutPositionsOf(data, v, own, second.data(), s.cuts);
      if (countByBuckets(data.valuesOf(v, s.cuts.column), y.data(), out, v,
                         own.cutRule == CutRule::TiesToNearerEnd, s)) {
        return;
      }
    }
    cutThresholds(data, v, own, second.data(), s.cuts);
    if (countByThresholds(data.valuesOf(v, s.cuts.column), y.data(), out, v, s) > 0) {
      missing = true;
    }
  };
  auto run = [&](int thread, int, std::int64_t unit) {
    const int first = static_cast<int>(unit) * block;
    scratch[thread].cuts.seedsAlongside = kSeedsAlongside;
    scratch[thread].cuts.drawsEnd = first + block;
    for (int v = first; v < std::min(variables, first + block); ++v) {
      if (stop.load(std::memory_order_relaxed)) return;
      scratch[thread].next =
          v + 1 < variables && !data.isSparse() ? data.getV(v + 1) : nullptr;
      countVariable(thread, v);
    }
  };
  runUnits(job, stop, [](int) {}, run);
  out.missingValues = missing.load();
}

}  // namespace zelvora
