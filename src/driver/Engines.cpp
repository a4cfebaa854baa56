#include "driver/Engines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "bits/BitsSearch.h"
#include "core/Counter.h"
#include "core/Processor.h"
#include "scalar/ScalarVORN.h"
#include "vector/VectorVorn.h"

namespace zelvora {

namespace {

// A counting engine: the classes as one int array, then its implementation.
template <Implementation search>
void countingSearch(const AlgInfo& info, DataFile& data, DiscretizationInfo cuts,
                    VORNOutput& output) {
  std::unique_ptr<DiscretizedFile> classes(new DiscretizedFile(
      DiscretizedFileInfo(cuts.discretizationCount, data.info.objects, data.info.variables)));
  classes->allocate();
  discretizeFile(&data, classes.get(), cuts);
  search(info, classes.get(), output);
}

void bitsEngine(const AlgInfo& info, DataFile& data, DiscretizationInfo cuts,
                VORNOutput& output) {
  BitsVORN(info, data, cuts, output);
}

const char* bitsPopcount() { return popcountPathName(fastestPopcountPath()); }
int bitsFinishingLanes() { return finishingLanes(fastestPopcountPath()); }

// The memory estimates. They follow what the engines allocate, in bytes;
// the allocation counter (core/AlignedMemory.h) measures the same buffers,
// and a test holds the two together.

double cellsOf(const SearchShape& s) { return std::pow(s.thresholds + 1.0, s.tupleSize); }

// Threads that discretize: one variable each at a time.
double cuttingThreads(const SearchShape& s) {
  return std::max(1.0, std::min<double>(s.threads, s.variables));
}

// Every discretizing thread keeps one variable's thresholds and their
// positions for all discretizations (a double and an int each), the
// positions again as the ranks it wants (an int each, in a vector that grows
// by doubling, so up to twice that while it grows), those ranks' values once
// repeats are gone, and two working copies of its values; the seeds of the
// discretizations are shared.
double cuttingBytes(const SearchShape& s) {
  const double cuts = static_cast<double>(s.discretizations) * s.thresholds;
  const double ranks = std::min<double>(cuts, s.objects);
  const double perThread = 20.0 * cuts + 4.0 * s.thresholds + 16.0 * s.objects + 24.0 * ranks;
  return 4.0 * s.discretizations + cuttingThreads(s) * perThread;
}

// The per-variable maxima (the core's and R's, and each thread's), or the
// report's rows: each a small record with its member list, and R's table.
double resultBytes(const SearchShape& s) {
  if (s.tupleSize == 0) {  // the classes, as an R array
    return 4.0 * s.objects * s.variables * s.discretizations;
  }
  if (s.reportRows <= 0) return 8.0 * s.variables * (2.0 + s.threads);
  const double members = s.tupleSize * std::exp(std::lgamma(s.variables + 1.0) -
                                                std::lgamma(s.tupleSize + 1.0) -
                                                std::lgamma(s.variables - s.tupleSize + 1.0));
  const double rows = std::min(members, s.reportRows * (s.threads + 1.0));
  return rows * (80.0 + 8.0 * s.tupleSize);
}

// The classes as one int array per (variable, discretization), with the
// decisions; `copies` 2 when the lane engines copy them into lane order.
double intClassesBytes(const SearchShape& s, int copies) {
  return copies * 4.0 * s.objects * (static_cast<double>(s.variables) * s.discretizations + 1);
}

MemoryEstimate discretizationOnly(const SearchShape& s) {
  return {intClassesBytes(s, 1), cuttingBytes(s), 0, resultBytes(s)};
}

// Integer counts are kept in four copies while a counter's parts hold at
// most 1024 cells in all.
double counterCopies(double values) { return values <= 1024 ? 4 : 1; }

MemoryEstimate scalarMemory(const SearchShape& s) {
  if (s.tupleSize == 0) return discretizationOnly(s);
  const double K = s.decisionClasses;
  const double cells = cellsOf(s), reduced = cells / (s.thresholds + 1.0);
  // Per thread a double counter of one part per decision class and its
  // reduced copy, and the integer counts; and the gains of a tuple per
  // thread, or of every tuple when there are fewer tuples than threads to
  // share.
  const double counters = 8.0 * K * (cells + reduced) + 4.0 * K * cells * counterCopies(K * cells);
  const double gains = 8.0 * s.threads * s.tupleSize * s.discretizations;
  return {intClassesBytes(s, 1), cuttingBytes(s), s.threads * counters + gains, resultBytes(s)};
}

template <int W>
MemoryEstimate laneMemory(const SearchShape& s) {
  if (s.tupleSize == 0) return discretizationOnly(s);
  const double K = s.decisionClasses;
  const double cells = cellsOf(s), reduced = cells / (s.thresholds + 1.0);
  // Per thread the lane counter and its reduced copy (float), their double
  // copies for exact gains, the integer counts in copies or the table of
  // object pairs, and the positions of a chunk of objects; and the gains.
  const double values = K * cells;
  const bool byPairs = values * values * W <= 4096 && s.objects >= values * values;
  const double counts = byPairs ? 4.0 * W * values + 4.0 * values * values * W
                                : 4.0 * W * values * counterCopies(values);
  const double counters = (4.0 * W + 8.0) * K * (cells + reduced) + counts + 4.0 * W * 256;
  const double gains = 12.0 * s.threads * s.tupleSize * s.discretizations;
  return {intClassesBytes(s, 2), cuttingBytes(s), s.threads * counters + gains, resultBytes(s)};
}

// Variables of different class counts: the bits engine's term tables of
// every tuple shape, at most the multisets of tuple size and of one less
// drawn from the class counts.
double shapeTables(const SearchShape& s) {
  if (s.classCounts <= 1 || s.tupleSize < 1) return 0;
  auto multisets = [&](int size) {
    return std::round(std::exp(std::lgamma(s.classCounts + size + 0.0) -
                               std::lgamma(size + 1.0) - std::lgamma(s.classCounts + 0.0)));
  };
  return multisets(s.tupleSize) + multisets(s.tupleSize - 1);
}

MemoryEstimate bitsMemory(const SearchShape& s) {
  const double c = s.thresholds + 1.0, V = s.variables, D = s.discretizations;
  const double parts = s.decisionClasses - 1.0;  // decision classes past the first
  // The masks hold each decision class from a whole vector of 8 words on.
  const double words = std::max(8.0, std::ceil(s.objects / 512.0) * 8.0 + 8.0 * parts);
  const double cut = (c - 1) * words * D;  // words of the masks of a variable of most classes
  // Each variable has masks and counts of its own classes, and each pair
  // tables of its own cells.
  const bool own = s.classesTotal >= 0 && s.classesSquares >= 0;
  const double classes = own ? s.classesTotal : V * c;
  const double pairCells = own ? (classes * classes - s.classesSquares) / 2 : V * (V - 1) / 2 * c * c;
  MemoryEstimate m;
  // The masks, the objects of every class and of every decision part in
  // it, a mask per decision part, and, where there are masks (tuples of
  // two or more), which discretizations repeat classes.
  m.classes = 8.0 * (classes - V) * words * D + 4.0 * (1 + parts) * D * classes +
              8.0 * words * parts;
  if (s.tupleSize > 1) {
    m.classes += 4.0 * V * (3 * D + 3) +
                 8.0 * V * std::min<double>(D, kMostSharedClassings) * std::ceil(D / 64.0);
  }
  // Besides the thresholds, a thread holds the classes of an unordered
  // variable while it groups them.
  m.cutting = cuttingBytes(s) + (s.unordered ? cuttingThreads(s) * 4.0 * D * s.objects : 0);
  m.result = resultBytes(s);
  if (s.tupleSize == 0) return m;
  // Per thread: its maxima and gains, for triples the ANDed masks and the
  // terms of a block of pairs; with more than two decision classes the
  // counts of one tuple; and the distinct combinations of the members'
  // classes in one tuple.
  const double pairMasks = cut * (c - 1);
  const int pairBlock = s.tupleSize == 3 ? bitsPairBlock(8.0 * pairMasks) : 1;
  const double scratch = s.tupleSize == 3 ? pairMasks * pairBlock : 0.0;
  const double pairCounts = 4.0 * (1 + parts) * c * c + 8.0;  // of one pair in one discretization
  double perThread = 8.0 * V + 8.0 * (s.tupleSize + 1 + pairBlock) * D + 8.0 * scratch +
                     pairCounts * D + 52.0 * D + 8.0 * std::ceil(D / 64.0);
  if (s.decisionClasses > 2 && s.tupleSize > 1) {
    perThread += 4.0 * (1 + parts) * D * std::pow(c, s.tupleSize);
  }
  // The x log2 x tables of every count, for the counter and the reduced
  // one: of each decision part and their sum, or of every decision class
  // and their sum.
  const double counts = s.objects + 1.0;
  const double tables = 24.0 + (s.decisionClasses > 2 ? 8.0 * (s.decisionClasses + 1) : 0);
  double shared = (2 + shapeTables(s)) * tables * counts;
  if (s.tupleSize == 2) shared += 8.0 * V * D;
  // A batch of waiting pairs of binary and 0/1/2 measurements.
  if (s.tupleSize == 2) perThread += bitsFewThreadBytes(2, V, c, 0, words);
  if (s.tupleSize == 3) {
    // The counts of all pairs, when they fit and pay off; else each thread
    // keeps the counts of one first member with every other.
    const double pairs = V * (V - 1) / 2;
    const double triples = s.walkTuples >= 0 ? s.walkTuples : pairs * (V - 2) / 3;
    m.pairTableTuples = bitsPairTableTuples(V, D, parts, pairCells);
    if (m.pairTableTuples > 0 && triples >= m.pairTableTuples) {
      const double table = D * (4.0 * (1 + parts) * pairCells + 8.0 * pairs);
      // Binary and 0/1/2 measurements alone keep only its terms.
      const bool cellsKept = s.fewVariables < V || parts > 1;
      shared += (cellsKept ? table : D * 8.0 * pairs) + 8.0 * pairs;
      if (s.fewValues > 0 && parts == 1) {
        // Binary and 0/1/2 measurements: their pairs' blocks (at most
        // kBitsFewBlocksPerTable tables), every variable's masks of its
        // classings of more than one class, per thread a pair's ANDed
        // masks, their counts and a batch of waiting triples. A variable of
        // n values has at most as many classings as maps of its values onto
        // the classes, non-decreasing where its values are ordered.
        double maps = 1;
        for (int i = 1; i <= s.fewValues; ++i) {
          maps = s.unordered ? maps * c : maps * (s.thresholds + i) / i;
        }
        const double live = std::min<double>(kBitsFewClassings, maps - c);
        const double few = std::min<double>(kBitsFewClassings, maps);
        shared += std::min(kBitsFewBlocksPerTable * table,
                           pairs * bitsFewPairBytes(few, live, c, std::min(c, few))) +
                  8.0 * V * live * (c - 1) * words;
        perThread += bitsFewThreadBytes(3, V, c, live, words);
      }
    } else {
      perThread += V * D * pairCounts;
      if (s.focusVariables > 0 &&
          bitsFocusPairsPay(V, D, parts, c, s.focusVariables, triples)) {
        shared += s.focusVariables * V * D * pairCounts;
      }
    }
  }
  const double tuples = s.walkTuples >= 0 ? s.walkTuples
                       : s.tupleSize == 2 ? V * (V - 1) / 2
                                          : V * (V - 1) * (V - 2) / 6;
  shared += bitsCellTableBytes(s.objects, tuples, s.tupleSize, static_cast<int>(c),
                               s.decisionClasses - 1, D);
  m.search = s.threads * perThread + shared;
  return m;
}

}  // namespace

// Where a lane block's counter grows past about 128 cells per decision, the
// lanes' counters outgrow the caches and the scalar engine is as fast or
// faster (2D, 1000 objects, one thread: avx2 takes 0.83x the scalar time at
// 8 thresholds, 1.03x at 15, 1.39x at 31), and a lane block is one unit of
// work that an interrupt waits for. The bit-sliced engine comes first
// wherever it handles the search: make bench measures it faster than every
// counting engine for all the tuple sizes and thresholds it handles.
constexpr Engine engineTable[] = {
    {"scalar", 1, 0, "", -1, -1, 3, -1, scalarMemory, countingSearch<ScalarVORN>, ScalarVORN,
     nullptr, nullptr},
    {"avx", 4, kAVXVornNeeds, "AVX", -1, -1, 2, 128, laneMemory<4>, countingSearch<AVXVorn>,
     AVXVorn, nullptr, nullptr},
    {"avx2", 8, kAVX2VornNeeds, "AVX2 and FMA", -1, -1, 1, 128, laneMemory<8>,
     countingSearch<AVX2Vorn>, AVX2Vorn, nullptr, nullptr},
    {"bits", 1, 0, "", kBitsMaxThresholds, kBitsMaxTupleSize, 0, -1, bitsMemory, bitsEngine,
     nullptr, bitsPopcount, bitsFinishingLanes},
};
const int engineCount = sizeof engineTable / sizeof engineTable[0];
const Implementation implementations[kHostEntryEngines] = {
    engineTable[0].hostEntry, engineTable[1].hostEntry, engineTable[2].hostEntry};

const Engine* engineAt(int index) {
  return index >= 0 && index < engineCount ? &engineTable[index] : nullptr;
}

bool checksMissingInPass(int index, int tupleSize) {
  return isBitsEngine(index) && tupleSize == 1;
}

bool isBitsEngine(int index) {
  const Engine* e = engineAt(index);
  return e != nullptr && e->search == bitsEngine;
}

bool processorSupports(int index) {
  const Engine* e = engineAt(index);
  return e != nullptr && processorHas(e->needs);
}

std::string engineRefusal(int index, int thresholdCount, int tupleSize,
                          int discretizationCount, int decisionClasses) {
  const Engine* e = engineAt(index);
  char text[512] = "";
  if (e == nullptr) {
    std::snprintf(text, sizeof text, "there is no engine %d; the engines are 0 to %d", index,
                  engineCount - 1);
  } else if (!processorHas(e->needs)) {
    std::snprintf(text, sizeof text,
                  "engine = \"%s\" needs a processor with %s, which this one lacks; use "
                  "engine = \"auto\" or \"scalar\"",
                  e->name, e->needsText);
  } else if (discretizationCount % e->lanes != 0) {
    std::snprintf(text, sizeof text,
                  "engine = \"%s\" searches discretizations in blocks of %d, so "
                  "'discretizations' (%d) must be a multiple of %d; use engine = \"auto\" to "
                  "fall back to another engine",
                  e->name, e->lanes, discretizationCount, e->lanes);
  } else if (e->maxThresholds >= 0 && thresholdCount > e->maxThresholds) {
    std::snprintf(text, sizeof text,
                  "engine = \"%s\" handles at most %d thresholds, not %d; use engine = "
                  "\"auto\" or \"scalar\"",
                  e->name, e->maxThresholds, thresholdCount);
  } else if (e->maxTupleSize >= 0 && tupleSize > e->maxTupleSize) {
    std::snprintf(text, sizeof text,
                  "engine = \"%s\" handles tuples of at most %d variables, not %d; use "
                  "engine = \"auto\" or \"scalar\"",
                  e->name, e->maxTupleSize, tupleSize);
  } else if (!counterFits(thresholdCount, tupleSize, e->lanes, decisionClasses)) {
    char lanes[64] = "";
    if (e->lanes > 1) std::snprintf(lanes, sizeof lanes, " x %d lanes (engine = \"%s\")",
                                    e->lanes, e->name);
    std::snprintf(text, sizeof text,
                  "the counters of tuple_size = %d with thresholds = %d do not fit: %d "
                  "decisions x %.0f^%d = %.3g cells%s must stay below 2^31 positions; use "
                  "fewer thresholds or a smaller tuple_size",
                  tupleSize, thresholdCount, decisionClasses, thresholdCount + 1.0, tupleSize,
                  std::pow(thresholdCount + 1.0, tupleSize), lanes);
  }
  return text;
}

bool engineHandles(int index, int thresholdCount, int tupleSize, int discretizationCount,
                   int decisionClasses) {
  return engineRefusal(index, thresholdCount, tupleSize, discretizationCount, decisionClasses)
      .empty();
}

int autoEngine(int thresholdCount, int tupleSize, int discretizationCount, int decisionClasses) {
  const double cells = std::pow(thresholdCount + 1.0, tupleSize);
  int best = -1, last = 0;
  for (int i = 0; i < engineCount; ++i) {
    const Engine& e = engineTable[i];
    if (e.autoRank > engineTable[last].autoRank) last = i;
    if (e.autoMaxCells >= 0 && cells > e.autoMaxCells) continue;
    if (!engineHandles(i, thresholdCount, tupleSize, discretizationCount, decisionClasses)) {
      continue;
    }
    if (best < 0 || e.autoRank < engineTable[best].autoRank) best = i;
  }
  // When none can, the one tried last, whose refusal says why.
  return best >= 0 ? best : last;
}

MemoryEstimate memoryEstimate(int index, const SearchShape& shape) {
  const Engine* e = engineAt(index);
  MemoryEstimate m = e != nullptr ? e->memory(shape) : MemoryEstimate();
  m.cuttingThreads = static_cast<int>(cuttingThreads(shape));
  return m;
}

}  // namespace zelvora
