#include "data/Discretization.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "core/InterruptPoll.h"
#include "core/OpenMP.h"
#include "data/FreshEngine.h"

DiscretizationInfo::DiscretizationInfo(unsigned int seed, int discretizationCount,
                                       int thresholdCount, float spread, CutRule cutRule)
    : seed(seed),
      discretizationCount(discretizationCount),
      thresholdCount(thresholdCount),
      spread(spread),
      cutRule(cutRule) {}

// One uniform draw in [0, 1] from two outputs, the first the low 32 bits.
// Unlike std::generate_canonical of some libraries, a sum rounding up to 2^64
// gives 1.
static double uniformDraw(std::uint32_t low, std::uint32_t high) {
  return (static_cast<double>(low) + static_cast<double>(high) * 4294967296.0) * 0x1p-64;
}

// The draws of the third engine of a chain, seeded with `seed`: from the
// short path of a fresh engine when there are few, else from a full engine.
struct Draws {
  std::uint32_t outputs[kFreshOutputs];
  int next = 0;
  std::unique_ptr<std::mt19937> engine;

  Draws(std::uint32_t seed, long long outputCount) {
    if (outputCount <= kFreshOutputs) {
      freshOutputs(seed, static_cast<int>(outputCount), outputs);
    } else {
      engine.reset(new std::mt19937(seed));
    }
  }
  double next2() {
    if (engine) {
      const std::uint32_t low = (*engine)();
      return uniformDraw(low, (*engine)());
    }
    const double u = uniformDraw(outputs[next], outputs[next + 1]);
    next += 2;
    return u;
  }
};

// First output of an engine seeded with `seed`.
static std::uint32_t firstOutput(std::uint32_t seed) {
  std::uint32_t out;
  freshOutputs(seed, 1, &out);
  return out;
}

// Classes of one ordered variable in one discretization, given the seed of
// the chain's third engine.
static void classify(std::uint32_t thirdSeed, unsigned int thresholdCount,
                     unsigned int objects, const double* values,
                     const std::vector<double>& sorted, int* classes, float spread,
                     CutRule cutRule);

// Groups of the levels of one unordered variable, given the seed of the
// chain's third engine.
static void group(std::uint32_t thirdSeed, unsigned int thresholdCount, int levels,
                  unsigned int objects, const double* values, int* classes);

void discretizeVarInto(const DataFile& in, int variable, DiscretizationInfo info,
                       const std::uint32_t* second, int* classes,
                       const std::atomic<bool>* stop) {
  const double* values = in.getV(variable);
  const unsigned int v = static_cast<unsigned int>(variable);
  const std::ptrdiff_t objects = std::max(in.info.objects, 0);
  const int levels = in.levelsOf(variable);
  if (levels > 0) {
    for (int d = 0; d < info.discretizationCount; ++d) {
      if (stop && stop->load(std::memory_order_relaxed)) return;
      group(second[d] ^ v, info.thresholdCount, levels, in.info.objects, values,
            classes + d * objects);
    }
    return;
  }
  const std::vector<double> sorted = sortedValues(values, in.info.objects);
  for (int d = 0; d < info.discretizationCount; ++d) {
    if (stop && stop->load(std::memory_order_relaxed)) return;
    classify(second[d] ^ v, info.thresholdCount, in.info.objects, values, sorted,
             classes + d * objects, info.spread, info.cutRule);
  }
}

// All discretizations of one variable, into the file's own rows.
static void discretizeVarWith(DataFile* in, DiscretizedFile* out, int variable,
                              DiscretizationInfo info, const std::uint32_t* second,
                              const std::atomic<bool>* stop = nullptr) {
  discretizeVarInto(*in, variable, info, second, out->getVD(variable, 0), stop);
}

std::vector<std::uint32_t> secondOutputs(DiscretizationInfo info, int threads,
                                         const std::atomic<bool>* stop) {
  std::vector<std::uint32_t> second(std::max(info.discretizationCount, 0));
  const std::uint32_t first = firstOutput(info.seed);
#pragma omp parallel for num_threads(std::max(threads, 1)) schedule(static)
  for (int d = 0; d < info.discretizationCount; ++d) {
    if (stop && stop->load(std::memory_order_relaxed)) continue;
    second[d] = firstOutput(first ^ static_cast<unsigned int>(d));
  }
  return second;
}

void discretizeVar(DataFile* in, DiscretizedFile* out, int variable,
                   DiscretizationInfo info) {
  discretizeVarWith(in, out, variable, info, secondOutputs(info).data());
}

