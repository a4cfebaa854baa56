#pragma once

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/VarsTuple.h"
#include "data/DataFile.h"
#include "driver/AlgInfo.h"

namespace zelvora {

// A discretized file with the given classes[v][d][o] and decisions.
inline std::unique_ptr<DiscretizedFile> fileOf(
    const std::vector<std::vector<std::vector<int>>>& classes,
    const std::vector<int>& decisions) {
  const int variables = classes.size();
  const int D = classes[0].size();
  const int objects = decisions.size();
  auto file = std::make_unique<DiscretizedFile>(DiscretizedFileInfo(D, objects, variables));
  file->allocate();
  std::copy(decisions.begin(), decisions.end(), file->decision);
  for (int v = 0; v < variables; ++v) {
    for (int d = 0; d < D; ++d) {
      std::copy(classes[v][d].begin(), classes[v][d].end(), file->getVD(v, d));
    }
  }
  return file;
}

// Random classes 0..thresholds and random decisions, with variables 0 and 1
// deciding together (an XOR of their lowest bits) in about `signal` of objects.
inline std::unique_ptr<DiscretizedFile> randomFile(int objects, int variables, int D,
                                                   int thresholds, unsigned int seed,
                                                   double signal = 0.7) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> cls(0, thresholds);
  std::bernoulli_distribution coin(0.5), planted(signal);
  std::vector<std::vector<std::vector<int>>> classes(
      variables, std::vector<std::vector<int>>(D, std::vector<int>(objects)));
  std::vector<int> decisions(objects);
  for (int o = 0; o < objects; ++o) {
    for (int v = 0; v < variables; ++v) {
      for (int d = 0; d < D; ++d) classes[v][d][o] = cls(rng);
    }
    decisions[o] = coin(rng);
    if (variables >= 2 && planted(rng)) {
      decisions[o] = ((classes[0][0][o] ^ classes[1][0][o]) & 1);
    }
  }
  return fileOf(classes, decisions);
}

// Wall-clock seconds of `work`.
template <class Work>
double secondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds that the whole tuple walk of `info` over `variables` would
// take, from the time of `run` on its first 1/slices part: a stopped search
// is judged against it, measured in the same run, so that a slow or busy
// machine slows both alike.
template <class Run>
double wholeWalkSeconds(AlgInfo info, int variables, int slices, Run&& run) {
  info.firstTuple = 0;
  info.tupleCount = tupleCountOf(variables, info.tupleSize) / slices;
  info.progress = {};
  return slices * secondsOf([&] { run(info); });
}

// A search in the .C entry's float arithmetic.
inline AlgInfo algInfo(int tupleSize, int thresholds, int D, float pseudoCount = 0,
                       int reduction = 0, float threshold = 0,
                       std::vector<int> focus = {}) {
  AlgInfo info;
  info.tupleSize = tupleSize;
  info.thresholdCount = thresholds;
  info.discretizationCount = D;
  info.pseudoCount = pseudoCount;
  info.gainReduction = reduction;
  info.gainThreshold = threshold;
  info.focusVars = std::move(focus);
  info.arithmetic = Arithmetic::Single;
  return info;
}

// Sum of n_y * log2(n_y / n) over the class combinations of `members` in
// discretization d, with the pseudo mass spread over `cellCount` cells; in double.
inline double entropySum(const DiscretizedFile& f, int d, const std::vector<int>& members,
                         double pseudo, int cellCount, double c0, double c1) {
  std::map<long long, std::pair<double, double>> cells;
  for (int o = 0; o < f.info.objects; ++o) {
    long long key = 0;
    for (int v : members) key = key * 1000 + f.getVD(v, d)[o];
    (f.decision[o] ? cells[key].second : cells[key].first) += 1;
  }
  const double n = c0 + c1;
  const double p0 = pseudo * c0 / n / cellCount, p1 = pseudo * c1 / n / cellCount;
  double sum = 0;
  auto term = [](double a, double t) { return a > 0 ? a * std::log2(a / t) : 0.0; };
  int seen = 0;
  for (const auto& kv : cells) {
    const double a = kv.second.first + p0, b = kv.second.second + p1;
    sum += term(a, a + b) + term(b, a + b);
    ++seen;
  }
  // Cells that no object reached still hold their pseudo-counts.
  const double empty = cellCount - seen;
  if (empty > 0 && p0 + p1 > 0) sum += empty * (term(p0, p0 + p1) + term(p1, p0 + p1));
  return sum;
}

// Gain of member `m` of `tuple` in discretization d, computed independently.
inline double referenceGain(const DiscretizedFile& f, int d, const std::vector<int>& tuple,
                            int m, int thresholds, double pseudo) {
  const double c0 = f.c0(), c1 = f.c1();
  const int c = thresholds + 1;
  const int k = tuple.size();
  std::vector<int> others;
  for (int i = 0; i < k; ++i) {
    if (i != m) others.push_back(tuple[i]);
  }
  const double cells = std::pow(c, k);
  // The pseudo mass of the full counter is spread over `cells` cells; after
  // marginalising, each reduced cell holds c of them.
  const double full = entropySum(f, d, tuple, pseudo, static_cast<int>(cells), c0, c1);
  const double part = entropySum(f, d, others, pseudo, static_cast<int>(cells / c), c0, c1);
  return full - part;
}

}  // namespace zelvora
