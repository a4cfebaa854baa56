#pragma once

// The tuple search on lane-interleaved data, W discretizations per step.
//
// Compiled for the instruction set of the target region that includes this
// header; include it only inside such a region, after every standard and
// project header (see AVXVorn.cpp).

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/AlignedMemory.h"
#include "core/Counter.h"
#include "core/OpenMP.h"
#include "core/TupleSearch.h"
#include "vector/LaneKernels.h"
#include "vector/VectorDiscretizedFile.h"

namespace zelvora {

// Copies of the lane counts that consecutive objects alternate between, so
// that objects landing in the same cell do not serialise on one memory
// location.
constexpr int kLaneCountCopies = 4;

// Objects whose counter positions are computed in one go before they are
// counted.
constexpr int kLaneChunk = 256;

// Cell numbers of object o in the W discretizations of a lane block: Horner
// over the members, most significant first. Starting from the last member's
// classes saves the multiply of a zero vector. K is the tuple size when it is
// known at compile time, else 0.
template <int K, class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi), Vi (*addi)(Vi, Vi)>
inline Vi laneCellsOf(const Vi* const* lanes, int k, Vi classes, int o) {
  const int members = K > 0 ? K : k;
  if (members == 0) return set1i(0);  // the empty tuple has a single cell
  Vi cell = lanes[members - 1][o];
  for (int m = members - 2; m >= 0; --m) cell = addi(mulloi(cell, classes), lanes[m][o]);
  return cell;
}

// Counts the objects of a lane block into `Copies` integer lane counters of
// 2 * halfInts ints each, laid out as the float lane counter. The counting is
// bound by its scattered increments, W per object; the vector code computes
// the W positions of a chunk of objects into `positions` first, so that the
// increments read them from memory instead of extracting lanes one by one.
template <int W, int K, int Copies, class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi),
          Vi (*addi)(Vi, Vi)>
void countLaneCells(const Vi* const* lanes, int k, const int* decision, int objects, Vi classes,
                    int halfInts, Vi* positions, int* counts) {
  // Position of lane l of cell x in decision half d: d * halfInts + x * W + l.
  Vi laneOffsets;
  int offsets[W];
  for (int l = 0; l < W; ++l) offsets[l] = l;
  std::memcpy(&laneOffsets, offsets, sizeof offsets);
  const Vi lanesPerCell = set1i(W);
  const std::ptrdiff_t span = 2 * static_cast<std::ptrdiff_t>(halfInts);
  const int* const position = reinterpret_cast<const int*>(positions);

  for (int first = 0; first < objects; first += kLaneChunk) {
    const int n = std::min(kLaneChunk, objects - first);
    for (int i = 0; i < n; ++i) {
      const int o = first + i;
      const Vi cell = laneCellsOf<K, Vi, set1i, mulloi, addi>(lanes, k, classes, o);
      positions[i] =
          addi(addi(mulloi(cell, lanesPerCell), laneOffsets), set1i(decision[o] * halfInts));
    }
    // Lane l of every cell is a distinct int, so the W increments of one
    // object never collide.
    int i = 0;
    for (; i + Copies <= n; i += Copies) {
      for (int c = 0; c < Copies; ++c) {
        int* const copy = counts + c * span;
        for (int l = 0; l < W; ++l) ++copy[position[(i + c) * W + l]];
      }
    }
    for (; i < n; ++i) {
      for (int l = 0; l < W; ++l) ++counts[position[i * W + l]];
    }
  }
}

