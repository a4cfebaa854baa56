#include "scalar/ScalarVORN.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Counter.h"
#include "core/TupleSearch.h"

void ScalarVORN(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
  const int c1 = file->c1();
  const int c0 = file->c0();
  vorn_scheme(info, file, output, c0, c1);
}

// Copies of the counter that consecutive objects alternate between, so that
// runs of equal cells do not serialise on one memory location.
constexpr int kCounterCopies = 4;

// Cell index of object j: member 0 is the least significant digit.
template <int K>
static inline int cellOf(const int* const* run, int k, int classes, int j) {
  const int members = K > 0 ? K : k;
  if (members == 0) return 0;  // the empty tuple has a single cell
  int index = run[members - 1][j];
  for (int m = members - 2; m >= 0; --m) index = index * classes + run[m][j];
  return index;
}

// Counts the objects of every class combination in one discretization into
// `Copies` interleaved integer counters of 2 * cells entries each; K is the
// tuple size when it is known at compile time, else 0.
template <int K, int Copies>
static void countCells(const int* const* run, int k, const int* decision, int objects,
                       int classes, int cells, int* counts) {
  const int span = 2 * cells;
  int j = 0;
  for (; j + Copies <= objects; j += Copies) {
    for (int copy = 0; copy < Copies; ++copy) {
      const int o = j + copy;
      ++counts[copy * span + cellOf<K>(run, k, classes, o) + cells * decision[o]];
    }
  }
  for (; j < objects; ++j) ++counts[cellOf<K>(run, k, classes, j) + cells * decision[j]];
}

template <int Copies>
static void countCellsOfSize(const int* const* run, int k, const int* decision,
                             int objects, int classes, int cells, int* counts) {
  switch (k) {
    case 1: return countCells<1, Copies>(run, k, decision, objects, classes, cells, counts);
    case 2: return countCells<2, Copies>(run, k, decision, objects, classes, cells, counts);
    case 3: return countCells<3, Copies>(run, k, decision, objects, classes, cells, counts);
    default: return countCells<0, Copies>(run, k, decision, objects, classes, cells, counts);
  }
}

void vorn_scheme(AlgInfo info, DiscretizedFile* file, VORNOutput& output, int c0, int c1) {
  const int classes = info.thresholdCount + 1;
  const int cells = powerCells(classes, info.tupleSize);
  const int reducedCells = cells / classes;
  const PseudoCounts pseudo = pseudoCounts(info.pseudoCount, c0, c1, cells);
  const int D = info.discretizationCount;
  const int k = info.tupleSize;
  const int objects = file->info.objects;
  // Small counters are kept in several copies; large ones are sparse enough.
  const int copies = 2 * cells <= 1024 ? kCounterCopies : 1;

  TupleWork work;
  work.items = file->info.discretizationCount;
  work.alignment = alignof(std::max_align_t);
  work.scratchBytes = sizeof(float) * 2 * (static_cast<std::size_t>(cells) + reducedCells) +
                      sizeof(int) * 2 * static_cast<std::size_t>(cells) * copies +
                      sizeof(const int*) * static_cast<std::size_t>(std::max(k, 1));
  work.costPerTuple = static_cast<double>(objects) * std::max(k, 1) * work.items;

  // Gains of the tuples being evaluated: slot s, member m, discretization i.
  std::vector<float> gains;
  auto gainsOf = [&](int slot) {
    return gains.data() + static_cast<std::size_t>(slot) * k * D;
  };

  auto evaluate = [&](void* scratch, const VarsTuple& tuple, int slot, int i) {
    float* counter = static_cast<float*>(scratch);
    float* reduced = counter + 2 * cells;
    int* counts = reinterpret_cast<int*>(reduced + 2 * reducedCells);
    const int** run = reinterpret_cast<const int**>(counts + 2 * cells * copies);
    for (int m = 0; m < k; ++m) run[m] = file->getVD(tuple.get(m), i);

    std::memset(counts, 0, sizeof(int) * 2 * cells * copies);
    if (copies == kCounterCopies) {
      countCellsOfSize<kCounterCopies>(run, k, file->decision, objects, classes, cells, counts);
    } else {
      countCellsOfSize<1>(run, k, file->decision, objects, classes, cells, counts);
    }
    for (int c = 0; c < 2 * cells; ++c) {
      int n = counts[c];
      for (int copy = 1; copy < copies; ++copy) n += counts[copy * 2 * cells + c];
      counter[c] = static_cast<float>(n) + (c < cells ? pseudo.zero : pseudo.one);
    }

    const float full = informationGain(cells, counter, counter + cells);
    float* g = gainsOf(slot);
    for (int m = 0; m < k; ++m) {
      reduceCounter(info.thresholdCount, counter, k, reduced, m + 1);
      reduceCounter(info.thresholdCount, counter + cells, k, reduced + reducedCells, m + 1);
      g[i + m * D] = full - informationGain(reducedCells, reduced, reduced + reducedCells);
    }
  };

  auto reduce = [&](int slot, float* memberGains) {
    for (int m = 0; m < k; ++m) {
      const float* g = gainsOf(slot) + static_cast<std::ptrdiff_t>(m) * D;
      if (info.gainReduction == 0) {
        // Starts from the first discretization, so a maximum can be negative.
        float best = D > 0 ? g[0] : 0.0f;
        for (int i = 1; i < D; ++i) best = g[i] > best ? g[i] : best;
        memberGains[m] = best;
      } else if (info.gainReduction == 1) {
        double sum = 0.0;
        for (int i = 0; i < D; ++i) sum += g[i];
        memberGains[m] = static_cast<float>(sum / D);
      } else {
        memberGains[m] = 0.0f;
      }
    }
  };

  const SearchPlan plan = planSearch(info, file->info.variables, work);
  gains.resize(static_cast<std::size_t>(plan.slots) * k * D);
  searchTuples(info, plan, work, output, evaluate, reduce);
}
