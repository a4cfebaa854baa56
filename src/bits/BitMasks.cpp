#include "bits/BitMasks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bits/Popcount.h"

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

void packClasses(const int* classOf, const std::uint64_t* decision, int objects, int classes,
                 int words, std::uint64_t* masks, std::int32_t* all, std::int32_t* ones) {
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
  // The counts from the masks; the last class has what the others leave.
  std::int32_t restAll = objects, restOnes = 0;
  for (int w = 0; w < words; ++w) restOnes += __builtin_popcountll(decision[w]);
  for (int k = 0; k < kept; ++k) {
    std::int32_t n = 0, n1 = 0;
    for (int w = 0; w < words; ++w) {
      n += __builtin_popcountll(masks[k * words + w]);
      n1 += __builtin_popcountll(masks[k * words + w] & decision[w]);
    }
    all[k] = n;
    ones[k] = n1;
    restAll -= n;
    restOnes -= n1;
  }
  all[kept] = restAll;
  ones[kept] = restOnes;
}

// Shapes `out` and allocates its arrays, all zero, and the decision mask.
static void shapeMasks(int objects, int variables, int D, int thresholdCount, const int* decision,
                       BitMasks& out) {
  out.objects = objects;
  out.variables = variables;
  out.discretizations = D;
  out.classes = thresholdCount + 1;
  out.words = maskWords(objects);
  const std::size_t cuts = elementCount(variables, D);
  out.masks = zeroedWords(elementCount(cuts, out.masksPerCut(), out.words));
  out.decision = zeroedWords(out.words);
  out.all.assign(elementCount(cuts, out.classes), 0);
  out.ones.assign(out.all.size(), 0);
  out.c1 = 0;
  for (int o = 0; o < objects; ++o) {
    if (decision[o] == 1) out.decision[o / 64] |= std::uint64_t{1} << (o % 64);
    out.c1 += decision[o] == 1;
  }
  out.c0 = objects - out.c1;
}

void masksOfFile(const DiscretizedFile& file, int thresholdCount, BitMasks& out) {
  shapeMasks(file.info.objects, file.info.variables, file.info.discretizationCount, thresholdCount,
             file.decision, out);
  const int kept = out.masksPerCut();
  for (int v = 0; v < out.variables; ++v) {
    for (int d = 0; d < out.discretizations; ++d) {
      const std::size_t cut = out.cutIndex(v, d);
      packClasses(file.getVD(v, d), out.decision.get(), out.objects, out.classes, out.words,
                  out.masks.get() + cut * kept * out.words, out.all.data() + cut * out.classes,
                  out.ones.data() + cut * out.classes);
    }
  }
}

void buildBitMasks(const DataFile& data, DiscretizationInfo info, BitMasks& out) {
  const int objects = data.info.objects;
  const int variables = data.info.variables;
  const int D = info.discretizationCount;
  shapeMasks(objects, variables, D, info.thresholdCount, data.decision.data(), out);
  const int kept = out.masksPerCut();

  const std::vector<std::uint32_t> second = secondOutputs(info);
  const std::size_t scratchSize = elementCount(D, objects);
  bool failed = false;
#pragma omp parallel
  {
    std::vector<int> scratch;
    try {
      scratch.resize(scratchSize);
    } catch (...) {
#pragma omp atomic write
      failed = true;
    }
#pragma omp for schedule(dynamic, 4)
    for (int v = 0; v < variables; ++v) {
      if (scratch.empty()) continue;
      try {
        discretizeVarInto(data, v, info, second.data(), scratch.data());
      } catch (...) {
#pragma omp atomic write
        failed = true;
        continue;
      }
      for (int d = 0; d < D; ++d) {
        const std::size_t cut = out.cutIndex(v, d);
        packClasses(scratch.data() + static_cast<std::size_t>(d) * objects, out.decision.get(),
                    objects, out.classes, out.words, out.masks.get() + cut * kept * out.words,
                    out.all.data() + cut * out.classes, out.ones.data() + cut * out.classes);
      }
    }
  }
  if (failed) throw std::bad_alloc();
}