// Counts the objects of a lane block by pairs of consecutive objects, which
// halves the scattered increments. A lane's object takes one of S = 2 * cells
// values, its cell number plus cells when its decision is 1; `pairs` holds
// S * S * W ints, the count of each (first, second) pair of values per lane at
// (first * S + second) * W + l. Adding each pair's count to both of its values
// then gives the counts that countLaneCells gives, into one copy of `counts`.
template <int W, int K, class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi), Vi (*addi)(Vi, Vi)>
void countLanePairs(const Vi* const* lanes, int k, const int* decision, int objects, Vi classes,
                    int cells, Vi* positions, int* pairs, int* counts) {
  Vi laneOffsets;
  int offsets[W];
  for (int l = 0; l < W; ++l) offsets[l] = l;
  std::memcpy(&laneOffsets, offsets, sizeof offsets);
  const int S = 2 * cells;
  const Vi values = set1i(S);
  const Vi lanesPerCell = set1i(W);
  const int* const position = reinterpret_cast<const int*>(positions);
  auto valuesOf = [&](int o) {
    return addi(laneCellsOf<K, Vi, set1i, mulloi, addi>(lanes, k, classes, o),
                set1i(decision[o] * cells));
  };

  const int pairCount = objects / 2;
  for (int first = 0; first < pairCount; first += kLaneChunk) {
    const int n = std::min(kLaneChunk, pairCount - first);
    for (int i = 0; i < n; ++i) {
      const int o = 2 * (first + i);
      positions[i] = addi(mulloi(addi(mulloi(valuesOf(o), values), valuesOf(o + 1)), lanesPerCell),
                          laneOffsets);
    }
    for (int i = 0; i < n; ++i) {
      for (int l = 0; l < W; ++l) ++pairs[position[i * W + l]];
    }
  }
  if (objects % 2 != 0) {
    positions[0] = addi(mulloi(valuesOf(objects - 1), lanesPerCell), laneOffsets);
    for (int l = 0; l < W; ++l) ++counts[position[l]];
  }

  Vi* const count = reinterpret_cast<Vi*>(counts);
  const Vi* const pair = reinterpret_cast<const Vi*>(pairs);
  for (int x = 0; x < S; ++x) {
    for (int y = 0; y < S; ++y) count[x] = addi(count[x], pair[x * S + y]);
  }
  for (int y = 0; y < S; ++y) {
    for (int x = 0; x < S; ++x) count[y] = addi(count[y], pair[x * S + y]);
  }
}

// countLaneCells or countLanePairs, with the tuple size fixed at compile time
// where it is small.
template <int W, int K, class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi), Vi (*addi)(Vi, Vi)>
void countLanes(const Vi* const* lanes, int k, const int* decision, int objects, Vi classes,
                int cells, int copies, Vi* positions, int* pairs, int* counts) {
  if (pairs) {
    countLanePairs<W, K, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classes, cells,
                                                  positions, pairs, counts);
  } else if (copies == kLaneCountCopies) {
    countLaneCells<W, K, kLaneCountCopies, Vi, set1i, mulloi, addi>(
        lanes, k, decision, objects, classes, cells * W, positions, counts);
  } else {
    countLaneCells<W, K, 1, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classes,
                                                     cells * W, positions, counts);
  }
}

template <int W, class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi), Vi (*addi)(Vi, Vi)>
void countLanesOfSize(const Vi* const* lanes, int k, const int* decision, int objects, Vi classes,
                      int cells, int copies, Vi* positions, int* pairs, int* counts) {
  switch (k) {
    case 1:
      return countLanes<W, 1, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classes, cells,
                                                       copies, positions, pairs, counts);
    case 2:
      return countLanes<W, 2, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classes, cells,
                                                       copies, positions, pairs, counts);
    case 3:
      return countLanes<W, 3, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classes, cells,
                                                       copies, positions, pairs, counts);
    default:
      return countLanes<W, 0, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classes, cells,
                                                       copies, positions, pairs, counts);
  }
}

// Walks every tuple, fills one lane counter per lane block on OpenMP threads,
// reduces each member's gains over the discretizations and feeds `output`;
// c0 and c1 count the objects of decision 0 and 1.
template <int W, class V, V (*set1)(float), V (*mul)(V, V), V (*add)(V, V), V (*sub)(V, V),
          V (*fma)(V, V, V), V (*log)(V), class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi),
          Vi (*addi)(Vi, Vi), V (*div)(V, V), V (*selectNonzero)(V, V, V)>
