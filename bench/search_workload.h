#pragma once
// What the search benchmarks share: the workload and the rate they report.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"

namespace zelvora {

// The kinds of measurements of a workload: continuous, binary (0/1) or
// genotype-like (0/1/2).
enum class Measurements : int { Continuous = 0, Binary = 1, Genotypes = 2 };

// Random measurements of one kind whose decision depends on a pair of
// variables, discretized once.
inline std::unique_ptr<DiscretizedFile> searchWorkload(
    int objects, int variables, int D, int thresholds,
    Measurements kind = Measurements::Continuous) {
  std::mt19937 rng(12345);
  std::normal_distribution<double> normal;
  std::vector<double> values(static_cast<std::size_t>(objects) * variables);
  for (double& x : values) {
    x = kind == Measurements::Continuous ? normal(rng)
                                         : rng() % (kind == Measurements::Binary ? 2 : 3);
  }
  // The middle of the values' range splits each kind in two.
  const double middle = kind == Measurements::Continuous ? 0.0 : 0.5;
  std::vector<int> decisions(objects);
  for (int o = 0; o < objects; ++o) {
    decisions[o] = (values[o] > middle) != (values[objects + o] > middle);
  }
  DataFile raw(DataFileInfo(objects, variables), values.data(), decisions.data());
  auto file = std::make_unique<DiscretizedFile>(DiscretizedFileInfo(D, objects, variables));
  file->allocate();
  discretizeFile(&raw, file.get(), DiscretizationInfo(7, D, thresholds, 0.5f));
  return file;
}

// The searches measured: every tuple, pseudo-count 1, in the float arithmetic
// of the .C entry (the baseline the engines are compared with).
inline AlgInfo searchInfo(int tupleSize, int thresholds, int D) {
  AlgInfo info;
  info.tupleSize = tupleSize;
  info.thresholdCount = thresholds;
  info.discretizationCount = D;
  info.pseudoCount = 1;
  info.arithmetic = Arithmetic::Single;
  return info;
}

// Objects counted per second, over all tuples of the walk and all
// discretizations, and the thread count: the figures a run compares.
inline void recordSearchRate(benchmark::State& state, int tupleSize, int variables, int D,
                             int objects, int threads) {
  double tuples = 1;
  for (int i = 0; i < tupleSize; ++i) tuples = tuples * (variables - i) / (i + 1);
  state.counters["objects"] =
      benchmark::Counter(tuples * D * objects * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

}  // namespace zelvora
