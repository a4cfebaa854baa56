#include "scalar/ScalarVORN.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Counter.h"
#include "core/TupleSearch.h"

namespace zelvora {

void ScalarVORN(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
  const int c1 = file->c1();
  const int c0 = file->c0();
  vorn_scheme(info, file, output, c0, c1);
}

// The counter's sum of n log2(n / cell total) over its `classes` decision
// parts of `cells` cells: float counters have the two parts of the .C
// entry's decisions.
static float partsGain(int cells, int, const float* counter) {
  return informationGain(cells, counter, counter + cells);
}
static double partsGain(int cells, int classes, const double* counter) {
  return informationGain(cells, classes, counter);
}

// Copies of the counter that consecutive objects alternate between, so that
// runs of equal cells do not serialise on one memory location.
constexpr int kCounterCopies = 4;

// Cell index of object j: member 0 is the least significant digit, member
// m's of base classes[m].
template <int K>
static inline int cellOf(const int* const* run, int k, const int* classes, int j) {
  const int members = K > 0 ? K : k;
  if (members == 0) return 0;  // the empty tuple has a single cell
  int index = run[members - 1][j];
  for (int m = members - 2; m >= 0; --m) index = index * classes[m] + run[m][j];
  return index;
}

// Counts the objects of every class combination in one discretization into
// `Copies` interleaved integer counters of `span` (decision classes x cells)
// entries each; K is the tuple size when it is known at compile time, else 0.
template <int K, int Copies>
static void countCells(const int* const* run, int k, const int* decision, int objects,
                       const int* memberClasses, int cells, int span, int* counts) {
  // A copy that the counts, written in between, cannot alias.
  int classes[K > 0 ? K : 1];
  const int* radix = memberClasses;
  if (K > 0) {
    std::copy(memberClasses, memberClasses + K, classes);
    radix = classes;
  }
  int j = 0;
  for (; j + Copies <= objects; j += Copies) {
    for (int copy = 0; copy < Copies; ++copy) {
      const int o = j + copy;
      ++counts[copy * span + cellOf<K>(run, k, radix, o) + cells * decision[o]];
    }
  }
  for (; j < objects; ++j) ++counts[cellOf<K>(run, k, radix, j) + cells * decision[j]];
}

template <int Copies>
static void countCellsOfSize(const int* const* run, int k, const int* decision,
                             int objects, const int* classes, int cells, int span, int* counts) {
  switch (k) {
    case 1: return countCells<1, Copies>(run, k, decision, objects, classes, cells, span, counts);
    case 2: return countCells<2, Copies>(run, k, decision, objects, classes, cells, span, counts);
    case 3: return countCells<3, Copies>(run, k, decision, objects, classes, cells, span, counts);
    default: return countCells<0, Copies>(run, k, decision, objects, classes, cells, span, counts);
  }
}

// The tuple loop with counters and gains of type Real: float for the .C
// entry's arithmetic, double for exact gains. Counts are integers either way.
template <class Real>
static void searchIn(const AlgInfo& info, DiscretizedFile* file, VORNOutput& output, int c0,
                     int c1) {
  // Counters are sized for the most classes a variable has; each tuple's
  // counter uses the cells of its own members' classes.
  const int classes = info.thresholdCount + 1;
  const int cells = powerCells(classes, info.tupleSize);
  const int reducedCells = cells / classes;
  const int D = info.discretizationCount;
  const int k = info.tupleSize;
  const int objects = file->info.objects;
  // Decision class y's part of a tuple's counter: cells y * its cells on.
  const int parts = info.decisionClasses;
  const int span = parts * cells;
  // Each decision class's pseudo-count, spread evenly over the cells of
  // each tuple's own counter.
  std::vector<double> pseudoShare(parts);
  if (info.exactGains()) {
    pseudoShare =
        classPseudoCounts(info.pseudoCount, decisionCounts(file->decision, objects, parts), 1);
  }
  std::vector<Real> uniformPseudo(parts);
  if (!info.exactGains()) {
    const PseudoCounts single =
        pseudoCounts(static_cast<float>(info.pseudoCount), c0, c1, cells);
    uniformPseudo[0] = single.zero;
    uniformPseudo[1] = single.one;
  }
  // Small counters are kept in several copies; large ones are sparse enough.
  const int copies = span <= 1024 ? kCounterCopies : 1;
  const std::ptrdiff_t countInts = static_cast<std::ptrdiff_t>(span) * copies;

  TupleWork work;
  work.items = file->info.discretizationCount;
  work.alignment = alignof(std::max_align_t);
  work.scratchBytes = sizeof(Real) * parts * (static_cast<std::size_t>(cells) + reducedCells) +
                      sizeof(int) * static_cast<std::size_t>(countInts) +
                      sizeof(const int*) * static_cast<std::size_t>(std::max(k, 1)) +
                      sizeof(int) * (2 * static_cast<std::size_t>(k) + 1) +
                      sizeof(Real) * parts;
  work.costPerTuple = unitCostOf(objects, k, span / 2.0) * work.items;

  // Gains of the tuples being evaluated: slot s, member m, discretization i.
  std::vector<Real> gains;
  auto gainsOf = [&](int slot) { return gains.data() + static_cast<std::ptrdiff_t>(slot) * k * D; };

  auto evaluate = [&](void* scratch, const VarsTuple& tuple, int slot, int i) {
    // Widest elements first, so that each array is aligned.
    const int** run = static_cast<const int**>(scratch);
    Real* counter = reinterpret_cast<Real*>(run + std::max(k, 1));
    Real* reduced = counter + static_cast<std::ptrdiff_t>(span);
    Real* pseudo = reduced + static_cast<std::ptrdiff_t>(parts) * reducedCells;
    int* counts = reinterpret_cast<int*>(pseudo + parts);
    int* memberClasses = counts + countInts;
    TupleShape shape{k, 1, memberClasses, memberClasses + k};
    for (int m = 0; m < k; ++m) {
      run[m] = file->getVD(tuple.get(m), i);
      memberClasses[m] = info.classesOf(tuple.get(m));
    }
    setStrides(shape);
    // The tuple's own cells: every part of its counter holds shape.cells.
    const int tupleSpan = parts * shape.cells;
    for (int y = 0; y < parts; ++y) {
      pseudo[y] = info.exactGains() ? static_cast<Real>(pseudoShare[y] / shape.cells)
                                    : uniformPseudo[y];
    }

    std::memset(counts, 0, sizeof(int) * static_cast<std::size_t>(tupleSpan) * copies);
    if (copies == kCounterCopies) {
      countCellsOfSize<kCounterCopies>(run, k, file->decision, objects, memberClasses,
                                       shape.cells, tupleSpan, counts);
    } else {
      countCellsOfSize<1>(run, k, file->decision, objects, memberClasses, shape.cells,
                          tupleSpan, counts);
    }
    for (int c = 0; c < tupleSpan; ++c) {
      int n = counts[c];
      for (int copy = 1; copy < copies; ++copy) n += counts[copy * tupleSpan + c];
      counter[c] = static_cast<Real>(n) + pseudo[c / shape.cells];
    }

    const Real full = partsGain(shape.cells, parts, counter);
    Real* g = gainsOf(slot);
    for (int m = 0; m < k; ++m) {
      reduceShape(shape, parts, counter, reduced, m);
      g[i + static_cast<std::ptrdiff_t>(m) * D] =
          full - partsGain(shape.reducedCells(m), parts, reduced);
    }
  };

  // The maximum starts from the first discretization, so it can be negative.
  const GainReduction how{info.gainReduction, false, 1, !info.exactGains()};
  auto reduce = [&](int slot, double* memberGains) {
    for (int m = 0; m < k; ++m) {
      memberGains[m] = reduceGains(gainsOf(slot) + static_cast<std::ptrdiff_t>(m) * D, D, how);
    }
  };

  const SearchPlan plan = planSearch(info, file->info.variables, work);
  gains.resize(static_cast<std::size_t>(plan.slots) * k * D);
  searchTuples(info, plan, work, output, evaluate, reduce);
}

void vorn_scheme(AlgInfo info, DiscretizedFile* file, VORNOutput& output, int c0, int c1) {
  if (info.exactGains()) {
    searchIn<double>(info, file, output, c0, c1);
  } else {
    searchIn<float>(info, file, output, c0, c1);
  }
}

}  // namespace zelvora
