// No include guard: each lane width includes this once, in its own namespace
// and target region, after vector/LaneSearch.h. The including file defines
// the lane count W, the vector types V (W floats) and Vi (W ints) and their
// operations: set1, mul, add, sub, fma, div, selectNonzero (V) and set1i,
// mulloi, addi (Vi). It gets the lane counter kernels and the tuple search on
// lane-interleaved data, W discretizations per step, and the functions that
// vector/LaneCode.h declares.

// The counter kernels on lane counters: every cell is a vector of W floats,
// lane l belonging to discretization j*W + l of lane block j. Lanes never mix.

// Lane-wise base-2 logarithm through the scalar one, lane 0 first.
inline V log(V x) {
  float lanes[W];
  static_assert(sizeof lanes == sizeof x, "W must be the lane count of V");
  std::memcpy(lanes, &x, sizeof x);
  for (int l = 0; l < W; ++l) lanes[l] = std::log2(lanes[l]);
  std::memcpy(&x, lanes, sizeof x);
  return x;
}

// Marginalises one decision half of a lane counter over tuple member
// `member` - 1 (1-based) into `out`, (thresholdCount + 1)^(tupleSize - 1)
// vectors, overwritten.
inline void vectorReduceCounter(int thresholdCount, const V* counter, int tupleSize, V* out, int member) {
  const int c = thresholdCount + 1;
  const int stride = powerCells(c, member - 1);
  const int total = powerCells(c, tupleSize);
  const int outCells = powerCells(c, tupleSize - 1);
  std::memset(static_cast<void*>(out), 0, static_cast<std::size_t>(outCells) * sizeof(V));
  const int block = stride * c;
  for (int b = 0;; ++b) {
    const V* in = counter + static_cast<std::ptrdiff_t>(b) * block;
    V* o = out + static_cast<std::ptrdiff_t>(b) * stride;
    for (int i = 0; i < stride; ++i) {
      V s = o[i];
      for (int j = 0; j < c; ++j) s = add(s, in[static_cast<std::ptrdiff_t>(j) * stride + i]);
      o[i] = s;
    }
    if (static_cast<long long>(b + 1) * block >= total) break;
  }
}

// Per lane, the sum over cells of a*log2(a/(a+b)) + b*log2(b/(a+b)), where a
// and b are the cell's decision-0 and decision-1 counts; zero counts add
// nothing. selectNonzero(x, y, z) takes y in the lanes where x is not zero and
// z in the others.
inline V vectorInformationGain(int cells, const V* counts0, const V* counts1) {
  V acc = set1(0.0f);
  for (int i = 0; i < cells; ++i) {
    const V a = counts0[i];
    const V b = counts1[i];
    const V tot = add(a, b);
    // A lane whose count is zero keeps its sum: the 0/0 of an empty cell and
    // the 0 * log2(0) of a pure one are computed but never reach it.
    acc = selectNonzero(a, fma(log(div(a, tot)), a, acc), acc);
    acc = selectNonzero(b, fma(log(div(b, tot)), b, acc), acc);
  }
  return acc;
}

// Copies of the lane counts that consecutive objects alternate between, so
// that objects landing in the same cell do not serialise on one memory
// location.
constexpr int kLaneCountCopies = 4;

// Objects whose counter positions are computed in one go before they are
// counted.
constexpr int kLaneChunk = 256;

// Cell numbers of object o in the W discretizations of a lane block: Horner
// over the members, most significant first, member m's digit of base
// classes[m]. Starting from the last member's classes saves the multiply of
// a zero vector. K is the tuple size when it is known at compile time, else 0.
// The members' class counts as kept while counting: a copy that the
// counts written in between cannot alias, when the tuple size is known.
template <int K>
struct LaneClasses {
  Vi own[K > 0 ? K : 1];
  const Vi* of;
  explicit LaneClasses(const Vi* classes) : of(classes) {
    if (K > 0) {
      std::memcpy(static_cast<void*>(own), classes, sizeof own);
      of = own;
    }
  }
};

template <int K>
inline Vi laneCellsOf(const Vi* const* lanes, int k, const Vi* classes, int o) {
  const int members = K > 0 ? K : k;
  if (members == 0) return set1i(0);  // the empty tuple has a single cell
  Vi cell = lanes[members - 1][o];
  for (int m = members - 2; m >= 0; --m) cell = addi(mulloi(cell, classes[m]), lanes[m][o]);
  return cell;
}

