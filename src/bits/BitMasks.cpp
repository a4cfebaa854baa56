#include "bits/BitMasks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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
  std::memset(masks, 0, sizeof(std::uint64_t) * kept * words);
  // A word at a time, without branches: object o's bit of mask k is whether
  // its class is k.
  for (int w = 0; w * 64 < objects; ++w) {
    const int* run = classOf + w * 64;
    const int n = std::min(64, objects - w * 64);
    for (int k = 0; k < kept; ++k) {
      std::uint64_t bits = 0;
      for (int b = 0; b < n; ++b) bits |= static_cast<std::uint64_t>(run[b] == k) << b;
      masks[k * words + w] = bits;
    }
  }
  countCut(masks, objects, classes, words, counts);
}

// Shapes `out` and allocates its arrays, all zero, and the decision mask.
static void shapeMasks(int objects, int variables, int D, int thresholdCount, const int* decision,
                       int decisionClasses, BitMasks& out) {
  out.objects = objects;
  out.variables = variables;
  out.discretizations = D;
  out.classes = thresholdCount + 1;
  out.words = maskWords(objects);
  const std::size_t cuts = elementCount(variables, D);
  out.masks = zeroedWords(elementCount(cuts, out.masksPerCut(), out.words));
  out.decisionClasses = decisionClasses;
  const int parts = out.decisionParts();
  out.decision = zeroedWords(elementCount(parts, out.words));
  out.all.assign(elementCount(cuts, out.classes), 0);
  out.ones.assign(elementCount(parts, out.all.size()), 0);
  out.decisionCounts.assign(decisionClasses, 0);
  for (int o = 0; o < objects; ++o) {
    const int y = decision[o];
    if (y < 0 || y >= decisionClasses) continue;
    ++out.decisionCounts[y];
    if (y > 0) {
      out.decision[static_cast<std::size_t>(y - 1) * out.words + o / 64] |= std::uint64_t{1}
                                                                             << (o % 64);
    }
  }
  out.c1 = out.decisionCounts[1];
  out.c0 = objects - out.c1;
}

// Where the counts of cut `cut` of `out` go.
static CutCounts countsOf(BitMasks& out, std::size_t cut) {
  return {out.decision.get(), out.decisionParts(), out.all.data() + cut * out.classes,
          out.ones.data() + cut * out.classes, out.onesStride()};
}

void masksOfFile(const DiscretizedFile& file, int thresholdCount, BitMasks& out,
                 int decisionClasses) {
  shapeMasks(file.info.objects, file.info.variables, file.info.discretizationCount, thresholdCount,
             file.decision, decisionClasses, out);
  const int kept = out.masksPerCut();
  for (int v = 0; v < out.variables; ++v) {
    for (int d = 0; d < out.discretizations; ++d) {
      const std::size_t cut = out.cutIndex(v, d);
      packClasses(file.getVD(v, d), out.objects, out.classes, out.words,
                  out.masks.get() + cut * kept * out.words, countsOf(out, cut));
    }
  }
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
              std::uint64_t* masks, const CutCounts& counts) {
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
    const int first = w * 64, n = std::max(0, std::min(64, objects - first));
    if (thresholdCount == 1) {
      const std::uint64_t bits = n > 0 ? notAbove(values + first, n, thresholds[0]) : 0;
      masks[w] = bits;
      all[0] += bitsSet(bits);
      for (int p = 0; p < counts.parts; ++p) onesOf(p)[0] += bitsSet(bits & decisionWord(p, w));
      continue;
    }
    // Each object's class as a byte, 64 at a time; objects past the last
    // have none.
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
      const std::uint64_t bits = n > 0 ? bytesEqual(cls, static_cast<std::uint8_t>(k)) : 0;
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

void buildBitMasks(const DataFile& data, DiscretizationInfo info, BitMasks& out,
                   int decisionClasses) {
  const int objects = data.info.objects;
  const int variables = data.info.variables;
  const int D = info.discretizationCount;
  // Masks for the most classes of any variable; a variable of fewer leaves
  // the masks of the classes it lacks empty.
  int classes = 1;
  for (int v = 0; v < variables; ++v) {
    classes = std::max(classes, data.classCountOf(v, info.thresholdCount));
  }
  shapeMasks(objects, variables, D, classes - 1, data.decision.data(), decisionClasses, out);
  const int kept = out.masksPerCut();

  // Variables are shared out over threads, which changes no class; the
  // second engines' outputs, which every variable reads, come first. The
  // workers stop between variables once an interrupt or a failure is seen.
  const std::size_t scratchSize = elementCount(D, objects);
  std::vector<std::uint32_t> second(std::max(D, 0));
  std::atomic<bool> stop{false};
  UnitJob job;
  job.threads = teamSize();
  job.phases = {std::max(D, 0), variables};
  // Units of about a nanosecond: seeding an engine's first words, comparing
  // every object with every threshold and packing it.
  job.workPerThread =
      std::max(D, 0) * (1000.0 + variables * (2000.0 + objects * (kept + 2.0))) / job.threads;
  // Unordered variables, those with a class of missing values and those of
  // fewer classes than the masks go through their classes (each thread keeps
  // its scratch); the others are packed straight from their thresholds.
  std::vector<CountedVector<int>> scratch(job.threads);
  std::vector<VariableCuts> cuts(job.threads);
  auto run = [&](int thread, int phase, std::int64_t unit) {
    const int v = static_cast<int>(unit);
    if (phase == 0) {
      second[v] = secondOutput(info, v);
      return;
    }
    const bool grouped = data.levelsOf(v) > 0 || data.missingClassOf(v) ||
                         data.thresholdsOf(v, info.thresholdCount) != kept;
    if (grouped) {
      scratch[thread].resize(scratchSize);
      discretizeVarInto(data, v, info, second.data(), scratch[thread].data(), cuts[thread], &stop);
    } else {
      cutThresholds(data, v, info, second.data(), cuts[thread]);
    }
    for (int d = 0; d < D; ++d) {
      const std::size_t cut = out.cutIndex(v, d);
      std::uint64_t* masks = out.masks.get() + cut * kept * out.words;
      if (grouped) {
        packClasses(scratch[thread].data() + static_cast<std::size_t>(d) * objects, objects,
                    out.classes, out.words, masks, countsOf(out, cut));
      } else {
        packCuts(data.getV(v), cuts[thread].thresholds.data() + static_cast<std::size_t>(d) * kept,
                 objects, out.classes, out.words, masks, countsOf(out, cut));
      }
    }
  };
  runUnits(job, stop, [](int) {}, run);
}

}  // namespace zelvora