void vectorVorn_scheme(AlgInfo info, VectorDiscretizedFile<W>* file, VORNOutput& output, int c0,
                       int c1) {
  static_assert(sizeof(V) == W * sizeof(float) && sizeof(Vi) == W * sizeof(int),
                "W must be the lane count of V and Vi");
  const int classes = info.thresholdCount + 1;
  const int cells = powerCells(classes, info.tupleSize);
  const int reducedCells = cells / classes;
  const PseudoCounts pseudo = pseudoCounts(static_cast<float>(info.pseudoCount), c0, c1, cells);
  const V pseudo0 = set1(pseudo.zero);
  const V pseudo1 = set1(pseudo.one);
  const int D = info.discretizationCount;
  const int k = info.tupleSize;
  const int B = file->blocks();
  const int objects = file->info.objects;
  const int* const decision = file->decision;

  // The unit of work is one lane block of one tuple. Its scratch holds the
  // lane counter (2 * cells vectors), the reduced one (2 * reducedCells), the
  // integer counts it is made from (copies of 2 * cells * W ints), the pair
  // counts when objects are counted by pairs, the counter positions of a
  // chunk of objects and the members' lane data. Positions are ints, so a
  // counter of more than INT_MAX ints (16 GB with its float copy) is refused
  // like any other allocation that cannot be had.
  //
  // Pairs pay off when their table stays in the first-level cache and there
  // are enough objects to fill it. Otherwise small counters are kept in
  // several copies; large ones are sparse enough.
  const long long values = 2LL * cells;
  const bool byPairs = values * values * W <= 4096 && objects >= values * values;
  const int copies = byPairs || 2 * cells > 1024 ? 1 : kLaneCountCopies;
  const std::ptrdiff_t pairInts = byPairs ? values * values * W : 0;
  const bool positionsFit = cells <= INT_MAX / (2 * W);
  // Exact gains are computed lane by lane in double from the integer counts:
  // one double counter and its reduced copy.
  const double exactScratch =
      info.exactGains() ? sizeof(double) * 2.0 * (static_cast<double>(cells) + reducedCells) : 0.0;
  const ExactPseudoCounts exactPseudo = exactPseudoCounts(info.pseudoCount, c0, c1, cells);
  TupleWork work;
  work.items = B;
  work.alignment = sizeof(V);
  const double scratch = sizeof(V) * 2.0 * (static_cast<double>(cells) + reducedCells) +
                         sizeof(Vi) * 2.0 * static_cast<double>(cells) * copies +
                         sizeof(int) * static_cast<double>(pairInts) + sizeof(Vi) * kLaneChunk +
                         sizeof(const Vi*) * static_cast<double>(std::max(k, 1)) + exactScratch;
  work.scratchBytes = positionsFit && scratch < static_cast<double>(PTRDIFF_MAX)
                          ? static_cast<std::size_t>(scratch)
                          : static_cast<std::size_t>(-1);
  work.costPerTuple = unitCostOf(objects, k, cells) * B * W;

  const SearchPlan plan = planSearch(info, file->info.variables, work);
  // Gains of the tuples being evaluated. Tuple `slot` starts at a whole vector;
  // its member i has the vectors from (i * D) / W on, one per lane block.
  const std::size_t slotFloats = (elementCount(k, D) + W - 1) / W * W;
  const std::size_t gainBytes = elementCount(plan.slots, slotFloats) * sizeof(float);
  std::unique_ptr<float, AlignedRelease> gainStore(
      static_cast<float*>(alignedAllocate(gainBytes, sizeof(V))));
  if (!gainStore) throw AllocationFailure("the gains of the tuples being evaluated", gainBytes);
  auto gainsOf = [&](int slot, int member) {
    return reinterpret_cast<V*>(gainStore.get() + slot * slotFloats) +
           static_cast<std::ptrdiff_t>(member) * D / W;
  };
  const Vi classesI = set1i(classes);
  // Exact gains of the tuples being evaluated: slot `slot`, member i, discretization d at
  // (slot * k + i) * B * W + d.
  const std::ptrdiff_t searched = static_cast<std::ptrdiff_t>(B) * W;
  std::vector<double> exactStore(
      info.exactGains() ? elementCount(plan.slots, elementCount(k, searched)) : 0);

  auto evaluate = [&](void* memory, const VarsTuple& tuple, int slot, int j) {
    V* const counter = static_cast<V*>(memory);
    V* const reduced = counter + 2 * static_cast<std::ptrdiff_t>(cells);
    int* const counts = reinterpret_cast<int*>(reduced + 2 * reducedCells);
    const std::ptrdiff_t counterInts = 2 * static_cast<std::ptrdiff_t>(cells) * W;
    int* const pairs = byPairs ? counts + counterInts * copies : nullptr;
    Vi* const positions = reinterpret_cast<Vi*>(counts + counterInts * copies + pairInts);
    const Vi** const lanes = reinterpret_cast<const Vi**>(positions + kLaneChunk);
    for (int m = 0; m < k; ++m) {
      lanes[m] = reinterpret_cast<const Vi*>(file->block(tuple.get(m), j));
    }

    std::memset(counts, 0, sizeof(int) * (counterInts * copies + pairInts));
    countLanesOfSize<W, Vi, set1i, mulloi, addi>(lanes, k, decision, objects, classesI, cells,
                                                 copies, positions, pairs, counts);
    if (info.exactGains()) {
      double* const wide = reinterpret_cast<double*>(lanes + std::max(k, 1));
      double* const wideReduced = wide + 2 * static_cast<std::ptrdiff_t>(cells);
      double* const g = exactStore.data() + static_cast<std::ptrdiff_t>(slot) * k * searched;
      for (int l = 0; l < W; ++l) {
        for (std::ptrdiff_t x = 0; x < 2 * static_cast<std::ptrdiff_t>(cells); ++x) {
          int n = 0;
          for (int copy = 0; copy < copies; ++copy) n += counts[copy * counterInts + x * W + l];
          wide[x] = n + (x < cells ? exactPseudo.zero : exactPseudo.one);
        }
        const double full = informationGain(cells, wide, wide + cells);
        for (int i = 0; i < k; ++i) {
          reduceCounter(info.thresholdCount, wide, k, wideReduced, i + 1);
          reduceCounter(info.thresholdCount, wide + cells, k, wideReduced + reducedCells, i + 1);
          g[i * searched + static_cast<std::ptrdiff_t>(j) * W + l] =
              full - informationGain(reducedCells, wideReduced, wideReduced + reducedCells);
        }
      }
      return;
    }
    // Whole counts are exact in float below 2^24 per cell, the counter's range.
    float* const cellFloats = reinterpret_cast<float*>(counter);
    for (std::ptrdiff_t f = 0; f < counterInts; ++f) {
      int n = counts[f];
      for (int copy = 1; copy < copies; ++copy) n += counts[copy * counterInts + f];
      cellFloats[f] = static_cast<float>(n);
    }
    for (int c = 0; c < cells; ++c) {
      counter[c] = add(counter[c], pseudo0);
      counter[cells + c] = add(counter[cells + c], pseudo1);
    }

    const V full = vectorInformationGain<V, set1, mul, add, fma, log, div, selectNonzero>(
        cells, counter, counter + cells);
    for (int i = 0; i < k; ++i) {
      vectorReduceCounter<V, set1, mul, add, fma, log, div, selectNonzero>(
          info.thresholdCount, counter, k, reduced, i + 1);
      vectorReduceCounter<V, set1, mul, add, fma, log, div, selectNonzero>(
          info.thresholdCount, counter + cells, k, reduced + reducedCells, i + 1);
      const V part = vectorInformationGain<V, set1, mul, add, fma, log, div, selectNonzero>(
          reducedCells, reduced, reduced + reducedCells);
      gainsOf(slot, i)[j] = sub(full, part);
    }
  };

  // The maximum starts at 0, so a member whose every gain is negative gets
  // 0. The mean divides by the number of discretizations searched, B * W:
  // when D is not a multiple of W the last D - B * W are absent from the lane
  // copy, and dividing by D would shrink every mean by the factor B * W / D.
  // With no lane block (D < W) nothing is searched: 0.
  const GainReduction how{info.gainReduction, true, info.exactGains() ? 1 : W, !info.exactGains()};
  auto reduce = [&](int slot, double* memberGains) {
    for (int i = 0; i < k; ++i) {
      memberGains[i] =
          info.exactGains()
              ? reduceGains(
                    exactStore.data() + (static_cast<std::ptrdiff_t>(slot) * k + i) * searched,
                    B * W, how)
              : reduceGains(reinterpret_cast<const float*>(gainsOf(slot, i)), B * W, how);
    }
  };

  searchTuples(info, plan, work, output, evaluate, reduce);
}

// Counts the objects of each decision and runs the tuple search.
template <int W, class V, V (*set1)(float), V (*mul)(V, V), V (*add)(V, V), V (*sub)(V, V),
          V (*fma)(V, V, V), V (*log)(V), class Vi, Vi (*set1i)(int), Vi (*mulloi)(Vi, Vi),
          Vi (*addi)(Vi, Vi), V (*div)(V, V), V (*selectNonzero)(V, V, V)>
void vectorVorn(AlgInfo info, VectorDiscretizedFile<W>* file, VORNOutput& output) {
  int c0 = 0;
  int c1 = 0;
  for (int o = 0; o < file->info.objects; ++o) {
    c1 += file->decision[o] == 1;
    c0 += file->decision[o] == 0;
  }
  vectorVorn_scheme<W, V, set1, mul, add, sub, fma, log, Vi, set1i, mulloi, addi, div,
                    selectNonzero>(std::move(info), file, output, c0, c1);
}

}  // namespace zelvora
