// The bit-sliced engine against implementation 2 (8 lanes) on the same
// classes, search only, and its popcount kernel per path. Compare the
// "objects" rates (tuple x object x discretization per second) of one run:
//   zelvora_bench --benchmark_filter='SearchBits|BM_BitsAndCounts'
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bits/BitMasks.h"
#include "bits/BitsSearch.h"
#include "bits/Popcount.h"
#include "core/OpenMP.h"
#include "driver/AlgInfo.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"
#include "vector/VectorVorn.h"
#include "search_workload.h"

using namespace zelvora;

namespace {

// Arguments: engine (2: implementation 2, 3: bits, 4: bits counting every
// discretization, repeated classes or not), threads (0: all), objects,
// variables, tuple size, thresholds, discretizations, measurements (0
// continuous, 1 binary, 2 genotype-like 0/1/2). Implementation 2 runs on
// fewer variables where the whole walk would take long: the rate per
// counted object is what compares.
void SearchBits(benchmark::State& state) {
  const int engine = state.range(0);
  if (engine == 2 && !processorSupports(2)) {
    state.SkipWithError("this processor cannot run implementation 2");
    return;
  }
  const int threads = state.range(1) > 0 ? state.range(1) : omp_get_num_procs();
  const int objects = state.range(2), variables = state.range(3);
  const int tupleSize = state.range(4), thresholds = state.range(5), D = state.range(6);
  const auto kind = static_cast<Measurements>(state.range(7));
  const auto file = searchWorkload(objects, variables, D, thresholds, kind);
  BitMasks masks;
  masksOfFile(*file, thresholds, masks);
  if (engine == 4) {
    masks.cutRank.clear();
    masks.distinctCuts.clear();
  }
  const AlgInfo info = searchInfo(tupleSize, thresholds, D);
  omp_set_num_threads(threads);
  for (auto _ : state) {
    VORNOutput output(MaxIGs, variables);
    if (engine == 2) {
      AVX2Vorn(info, file.get(), output);
    } else {
      bitsSearch(info, masks, fastestPopcountPath(), output);
    }
    benchmark::DoNotOptimize(output.maxIGs.data());
  }
  omp_set_num_threads(omp_get_num_procs());
  recordSearchRate(state, tupleSize, variables, D, objects, threads);
}

void bitsArguments(benchmark::internal::Benchmark* b) {
  // 1D, 2D with 1 and 2 thresholds, 3D; one thread, then all.
  for (int threads : {1, 0}) {
    b->Args({3, threads, 1000, 10000, 1, 1, 32, 0});
    b->Args({2, threads, 1000, 1000, 1, 1, 32, 0});
    b->Args({3, threads, 1000, 1000, 2, 1, 16, 0});
    b->Args({2, threads, 1000, 250, 2, 1, 16, 0});
    b->Args({3, threads, 1000, 1000, 2, 2, 16, 0});
    b->Args({2, threads, 1000, 250, 2, 2, 16, 0});
    b->Args({3, threads, 1000, 200, 3, 1, 8, 0});
    b->Args({2, threads, 1000, 60, 3, 1, 8, 0});
  }
  // Where "auto" stops choosing bits: more classes cost it (c - 1)^k popcounts.
  for (int t : {3, 4, 7}) {
    b->Args({3, 1, 1000, 300, 2, t, 16, 0});
    b->Args({2, 1, 1000, 150, 2, t, 16, 0});
    b->Args({3, 1, 1000, 60, 3, t, 8, 0});
    b->Args({2, 1, 1000, 30, 3, t, 8, 0});
  }
  // Binary and 0/1/2 measurements repeat their cuts over the discretizations:
  // the bits engine counts each combination once (3) or every time (4).
  for (int kind : {1, 2}) {
    for (int engine : {3, 4}) {
      b->Args({engine, 1, 1000, 1000, 2, 1, 32, kind});
      b->Args({engine, 1, 1000, 200, 3, 1, 32, kind});
      b->Args({engine, 1, 1000, 40, 3, 1, 32, kind});
    }
    b->Args({2, 1, 1000, 250, 2, 1, 32, kind});
    b->Args({2, 1, 1000, 60, 3, 1, 32, kind});
  }
}
BENCHMARK(SearchBits)
    ->Apply(bitsArguments)
    ->ArgNames({"engine", "threads", "objects", "vars", "k", "t", "D", "data"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

// The popcount kernel of a pair (x and z: one mask each for 2 classes, two
// for 3) or of a triple (x: the pair's ANDed masks), per path. Arguments:
// path (0 portable, 1 AVX2, 2 AVX-512, 3 POPCNT), objects (a multiple of 512), x masks,
// z masks. Items: objects x mask pairs, each counted for all and decision 1.
void BM_BitsAndCounts(benchmark::State& state) {
  const PopcountPath path = static_cast<PopcountPath>(state.range(0));
  if (!popcountPathSupported(path)) {
    state.SkipWithError("this processor cannot run the path");
    return;
  }
  const int words = state.range(1) / 64, xCount = state.range(2), zCount = state.range(3);
  std::mt19937_64 rng(1);
  std::vector<std::uint64_t> x(xCount * words), xy(xCount * words), z(zCount * words);
  for (auto* v : {&x, &xy, &z}) {
    for (auto& w : *v) w = rng();
  }
  std::vector<std::int32_t> all(xCount * zCount), ones(xCount * zCount);
  const AndCountKernel kernel = andCountKernel(path);
  for (auto _ : state) {
    kernel(x.data(), xy.data(), xCount, z.data(), zCount, words, all.data(), ones.data());
    benchmark::DoNotOptimize(all.data());
    benchmark::DoNotOptimize(ones.data());
  }
  state.SetLabel(popcountPathName(path));
  state.SetItemsProcessed(state.iterations() * state.range(1) * xCount * zCount);
}
BENCHMARK(BM_BitsAndCounts)
    ->ArgNames({"path", "objects", "x", "z"})
    ->ArgsProduct({{0, 3, 1, 2}, {1024, 100352}, {1}, {1}})
    ->ArgsProduct({{0, 3, 1, 2}, {1024}, {4, 9}, {2, 3}});

}  // namespace
