#include "data/Discretization.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "data/FreshEngine.h"

DiscretizationInfo::DiscretizationInfo(unsigned int seed, int discretizationCount,
                                       int thresholdCount, float spread)
    : seed(seed),
      discretizationCount(discretizationCount),
      thresholdCount(thresholdCount),
      spread(spread) {}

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

// Classes of one variable in one discretization, given the seed of the chain's
// third engine.
static void classify(std::uint32_t thirdSeed, unsigned int thresholdCount,
                     unsigned int objects, const float* values,
                     const std::vector<float>& sorted, int* classes, float spread);

void discretizeVarInto(const DataFile& in, int variable, DiscretizationInfo info,
                       const std::uint32_t* second, int* classes) {
  const float* values = in.getV(variable);
  const std::vector<float> sorted = sortedValues(values, in.info.objects);
  const std::ptrdiff_t objects = std::max(in.info.objects, 0);
  for (int d = 0; d < info.discretizationCount; ++d) {
    classify(second[d] ^ static_cast<unsigned int>(variable), info.thresholdCount,
             in.info.objects, values, sorted, classes + d * objects, info.spread);
  }
}

// All discretizations of one variable, into the file's own rows.
static void discretizeVarWith(DataFile* in, DiscretizedFile* out, int variable,
                              DiscretizationInfo info, const std::uint32_t* second) {
  discretizeVarInto(*in, variable, info, second, out->getVD(variable, 0));
}

std::vector<std::uint32_t> secondOutputs(DiscretizationInfo info) {
  std::vector<std::uint32_t> second(std::max(info.discretizationCount, 0));
  const std::uint32_t first = firstOutput(info.seed);
  for (int d = 0; d < info.discretizationCount; ++d) {
    second[d] = firstOutput(first ^ static_cast<unsigned int>(d));
  }
  return second;
}

void discretizeVar(DataFile* in, DiscretizedFile* out, int variable,
                   DiscretizationInfo info) {
  discretizeVarWith(in, out, variable, info, secondOutputs(info).data());
}

void discretizeFile(DataFile* in, DiscretizedFile* out, DiscretizationInfo info) {
  std::copy(in->decision, in->decision + std::max(in->info.objects, 0), out->decision);
  const std::vector<std::uint32_t> second = secondOutputs(info);
  // Every variable's classes depend only on its own values and indices, so
  // variables are shared out over threads with no effect on the result. An
  // allocation failure cannot leave the region: it is noted and raised after.
  const int variables = std::max(in->info.variables, 0);
  std::vector<unsigned char> failed(variables, 0);
#pragma omp parallel for schedule(dynamic, 4)
  for (int v = 0; v < variables; ++v) {
    try {
      discretizeVarWith(in, out, v, info, second.data());
    } catch (...) {
      failed[v] = 1;
    }
  }
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
}

std::vector<float> sortedValues(const float* values, int n) {
  std::vector<float> sorted(values, values + std::max(n, 0));
  // operator< is no strict weak order over NaN, so NaN never reaches the sort.
  auto numbers = std::partition(sorted.begin(), sorted.end(),
                                [](float x) { return !std::isnan(x); });
  std::sort(sorted.begin(), numbers);
  return sorted;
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

void discretize(unsigned int seed, unsigned int discretization, unsigned int variable,
                unsigned int thresholdCount, unsigned int objects, float* values,
                const std::vector<float>& sorted, int* classes, float spread) {
  // The first engine is seeded with the seed; its first output XOR the
  // discretization seeds the second, whose first output XOR the variable
  // seeds the third.
  classify(firstOutput(firstOutput(seed) ^ discretization) ^ variable, thresholdCount,
           objects, values, sorted, classes, spread);
}

static void classify(std::uint32_t thirdSeed, unsigned int thresholdCount,
                     unsigned int objects, const float* values,
                     const std::vector<float>& sorted, int* classes, float spread) {
  if (thresholdCount == 0 || objects == 0) {
    std::fill(classes, classes + objects, 0);
    return;
  }
  // Two outputs for each of the thresholdCount + 1 draws.
  Draws chain(thirdSeed, 2 * (static_cast<long long>(thresholdCount) + 1));

  const double lower = 1.0 - static_cast<double>(spread);
  const double upper = 1.0 + static_cast<double>(spread);
  const double width = upper - lower;

  std::unique_ptr<float[]> slots(new float[thresholdCount]);
  float sum = 0.0f;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const double u = chain.next2();
    slots[i] = static_cast<float>(lower + rounded(u * width));
    sum = static_cast<float>(static_cast<double>(sum) + slots[i]);
  }
  const double u = chain.next2();
  const float total =
      static_cast<float>((lower + rounded(u * width)) + static_cast<double>(sum));

  const float count = static_cast<float>(objects);
  unsigned int position = 0;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const float q = static_cast<float>((static_cast<double>(slots[i]) / total) * count);
    position += static_cast<unsigned int>(roundStep(q));
    if (position >= objects) position = objects - 1;
    slots[i] = sorted[position];
  }

  for (unsigned int o = 0; o < objects; ++o) {
    const float x = values[o];
    int c = 0;
    for (unsigned int i = 0; i < thresholdCount; ++i) c += x > slots[i];
    classes[o] = c;
  }
}
