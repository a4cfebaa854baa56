// The three search implementations side by side on one workload, at one
// thread and at all threads. Compare the rows of one run with each other:
//   zelvora_bench --benchmark_filter=Search
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/OpenMP.h"
#include "driver/AlgInfo.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"
#include "scalar/ScalarVORN.h"
#include "vector/VectorVorn.h"
#include "search_workload.h"

using namespace zelvora;

namespace {

void (*const kImplementations[3])(AlgInfo, DiscretizedFile*, VORNOutput&) = {ScalarVORN, AVXVorn,
                                                                             AVX2Vorn};

// Arguments: implementation, threads (0: all), objects, variables, tuple size,
// thresholds, discretizations.
void Search(benchmark::State& state) {
  const int implementation = state.range(0);
  if (!processorSupports(implementation)) {
    state.SkipWithError("this processor cannot run the implementation");
    return;
  }
  const int threads = state.range(1) > 0 ? state.range(1) : omp_get_num_procs();
  const int objects = state.range(2), variables = state.range(3);
  const int tupleSize = state.range(4), thresholds = state.range(5), D = state.range(6);
  const auto file = searchWorkload(objects, variables, D, thresholds);
  const AlgInfo info = searchInfo(tupleSize, thresholds, D);
  omp_set_num_threads(threads);
  for (auto _ : state) {
    VORNOutput output(MaxIGs, variables);
    kImplementations[implementation](info, file.get(), output);
    benchmark::DoNotOptimize(output.maxIGs.data());
  }
  omp_set_num_threads(omp_get_num_procs());
  recordSearchRate(state, tupleSize, variables, D, objects, threads);
}

void searchArguments(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 0}) {
    for (int implementation : {0, 1, 2}) {
      b->Args({implementation, threads, 1000, 200, 2, 2, 64});
    }
  }
}
BENCHMARK(Search)
    ->Apply(searchArguments)
    ->ArgNames({"impl", "threads", "objects", "vars", "k", "t", "D"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