// Counts the objects of a lane block into `Copies` integer lane counters of
// parts * halfInts ints each (one part per decision class), laid out as the
// float lane counter. The counting is
// bound by its scattered increments, W per object; the vector code computes
// the W positions of a chunk of objects into `positions` first, so that the
// increments read them from memory instead of extracting lanes one by one.
template <int K, int Copies>
void countLaneCells(const Vi* const* lanes, int k, const int* decision, int objects, const Vi* classes,
                    int parts, int halfInts, Vi* positions, int* counts) {
  const LaneClasses<K> radix(classes);
  // Position of lane l of cell x in decision half d: d * halfInts + x * W + l.
  Vi laneOffsets;
  int offsets[W];
  for (int l = 0; l < W; ++l) offsets[l] = l;
  std::memcpy(&laneOffsets, offsets, sizeof offsets);
  const Vi lanesPerCell = set1i(W);
  const std::ptrdiff_t span = parts * static_cast<std::ptrdiff_t>(halfInts);
  const int* const position = reinterpret_cast<const int*>(positions);

  for (int first = 0; first < objects; first += kLaneChunk) {
    const int n = std::min(kLaneChunk, objects - first);
    for (int i = 0; i < n; ++i) {
      const int o = first + i;
      const Vi cell = laneCellsOf<K>(lanes, k, radix.of, o);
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
// halves the scattered increments. A lane's object takes one of S = parts *
// cells values, its cell number plus cells times its decision; `pairs` holds
// S * S * W ints, the count of each (first, second) pair of values per lane at
// (first * S + second) * W + l. Adding each pair's count to both of its values
// then gives the counts that countLaneCells gives, into one copy of `counts`.
template <int K>
void countLanePairs(const Vi* const* lanes, int k, const int* decision, int objects, const Vi* classes,
                    int parts, int cells, Vi* positions, int* pairs, int* counts) {
  const LaneClasses<K> radix(classes);
  Vi laneOffsets;
  int offsets[W];
  for (int l = 0; l < W; ++l) offsets[l] = l;
  std::memcpy(&laneOffsets, offsets, sizeof offsets);
  const int S = parts * cells;
  const Vi values = set1i(S);
  const Vi lanesPerCell = set1i(W);
  const int* const position = reinterpret_cast<const int*>(positions);
  auto valuesOf = [&](int o) {
    return addi(laneCellsOf<K>(lanes, k, radix.of, o),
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
template <int K>
void countLanes(const Vi* const* lanes, int k, const int* decision, int objects, const Vi* classes,
                int parts, int cells, int copies, Vi* positions, int* pairs, int* counts) {
  if (pairs) {
    countLanePairs<K>(lanes, k, decision, objects, classes, parts, cells, positions, pairs,
                      counts);
  } else if (copies == kLaneCountCopies) {
    countLaneCells<K, kLaneCountCopies>(lanes, k, decision, objects, classes, parts, cells * W,
                                        positions, counts);
  } else {
    countLaneCells<K, 1>(lanes, k, decision, objects, classes, parts, cells * W, positions,
                         counts);
  }
}

inline void countLanesOfSize(const Vi* const* lanes, int k, const int* decision, int objects,
                             const Vi* classes, int parts, int cells, int copies, Vi* positions,
                             int* pairs, int* counts) {
  switch (k) {
    case 1:
      return countLanes<1>(lanes, k, decision, objects, classes, parts, cells, copies, positions,
                           pairs, counts);
    case 2:
      return countLanes<2>(lanes, k, decision, objects, classes, parts, cells, copies, positions,
                           pairs, counts);
    case 3:
      return countLanes<3>(lanes, k, decision, objects, classes, parts, cells, copies, positions,
                           pairs, counts);
    default:
      return countLanes<0>(lanes, k, decision, objects, classes, parts, cells, copies, positions,
                           pairs, counts);
  }
}

// Walks every tuple, fills one lane counter per lane block on OpenMP threads,
// reduces each member's gains over the discretizations and feeds `output`;
// c0 and c1 count the objects of decision 0 and 1.
inline void vectorVorn_scheme(AlgInfo info, VectorDiscretizedFile<W>* file, VORNOutput& output,
                              int c0, int c1) {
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
  // One part of the counter per decision class; float counters have two.
  const int parts = info.decisionClasses;

  // The unit of work is one lane block of one tuple. Its scratch holds the
  // lane counter (parts * cells vectors), the reduced one (parts *
  // reducedCells), the integer counts it is made from (copies of parts *
  // cells * W ints), the pair
  // counts when objects are counted by pairs, the counter positions of a
  // chunk of objects and the members' lane data. Positions are ints, so a
  // counter of more than INT_MAX ints (16 GB with its float copy) is refused
  // like any other allocation that cannot be had.
  //
  // Pairs pay off when their table stays in the first-level cache and there
  // are enough objects to fill it. Otherwise small counters are kept in
  // several copies; large ones are sparse enough.
  const long long values = static_cast<long long>(parts) * cells;
  const bool byPairs = values * values * W <= 4096 && objects >= values * values;
  const int copies = byPairs || values > 1024 ? 1 : kLaneCountCopies;
  const std::ptrdiff_t pairInts = byPairs ? values * values * W : 0;
  const bool positionsFit = cells <= INT_MAX / (parts * W);
  // Exact gains are computed lane by lane in double from the integer counts:
  // one double counter and its reduced copy.
  const double exactScratch =
      info.exactGains() ? sizeof(double) * parts * (static_cast<double>(cells) + reducedCells)
                        : 0.0;
  // Each decision class's pseudo-count, spread evenly over the cells of each
  // tuple's own counter.
  const std::vector<double> pseudoShare =
      info.exactGains()
          ? classPseudoCounts(info.pseudoCount, decisionCounts(decision, objects, parts), 1)
          : std::vector<double>();
  TupleWork work;
  work.items = B;
  work.alignment = sizeof(V);
  const double scratch = sizeof(V) * parts * (static_cast<double>(cells) + reducedCells) +
                         sizeof(Vi) * static_cast<double>(values) * copies +
                         sizeof(int) * static_cast<double>(pairInts) + sizeof(Vi) * kLaneChunk +
                         sizeof(const Vi*) * static_cast<double>(std::max(k, 1)) +
                         (sizeof(Vi) + 2 * sizeof(int)) * static_cast<double>(k) + exactScratch;
  work.scratchBytes = positionsFit && scratch < static_cast<double>(PTRDIFF_MAX)
                          ? static_cast<std::size_t>(scratch)
                          : static_cast<std::size_t>(-1);
  work.costPerTuple = unitCostOf(objects, k, values / 2.0) * B * W;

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
  // Exact gains of the tuples being evaluated: slot `slot`, member i, discretization d at
  // (slot * k + i) * B * W + d.
  const std::ptrdiff_t searched = static_cast<std::ptrdiff_t>(B) * W;
  std::vector<double> exactStore(
      info.exactGains() ? elementCount(plan.slots, elementCount(k, searched)) : 0);

  auto evaluate = [&](void* memory, const VarsTuple& tuple, int slot, int j) {
    V* const counter = static_cast<V*>(memory);
    V* const reduced = counter + parts * static_cast<std::ptrdiff_t>(cells);
    int* const counts = reinterpret_cast<int*>(reduced + parts * reducedCells);
    const std::ptrdiff_t counterInts = parts * static_cast<std::ptrdiff_t>(cells) * W;
    int* const pairs = byPairs ? counts + counterInts * copies : nullptr;
    Vi* const positions = reinterpret_cast<Vi*>(counts + counterInts * copies + pairInts);
    Vi* const radix = positions + kLaneChunk;
    int* const memberClasses = reinterpret_cast<int*>(radix + k);
    const Vi** const lanes = reinterpret_cast<const Vi**>(memberClasses + 2 * k);
    TupleShape shape{k, 1, memberClasses, memberClasses + k};
    for (int m = 0; m < k; ++m) {
      lanes[m] = reinterpret_cast<const Vi*>(file->block(tuple.get(m), j));
      memberClasses[m] = info.classesOf(tuple.get(m));
      radix[m] = set1i(memberClasses[m]);
    }
    setStrides(shape);
    // The tuple's own cells; with equal class counts, those of the counter.
    const std::ptrdiff_t tupleInts = parts * static_cast<std::ptrdiff_t>(shape.cells) * W;

    std::memset(counts, 0, sizeof(int) * (counterInts * copies + pairInts));
    countLanesOfSize(lanes, k, decision, objects, radix, parts, shape.cells, copies, positions,
                     pairs, counts);
    if (info.exactGains()) {
      double* const wide = reinterpret_cast<double*>(lanes + std::max(k, 1));
      double* const wideReduced = wide + parts * static_cast<std::ptrdiff_t>(cells);
      double* const g = exactStore.data() + static_cast<std::ptrdiff_t>(slot) * k * searched;
      const std::ptrdiff_t tupleValues = parts * static_cast<std::ptrdiff_t>(shape.cells);
      for (int l = 0; l < W; ++l) {
        for (std::ptrdiff_t x = 0; x < tupleValues; ++x) {
          int n = 0;
          for (int copy = 0; copy < copies; ++copy) n += counts[copy * tupleInts + x * W + l];
          wide[x] = n + pseudoShare[x / shape.cells] / shape.cells;
        }
        const double full = informationGain(shape.cells, parts, wide);
        for (int i = 0; i < k; ++i) {
          reduceShape(shape, parts, wide, wideReduced, i);
          g[i * searched + static_cast<std::ptrdiff_t>(j) * W + l] =
              full - informationGain(shape.reducedCells(i), parts, wideReduced);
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

    const V full = vectorInformationGain(
        cells, counter, counter + cells);
    for (int i = 0; i < k; ++i) {
      vectorReduceCounter(
          info.thresholdCount, counter, k, reduced, i + 1);
      vectorReduceCounter(
          info.thresholdCount, counter + cells, k, reduced + reducedCells, i + 1);
      const V part = vectorInformationGain(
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
void search(AlgInfo info, VectorDiscretizedFile<W>* file, VORNOutput& output) {
  int c0 = 0;
  int c1 = 0;
  for (int o = 0; o < file->info.objects; ++o) {
    c1 += file->decision[o] == 1;
    c0 += file->decision[o] == 0;
  }
  vectorVorn_scheme(std::move(info), file, output, c0, c1);
}

void laneReduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                       int member) {
  vectorReduceCounter(thresholdCount, reinterpret_cast<const V*>(counter), tupleSize,
                      reinterpret_cast<V*>(out), member);
}

void laneInformationGain(int cells, const float* counts0, const float* counts1, float* gains) {
  const V sums = vectorInformationGain(cells, reinterpret_cast<const V*>(counts0),
                                       reinterpret_cast<const V*>(counts1));
  std::memcpy(gains, &sums, sizeof sums);
}
