// The bit-sliced engine against implementation 2 (8 lanes) on the same
// classes, search only, and its popcount kernel per path. Compare the
// "objects" rates (tuple x object x discretization per second) of one run:
//   zelvora_bench --benchmark_filter='SearchBits|BM_BitsAndCounts'
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bits/BitMasks.h"
#include "bits/BitsSearch.h"
#include "bits/CutKernels.h"
#include "bits/Popcount.h"
#include "core/OpenMP.h"
#include "driver/AlgInfo.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"
#include "search_workload.h"
#include "vector/VectorVorn.h"

using namespace zelvora;

namespace {

// Arguments: engine (2: implementation 2, 3: bits, 4: bits counting every
// discretization, repeated classes or not, 5: bits finishing the cells one
// discretization at a time, not in vector lanes), threads (0: all), objects,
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
      bitsSearch(info, masks, fastestPopcountPath(), output, engine == 5);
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
  // The cells finished one discretization at a time (5) beside those in
  // vector lanes (3, above where it is already there), one thread; 2D at
  // 1000, 4000 and 20,000 objects.
  b->Args({5, 1, 1000, 1000, 2, 1, 16, 0});
  b->Args({5, 1, 1000, 1000, 2, 2, 16, 0});
  b->Args({5, 1, 1000, 200, 3, 1, 8, 0});
  for (int engine : {5, 3}) {
    b->Args({engine, 1, 4000, 1000, 2, 1, 16, 0});
    b->Args({engine, 1, 20000, 300, 2, 1, 16, 0});
    b->Args({engine, 1, 1000, 100, 3, 2, 8, 0});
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

// Triples at many variables, where the table of all pairs leaves the
// processor's caches (beside those of SearchBits at 200 and 100 variables),
// one thread; apart from SearchBits, so that the bits section of README.md
// keeps its rows. Filter: '^SearchBitsManyVariables/'.
void SearchBitsManyVariables(benchmark::State& state) { SearchBits(state); }
BENCHMARK(SearchBitsManyVariables)
    ->Args({3, 1, 1000, 1000, 3, 1, 8, 0})
    ->Args({3, 1, 1000, 400, 3, 2, 8, 0})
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

// The tuple kernels alone on one tuple of a workload's masks over D
// discretizations: the cells finished in vector lanes (lanes 1) or one
// discretization at a time (lanes 0), on the fastest popcount path.
// Arguments: lanes, tuple size, thresholds, objects, D. Items: tuple x object
// x discretization units.
void BM_BitsTupleKernel(benchmark::State& state) {
  const bool oneLane = state.range(0) == 0;
  const int k = state.range(1), thresholds = state.range(2), objects = state.range(3);
  const int D = state.range(4);
  const auto file = searchWorkload(objects, 3, D, thresholds, Measurements(0));
  BitMasks m;
  masksOfFile(*file, thresholds, m);
  const int C = m.classes, M = C - 1, words = m.words;
  const std::size_t cut = static_cast<std::size_t>(M) * words;
  const CutKernels& kernels = cutKernels(fastestPopcountPath(), oneLane);
  std::vector<double> zero(objects + 1), one(objects + 1), both(objects + 1), terms(D);
  for (int n = 0; n <= objects; ++n) {
    zero[n] = (n + 0.25) * std::log2(n + 0.25);
    one[n] = (n + 0.25) * std::log2(n + 0.25);
    both[n] = (n + 0.5) * std::log2(n + 0.5);
  }
  const TermTables tables{zero.data(), one.data(), both.data()};
  auto pairJob = [&](int x, int y) {
    return PairJob{m.of(x, 0),     cut, m.of(y, 0), cut,   m.allOf(x, 0),     m.onesOf(x, 0),
                   m.allOf(y, 0), m.onesOf(y, 0), D, words, m.classWords(0), tables};
  };
  // A triple's pair tables from the pair kernel, and (a, b)'s ANDed masks.
  const int cells = C * C;
  std::vector<std::int32_t> pairAll[3], pairOnes[3];
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int p = 0; p < 3; ++p) {
    pairAll[p].resize(static_cast<std::size_t>(D) * cells);
    pairOnes[p].resize(pairAll[p].size());
    kernels.pair[C](pairJob(pairs[p][0], pairs[p][1]), terms.data(), pairAll[p].data(),
                    pairOnes[p].data());
  }
  std::vector<std::uint64_t> ab(static_cast<std::size_t>(D) * M * M * words);
  for (int d = 0; d < D; ++d) {
    for (int i = 0; i < M; ++i) {
      for (int j = 0; j < M; ++j) {
        for (int w = 0; w < words; ++w) {
          ab[((static_cast<std::size_t>(d) * M + i) * M + j) * words + w] =
              m.of(0, d)[i * words + w] & m.of(1, d)[j * words + w];
        }
      }
    }
  }
  const TripleJob triple{ab.data(),
                         cut * M,
                         m.of(2, 0),
                         cut,
                         pairAll[0].data(),
                         pairOnes[0].data(),
                         pairAll[1].data(),
                         pairOnes[1].data(),
                         pairAll[2].data(),
                         pairOnes[2].data(),
                         static_cast<std::size_t>(cells),
                         static_cast<std::size_t>(cells),
                         static_cast<std::size_t>(cells),
                         D,
                         words,
                         m.classWords(0),
                         tables};
  const PairJob pair = pairJob(0, 1);
  for (auto _ : state) {
    if (k == 2) {
      kernels.pair[C](pair, terms.data(), nullptr, nullptr);
    } else {
      kernels.triple[C](triple, terms.data(), nullptr, nullptr);
    }
    benchmark::DoNotOptimize(terms.data());
  }
  state.SetLabel(std::string(popcountPathName(fastestPopcountPath())) + ", " +
                 std::to_string(kernels.lanes) + " lanes");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(objects) * D);
}
BENCHMARK(BM_BitsTupleKernel)
    ->ArgNames({"lanes", "k", "t", "objects", "D"})
    ->ArgsProduct({{0, 1}, {2}, {1, 2}, {1000, 4000}, {16}})
    ->ArgsProduct({{0, 1}, {3}, {1, 2}, {1000}, {16}})
    ->ArgsProduct({{0, 1}, {2}, {3, 7}, {1000}, {16}})
    ->ArgsProduct({{0, 1}, {3}, {2, 3}, {1000}, {8}});

}  // namespace