void discretizeFile(DataFile* in, DiscretizedFile* out, DiscretizationInfo info) {
  std::copy(in->decision.begin(), in->decision.end(), out->decision);
  // Every variable's classes depend only on its own values and indices, so
  // variables are shared out over threads with no effect on the result. An
  // allocation failure cannot leave the region: it is noted and raised after.
  // The calling thread polls for an interrupt meanwhile; the workers stop
  // between discretizations when it has seen one.
  const int variables = std::max(in->info.variables, 0);
  const int threads = std::max(omp_get_max_threads(), 1);
  std::vector<unsigned char> failed(variables, 0);
  std::atomic<bool> stop{false};
  // Units of about a nanosecond: seeding an engine's first words, and
  // comparing every object with every threshold.
  const double perDiscretization =
      2000.0 + std::max(in->info.objects, 0) * (info.thresholdCount + 1.0);
  const double work = std::max(info.discretizationCount, 0) *
                      (1000.0 + variables * perDiscretization) / threads;
  runInterruptible(work, stop, [&] {
    const std::vector<std::uint32_t> second = secondOutputs(info, threads, &stop);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int v = 0; v < variables; ++v) {
      if (stop.load(std::memory_order_relaxed)) continue;
      try {
        discretizeVarWith(in, out, v, info, second.data(), &stop);
      } catch (...) {
        failed[v] = 1;
      }
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
}

// Ascending copy; operator< is no strict weak order over NaN, so NaN never
// reaches the sort.
template <class Value>
static std::vector<Value> sortedCopy(const Value* values, int n) {
  std::vector<Value> sorted(values, values + std::max(n, 0));
  auto numbers = std::partition(sorted.begin(), sorted.end(),
                                [](Value x) { return !std::isnan(x); });
  std::sort(sorted.begin(), numbers);
  return sorted;
}

std::vector<double> sortedValues(const double* values, int n) {
  return sortedCopy(values, n);
}

std::vector<float> sortedValues(const float* values, int n) {
  return sortedCopy(values, n);
}

// A product that no compiler may fuse with the addition that follows: the
// thresholds are defined with both rounded on their own.
static double rounded(double product) {
  volatile double stored = product;
  return stored;
}

// Rounds half away from zero; anything that is not a finite 32-bit value
// becomes INT_MIN.
static int roundStep(float q) {
  if (!std::isfinite(q)) return INT_MIN;
  const float r = std::round(q);
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(r);
}

// The seed of the third engine of the chain of (seed, discretization,
// variable): the first engine is seeded with the seed; its first output XOR
// the discretization seeds the second, whose first output XOR the variable
// seeds the third.
static std::uint32_t thirdSeedOf(unsigned int seed, unsigned int discretization,
                                 unsigned int variable) {
  return firstOutput(firstOutput(seed) ^ discretization) ^ variable;
}

void discretize(unsigned int seed, unsigned int discretization, unsigned int variable,
                unsigned int thresholdCount, unsigned int objects, const double* values,
                const std::vector<double>& sorted, int* classes, float spread,
                CutRule cutRule) {
  classify(thirdSeedOf(seed, discretization, variable), thresholdCount, objects, values,
           sorted, classes, spread, cutRule);
}

void discretize(unsigned int seed, unsigned int discretization, unsigned int variable,
                unsigned int thresholdCount, unsigned int objects, float* values,
                const std::vector<float>& sorted, int* classes, float spread) {
  const std::vector<double> wide(values, values + objects);
  discretize(seed, discretization, variable, thresholdCount, objects, wide.data(),
             std::vector<double>(sorted.begin(), sorted.end()), classes, spread);
}

void groupLevels(unsigned int seed, unsigned int discretization, unsigned int variable,
                 unsigned int thresholdCount, int levels, unsigned int objects,
                 const double* values, int* classes) {
  group(thirdSeedOf(seed, discretization, variable), thresholdCount, levels, objects,
        values, classes);
}

// The threshold that cuts where the one at `position` would, except that a
// cut inside a run of ties moves to the nearer end of the run that leaves
// objects on both sides. A threshold at `position` puts the objects at
// positions 0 .. position below it, so the cut lies after `position`.
static double tieAwareThreshold(const std::vector<double>& sorted, unsigned int numbers,
                                unsigned int position) {
  const double t = sorted[position];
  if (position >= numbers) return t;  // NaN, which no value passes
  const auto first = sorted.begin(), last = first + numbers;
  const unsigned int runEnd =
      static_cast<unsigned int>(std::upper_bound(first, last, t) - first);
  // Already between two distinct values (or above the largest): no tie cut.
  if (position + 1 == runEnd) return t;
  const unsigned int runStart =
      static_cast<unsigned int>(std::lower_bound(first, last, t) - first);
  const bool upperSplits = runEnd < numbers, lowerSplits = runStart > 0;
  const unsigned int below = position + 1;
  if (upperSplits && (!lowerSplits || runEnd - below <= below - runStart)) return t;
  if (lowerSplits) return sorted[runStart - 1];
  return t;  // a constant variable has nothing to split
}

static void classify(std::uint32_t thirdSeed, unsigned int thresholdCount,
                     unsigned int objects, const double* values,
                     const std::vector<double>& sorted, int* classes, float spread,
                     CutRule cutRule) {
  if (thresholdCount == 0 || objects == 0) {
    std::fill(classes, classes + objects, 0);
    return;
  }
  // Two outputs for each of the thresholdCount + 1 draws.
  Draws chain(thirdSeed, 2 * (static_cast<long long>(thresholdCount) + 1));

  const double lower = 1.0 - static_cast<double>(spread);
  const double upper = 1.0 + static_cast<double>(spread);
  const double width = upper - lower;

  // Each slot holds a float weight, then the threshold that replaces it.
  std::unique_ptr<double[]> slots(new double[thresholdCount]);
  float sum = 0.0f;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const double u = chain.next2();
    const float weight = static_cast<float>(lower + rounded(u * width));
    slots[i] = weight;
    sum = static_cast<float>(static_cast<double>(sum) + weight);
  }
  const double u = chain.next2();
  const float total =
      static_cast<float>((lower + rounded(u * width)) + static_cast<double>(sum));

  const unsigned int numbers = static_cast<unsigned int>(
      std::find_if(sorted.begin(), sorted.end(), [](double x) { return std::isnan(x); }) -
      sorted.begin());
  const float count = static_cast<float>(objects);
  unsigned int position = 0;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const float q = static_cast<float>((slots[i] / total) * count);
    position += static_cast<unsigned int>(roundStep(q));
    if (position >= objects) position = objects - 1;
    slots[i] = cutRule == CutRule::TiesToNearerEnd
                   ? tieAwareThreshold(sorted, numbers, position)
                   : sorted[position];
  }

  for (unsigned int o = 0; o < objects; ++o) {
    const double x = values[o];
    int c = 0;
    for (unsigned int i = 0; i < thresholdCount; ++i) c += x > slots[i];
    classes[o] = c;
  }
}

