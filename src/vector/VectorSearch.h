#pragma once

// The tuple search on lane-interleaved data, W discretizations per step.
//
// Compiled for the instruction set of the target region that includes this
// header; include it only inside such a region, after every standard and
// project header (see AVXVorn.cpp).

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "scalar/Counter.h"
#include "scalar/Search.h"
#include "vector/AlignedMemory.h"
#include "vector/LaneKernels.h"
#include "vector/VectorDiscretizedFile.h"

// Walks every tuple, fills one lane counter per lane block on OpenMP threads,
// reduces each member's gains over the discretizations and feeds `output`;
// c0 and c1 count the objects of decision 0 and 1.
template <int W, class V, V (*set1)(float), V (*mul)(V, V), V (*add)(V, V),
          V (*sub)(V, V), V (*fma)(V, V, V), V (*log)(V), class Vi, Vi (*set1i)(int),
          Vi (*mulloi)(Vi, Vi), Vi (*addi)(Vi, Vi), V (*div)(V, V),
          V (*selectNonzero)(V, V, V)>
void vectorVorn_scheme(AlgInfo info, VectorDiscretizedFile<W>* file, VORNOutput& output,
                       int c0, int c1) {
  static_assert(sizeof(V) == W * sizeof(float) && sizeof(Vi) == W * sizeof(int),
                "W must be the lane count of V and Vi");
  const int classes = info.thresholdCount + 1;
  const int cells = powerCells(classes, info.tupleSize);
  const int reducedCells = cells / classes;
  const PseudoCounts pseudo = pseudoCounts(info.pseudoCount, c0, c1, cells);
  const V pseudo0 = set1(pseudo.zero);
  const V pseudo1 = set1(pseudo.one);
  const int D = info.discretizationCount;
  const int k = info.tupleSize;
  const int B = file->blocks();
  const int objects = file->info.objects;
  const int* const decision = file->decision;

  // The unit of work is one lane block of one tuple. Its scratch holds the
  // lane counter (2 * cells vectors), the reduced one (2 * reducedCells) and
  // the members' lane data; a size that does not fit a size_t cannot be
  // allocated, which the search reports as a failed allocation.
  TupleWork work;
  work.items = B;
  work.alignment = sizeof(V);
  const double scratch = sizeof(V) * 2.0 * (static_cast<double>(cells) + reducedCells) +
                         sizeof(const Vi*) * static_cast<double>(std::max(k, 1));
  work.scratchBytes = scratch < static_cast<double>(PTRDIFF_MAX)
                          ? static_cast<std::size_t>(scratch)
                          : static_cast<std::size_t>(-1);
  work.costPerTuple = static_cast<double>(objects) * std::max(k, 1) * B * W;

  // Gains of every tuple of a batch. Tuple `slot` starts at a whole vector;
  // its member i has the vectors from (i * D) / W on, one per lane block.
  const std::size_t slotFloats = (elementCount(k, D) + W - 1) / W * W;
  std::unique_ptr<float, AlignedRelease> gainStore(static_cast<float*>(alignedAllocate(
      elementCount(batchCapacity(work), slotFloats) * sizeof(float), sizeof(V))));
  if (!gainStore) throw std::bad_alloc();
  auto gainsOf = [&](int slot, int member) {
    return reinterpret_cast<V*>(gainStore.get() + slot * slotFloats) +
           static_cast<std::ptrdiff_t>(member) * D / W;
  };
  const Vi classesI = set1i(classes);

  auto evaluate = [&](void* memory, const VarsTuple& tuple, int slot, int j) {
    V* const counter = static_cast<V*>(memory);
    V* const reduced = counter + 2 * static_cast<std::ptrdiff_t>(cells);
    const Vi** const lanes = reinterpret_cast<const Vi**>(reduced + 2 * reducedCells);
    for (int m = 0; m < k; ++m) {
      lanes[m] = reinterpret_cast<const Vi*>(file->block(tuple.get(m), j));
    }
    std::memset(static_cast<void*>(counter), 0,
                2 * static_cast<std::size_t>(cells) * sizeof(V));

    float* const cellFloats = reinterpret_cast<float*>(counter);
    const std::ptrdiff_t halfFloats = static_cast<std::ptrdiff_t>(cells) * W;
    for (int o = 0; o < objects; ++o) {
      // Horner over the members, most significant first; starting from the
      // last member's classes saves the multiply of a zero vector.
      Vi cell = k > 0 ? lanes[k - 1][o] : set1i(0);
      for (int m = k - 2; m >= 0; --m) cell = addi(mulloi(cell, classesI), lanes[m][o]);
      int lane[W];
      std::memcpy(lane, &cell, sizeof cell);
      float* const half = cellFloats + decision[o] * halfFloats;
      // Lane l of every cell is a distinct float, so the W adds never collide.
      for (int l = 0; l < W; ++l) half[static_cast<std::ptrdiff_t>(lane[l]) * W + l] += 1.0f;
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

  auto reduce = [&](int slot, float* memberGains) {
    for (int i = 0; i < k; ++i) {
      const V* g = gainsOf(slot, i);
      if (info.gainReduction == 0) {
        // Starts at 0, so a member whose every gain is negative gets 0.
        float best = 0.0f;
        for (int j = 0; j < B; ++j) {
          float lane[W];
          std::memcpy(lane, &g[j], sizeof(V));
          for (int l = 0; l < W; ++l) best = lane[l] >= best ? lane[l] : best;
        }
        memberGains[i] = best;
      } else if (info.gainReduction == 1) {
        V sum = set1(0.0f);
        for (int j = 0; j < B; ++j) sum = add(sum, g[j]);
        float lane[W];
        std::memcpy(lane, &sum, sizeof(V));
        double total = 0.0;
        for (int l = 0; l < W; ++l) total += lane[l];
        // The divisor is the number of discretizations searched, B * W. When
        // D is not a multiple of W the last D - B * W are absent from the lane
        // copy, and dividing by D would shrink every mean by the factor
        // B * W / D. With no lane block (D < W) nothing is searched: 0.
        memberGains[i] =
            B > 0 ? static_cast<float>(total / (static_cast<double>(B) * W)) : 0.0f;
      } else {
        memberGains[i] = 0.0f;
      }
    }
  };

  searchTuples(info, file->info.variables, work, output, evaluate, reduce);
}

// Counts the objects of each decision and runs the tuple search.
template <int W, class V, V (*set1)(float), V (*mul)(V, V), V (*add)(V, V),
          V (*sub)(V, V), V (*fma)(V, V, V), V (*log)(V), class Vi, Vi (*set1i)(int),
          Vi (*mulloi)(Vi, Vi), Vi (*addi)(Vi, Vi), V (*div)(V, V),
          V (*selectNonzero)(V, V, V)>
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
