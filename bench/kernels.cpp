// Kernel benchmarks of the scalar engine and the discretization, on counters
// and runs of the sizes a search meets: 1 to 3 thresholds, tuples of 1 to 3
// variables, 100 to 10,000 objects. Items are cells for the counter kernels
// and objects for the counting loop, the one-tuple search and discretize.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "core/Counter.h"
#include "core/OpenMP.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"
#include "scalar/ScalarVORN.h"
#include "search_workload.h"
#include "vector/VectorVorn.h"
#if __has_include("vector/LaneCode.h")
#include "vector/LaneCode.h"
#define ZELVORA_LANE_KERNELS 1
#endif

using namespace zelvora;

namespace {

// Random classes 0..thresholds for `variables` variables and random decisions.
std::unique_ptr<DiscretizedFile> randomFile(int objects, int variables, int D,
                                            int thresholds, unsigned int seed) {
  auto file =
      std::make_unique<DiscretizedFile>(DiscretizedFileInfo(D, objects, variables));
  file->allocate();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> cls(0, thresholds);
  for (int o = 0; o < objects; ++o) file->decision[o] = rng() & 1;
  for (int v = 0; v < variables; ++v)
    for (int d = 0; d < D; ++d)
      for (int o = 0; o < objects; ++o) file->getVD(v, d)[o] = cls(rng);
  return file;
}

// The counter of the first `tupleSize` variables in discretization 0, as the
// search fills it (pseudo-count 0, so sparse counters keep their empty cells).
std::vector<float> filledCounter(int thresholds, int tupleSize, int objects) {
  auto file = randomFile(objects, tupleSize, 1, thresholds, 7);
  const int classes = thresholds + 1;
  const int cells = powerCells(classes, tupleSize);
  std::vector<float> counter(2 * cells, 0.0f);
  for (int o = 0; o < objects; ++o) {
    int index = 0;
    for (int m = tupleSize - 1; m >= 0; --m) index = index * classes + file->getVD(m, 0)[o];
    counter[index + cells * file->decision[o]] += 1.0f;
  }
  return counter;
}

// thresholdCount x tupleSize x objects.
void counterArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"thresholds", "tupleSize", "objects"});
  for (int t = 1; t <= 3; ++t)
    for (int k = 1; k <= 3; ++k)
      for (int n : {100, 1000, 10000}) b->Args({t, k, n});
}

void BM_informationGain(benchmark::State& state) {
  const int t = state.range(0), k = state.range(1), n = state.range(2);
  std::vector<float> counter = filledCounter(t, k, n);
  const int cells = counter.size() / 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(counter.data());
    benchmark::DoNotOptimize(informationGain(cells, counter.data(), counter.data() + cells));
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_informationGain)->Apply(counterArgs);