// Each level draws one of the groups; a draw that leaves a group empty is
// drawn again, so with two groups every split of the levels is equally
// likely. Past a bounded number of draws (many groups, few spare levels),
// each empty group takes a level from a group that has several.
static void group(std::uint32_t thirdSeed, unsigned int thresholdCount, int levels,
                  unsigned int objects, const double* values, int* classes) {
  const long long wanted = static_cast<long long>(thresholdCount) + 1;
  std::vector<int> groupOf(static_cast<std::size_t>(std::max(levels, 0)), 0);
  if (levels <= wanted) {
    // A group per level: every numbering gives the search the same classes.
    for (int l = 0; l < levels; ++l) groupOf[l] = l;
  } else if (wanted > 1) {
    const unsigned int groups = static_cast<unsigned int>(wanted);
    std::mt19937 engine(thirdSeed);
    std::vector<int> sizes(groups);
    for (int attempt = 0; attempt < 64; ++attempt) {
      std::fill(sizes.begin(), sizes.end(), 0);
      for (int& g : groupOf) {
        g = static_cast<int>((static_cast<std::uint64_t>(engine()) * groups) >> 32);
        ++sizes[g];
      }
      if (std::find(sizes.begin(), sizes.end(), 0) == sizes.end()) break;
    }
    for (unsigned int empty = 0; empty < groups; ++empty) {
      if (sizes[empty] != 0) continue;
      for (int& g : groupOf) {
        if (sizes[g] > 1) {
          --sizes[g];
          g = static_cast<int>(empty);
          ++sizes[empty];
          break;
        }
      }
    }
  }
  for (unsigned int o = 0; o < objects; ++o) {
    const double code = values[o];
    const bool valid = code >= 0 && code < levels && code == std::floor(code);
    classes[o] = valid ? groupOf[static_cast<std::size_t>(code)] : 0;
  }
}
