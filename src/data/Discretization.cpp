#include "data/Discretization.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <random>

DiscretizationInfo::DiscretizationInfo(unsigned int seed, int discretizationCount,
                                       int thresholdCount, float spread)
    : seed(seed),
      discretizationCount(discretizationCount),
      thresholdCount(thresholdCount),
      spread(spread) {}

void discretizeFile(DataFile* in, DiscretizedFile* out, DiscretizationInfo info) {
  std::copy(in->decision, in->decision + std::max(in->info.objects, 0), out->decision);
  for (int v = 0; v < in->info.variables; ++v) discretizeVar(in, out, v, info);
}

std::vector<float> sortedValues(const float* values, int n) {
  std::vector<float> sorted(values, values + std::max(n, 0));
  // operator< is no strict weak order over NaN, so NaN never reaches the sort.
  auto numbers = std::partition(sorted.begin(), sorted.end(),
                                [](float x) { return !std::isnan(x); });
  std::sort(sorted.begin(), numbers);
  return sorted;
}

void discretizeVar(DataFile* in, DiscretizedFile* out, int variable,
                   DiscretizationInfo info) {
  float* values = in->getV(variable);
  const std::vector<float> sorted = sortedValues(values, in->info.objects);
  for (int d = 0; d < info.discretizationCount; ++d) {
    discretize(info.seed, d, variable, info.thresholdCount, in->info.objects, values,
               sorted, out->getVD(variable, d), info.spread);
  }
}

// One uniform draw in [0, 1]: two outputs, the first the low 32 bits. Unlike
// std::generate_canonical of some libraries, a sum rounding up to 2^64 gives 1.
static double uniformDraw(std::mt19937& engine) {
  const double low = engine();
  const double high = engine();
  return (low + high * 4294967296.0) * 0x1p-64;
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
  if (thresholdCount == 0 || objects == 0) {
    std::fill(classes, classes + objects, 0);
    return;
  }
  std::mt19937 first(seed);
  std::mt19937 second(first() ^ discretization);
  std::mt19937 engine(second() ^ variable);

  const double lower = 1.0 - static_cast<double>(spread);
  const double upper = 1.0 + static_cast<double>(spread);
  const double width = upper - lower;

  std::unique_ptr<float[]> slots(new float[thresholdCount]);
  float sum = 0.0f;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const double u = uniformDraw(engine);
    slots[i] = static_cast<float>(lower + rounded(u * width));
    sum = static_cast<float>(static_cast<double>(sum) + slots[i]);
  }
  const double u = uniformDraw(engine);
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