// Both halves marginalised over every member in turn, as the search does per
// tuple and discretization.
void BM_reduceCounter(benchmark::State& state) {
  const int t = state.range(0), k = state.range(1), n = state.range(2);
  std::vector<float> counter = filledCounter(t, k, n);
  const int cells = counter.size() / 2;
  const int reducedCells = cells / (t + 1);
  std::vector<float> reduced(2 * reducedCells);
  for (auto _ : state) {
    for (int m = 1; m <= k; ++m) {
      reduceCounter(t, counter.data(), k, reduced.data(), m);
      reduceCounter(t, counter.data() + cells, k, reduced.data() + reducedCells, m);
      benchmark::DoNotOptimize(reduced.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2 * k * cells);
}
BENCHMARK(BM_reduceCounter)->Apply(counterArgs);

#ifdef ZELVORA_LANE_KERNELS
// W copies of the counter, lane l of every cell holding the counter of a
// different random tuple, in vector-aligned memory.
struct LaneCounter {
  float* data = nullptr;
  int cells = 0;
  LaneCounter(int thresholds, int tupleSize, int objects, int W) {
    std::vector<std::vector<float>> lanes;
    for (int l = 0; l < W; ++l) lanes.push_back(filledCounter(thresholds, tupleSize, objects + l));
    cells = lanes[0].size() / 2;
    data = static_cast<float*>(std::aligned_alloc(4 * W, sizeof(float) * 2 * cells * W));
    for (int c = 0; c < 2 * cells; ++c)
      for (int l = 0; l < W; ++l) data[c * W + l] = lanes[l][c];
  }
  ~LaneCounter() { std::free(data); }
  LaneCounter(const LaneCounter&) = delete;
  LaneCounter& operator=(const LaneCounter&) = delete;
};

using LaneGain = void (*)(int, const float*, const float*, float*);
using LaneReduce = void (*)(int, const float*, int, float*, int);

// Items are lane cells (W discretizations each), so the figure compares with
// W times the scalar kernel's per-cell time.
template <int W, int Implementation, LaneGain gain>
void BM_laneInformationGain(benchmark::State& state) {
  if (!processorSupports(Implementation)) {
    state.SkipWithError("this processor lacks the instructions");
    return;
  }
  const int t = state.range(0), k = state.range(1), n = state.range(2);
  LaneCounter counter(t, k, n, W);
  alignas(32) float out[W];
  for (auto _ : state) {
    gain(counter.cells, counter.data, counter.data + counter.cells * W, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * counter.cells);
}
BENCHMARK(BM_laneInformationGain<4, 1, avx::laneInformationGain>)->Apply(counterArgs);
BENCHMARK(BM_laneInformationGain<8, 2, avx2::laneInformationGain>)->Apply(counterArgs);

template <int W, int Implementation, LaneReduce reduce>
void BM_laneReduceCounter(benchmark::State& state) {
  if (!processorSupports(Implementation)) {
    state.SkipWithError("this processor lacks the instructions");
    return;
  }
  const int t = state.range(0), k = state.range(1), n = state.range(2);
  LaneCounter counter(t, k, n, W);
  const int reducedCells = counter.cells / (t + 1);
  float* reduced =
      static_cast<float*>(std::aligned_alloc(4 * W, sizeof(float) * 2 * reducedCells * W));
  for (auto _ : state) {
    for (int m = 1; m <= k; ++m) {
      reduce(t, counter.data, k, reduced, m);
      reduce(t, counter.data + counter.cells * W, k, reduced + reducedCells * W, m);
      benchmark::DoNotOptimize(reduced);
    }
    benchmark::ClobberMemory();
  }
  std::free(reduced);
  state.SetItemsProcessed(state.iterations() * 2 * k * counter.cells);
}
BENCHMARK(BM_laneReduceCounter<4, 1, avx::laneReduceCounter>)->Apply(counterArgs);
BENCHMARK(BM_laneReduceCounter<8, 2, avx2::laneReduceCounter>)->Apply(counterArgs);
#endif

// The straightforward counting loop over one tuple in one discretization,
// reading the classes in the search's layout: the floor that any search of
// this data pays per (tuple x object).
void BM_fillCounter(benchmark::State& state) {
  const int t = state.range(0), k = state.range(1), n = state.range(2);
  auto file = randomFile(n, k, 1, t, 11);
  const int classes = t + 1;
  const int cells = powerCells(classes, k);
  std::vector<float> counter(2 * cells);
  std::vector<const int*> run(k);
  for (int m = 0; m < k; ++m) run[m] = file->getVD(m, 0);
  const int* decision = file->decision;
  for (auto _ : state) {
    std::fill(counter.begin(), counter.end(), 0.0f);
    for (int o = 0; o < n; ++o) {
      int index = 0;
      for (int m = k - 1; m >= 0; --m) index = index * classes + run[m][o];
      counter[index + cells * decision[o]] += 1.0f;
    }
    benchmark::DoNotOptimize(counter.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_fillCounter)->Apply(counterArgs);

// The library's whole per-tuple work on one thread: a file of exactly one
// tuple and one discretization through ScalarVORN (region, counter
// allocation, filling, pseudo-counts, the gains of every member).
void BM_scalarOneTuple(benchmark::State& state) {
  const int t = state.range(0), k = state.range(1), n = state.range(2);
  auto file = randomFile(n, k, 1, t, 13);
  const AlgInfo info = searchInfo(k, t, 1);
  VORNOutput output(MaxIGs, k);
  omp_set_num_threads(1);
  for (auto _ : state) {
    ScalarVORN(info, file.get(), output);
    benchmark::DoNotOptimize(output.maxIGs.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_scalarOneTuple)->Apply(counterArgs);

// One variable under one discretization: three engines seeded afresh, the
// thresholds drawn and every object classified.
void BM_discretize(benchmark::State& state) {
  const int t = state.range(0), n = state.range(1);
  const CutRule rule = static_cast<CutRule>(state.range(2));
  const int distinct = state.range(3);  // 0: continuous values
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<double> values(n);
  for (double& v : values) v = distinct > 0 ? static_cast<int>(rng() % distinct) : value(rng);
  const std::vector<double> sorted = sortedValues(values.data(), n);
  std::vector<int> classes(n);
  unsigned int d = 0;
  for (auto _ : state) {
    discretize(42u, d++, 5u, t, n, values.data(), sorted, classes.data(), 0.5f, rule);
    benchmark::DoNotOptimize(classes.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The host entry's rule and the R API's tie rule, on continuous values and on
// values with 5 distinct levels.
BENCHMARK(BM_discretize)
    ->ArgNames({"thresholds", "objects", "tieRule", "distinct"})
    ->ArgsProduct({{1, 2, 3}, {100, 1000, 10000}, {0, 1}, {0, 5}});

}  // namespace
