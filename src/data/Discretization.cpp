#include "data/Discretization.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Scheduler.h"
#include "core/Threads.h"
#include "data/FreshEngine.h"

namespace zelvora {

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

// The draws of the third engine of a chain, seeded with `seed`: outputs
// given by the caller, or from the short path of a fresh engine when there
// are few, else from a full engine.
struct Draws {
  std::uint32_t own[kFreshOutputs];
  const std::uint32_t* outputs = own;
  int next = 0;
  std::unique_ptr<std::mt19937> engine;

  Draws(std::uint32_t seed, long long outputCount) {
    if (outputCount <= kFreshOutputs) {
      freshOutputs(seed, static_cast<int>(outputCount), own);
    } else {
      engine.reset(new std::mt19937(seed));
    }
  }
  explicit Draws(const std::uint32_t* given) : outputs(given) {}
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
                       const std::uint32_t* second, int* classes, const std::atomic<bool>* stop) {
  VariableCuts cuts;
  discretizeVarInto(in, variable, info, second, classes, cuts, stop);
}

void discretizeVarInto(const DataFile& in, int variable, DiscretizationInfo info,
                       const std::uint32_t* second, int* classes, VariableCuts& cuts,
                       const std::atomic<bool>* stop) {
  const unsigned int v = static_cast<unsigned int>(variable);
  const std::ptrdiff_t objects = std::max(in.info.objects, 0);
  const int levels = in.levelsOf(variable);
  const int common = info.thresholdCount;
  info.thresholdCount = in.thresholdsOf(variable, common);
  const bool missingClass = in.missingClassOf(variable);
  const int missing = in.classCountOf(variable, common) - 1;
  if (info.discretizationCount < 1 || (stop && stop->load(std::memory_order_relaxed))) return;
  // The thresholds first: finding them may expand a sparse variable again.
  if (levels <= 0) cutThresholds(in, variable, info, second, cuts);
  const double* values = in.valuesOf(variable, cuts.column);
  for (int d = 0; d < info.discretizationCount; ++d) {
    if (stop && stop->load(std::memory_order_relaxed)) return;
    if (levels > 0) {
      group(second[d] ^ v, info.thresholdCount, levels, in.info.objects, values,
            classes + d * objects);
    } else {
      const int t = std::max(info.thresholdCount, 0);
      classesOf(values, in.info.objects,
                cuts.thresholds.data() + static_cast<std::size_t>(d) * t, t,
                classes + d * objects);
    }
    if (!missingClass) continue;
    int* row = classes + d * objects;
    for (std::ptrdiff_t o = 0; o < objects; ++o) {
      if (std::isnan(values[o])) row[o] = missing;
    }
  }
}

// All discretizations of one variable, into the file's own rows.
static void discretizeVarWith(DataFile* in, DiscretizedFile* out, int variable,
                              DiscretizationInfo info, const std::uint32_t* second,
                              const std::atomic<bool>* stop = nullptr) {
  discretizeVarInto(*in, variable, info, second, out->getVD(variable, 0), stop);
}

std::uint32_t secondOutput(DiscretizationInfo info, int d) {
  return firstOutput(firstOutput(info.seed) ^ static_cast<unsigned int>(d));
}

std::vector<std::uint32_t> secondOutputs(DiscretizationInfo info) {
  const int D = std::max(info.discretizationCount, 0);
  std::vector<std::uint32_t> seeds(D), second(D);
  const std::uint32_t first = firstOutput(info.seed);
  for (int d = 0; d < D; ++d) seeds[d] = first ^ static_cast<unsigned int>(d);
  freshOutputsOfSeeds(seeds.data(), D, 1, second.data());
  return second;
}

void discretizeFile(DataFile* in, DiscretizedFile* out, DiscretizationInfo info) {
  std::copy(in->decision.begin(), in->decision.end(), out->decision);
  // Every variable's classes depend only on its own values and indices, so
  // variables are shared out over threads with no effect on the result; the
  // second engines' outputs, which every variable reads, come first, on the
  // calling thread (a few nanoseconds each; a phase of their own would wait
  // for every thread to start). The workers stop between discretizations
  // once an interrupt or a failure is seen.
  const int variables = std::max(in->info.variables, 0);
  const int D = std::max(info.discretizationCount, 0);
  const std::vector<std::uint32_t> second = secondOutputs(info);
  std::atomic<bool> stop{false};
  UnitJob job;
  job.threads = teamSize();
  job.phases = {variables};
  // Units of about a nanosecond: seeding an engine's first words, and
  // comparing every object with every threshold.
  const double perDiscretization =
      2000.0 + std::max(in->info.objects, 0) * (info.thresholdCount + 1.0);
  job.workPerThread = D * (1000.0 + variables * perDiscretization) / job.threads;
  runUnits(job, stop, [](int) {}, [&](int, int, std::int64_t unit) {
    discretizeVarWith(in, out, static_cast<int>(unit), info, second.data(), &stop);
  });
}

// Ascending copy; operator< is no strict weak order over NaN, so NaN never
// reaches the sort.
std::vector<double> sortedValues(const double* values, int n) {
  std::vector<double> sorted(values, values + std::max(n, 0));
  auto numbers = std::partition(sorted.begin(), sorted.end(),
                                [](double x) { return !std::isnan(x); });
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

void groupLevels(unsigned int seed, unsigned int discretization, unsigned int variable,
                 unsigned int thresholdCount, int levels, unsigned int objects,
                 const double* values, int* classes) {
  group(thirdSeedOf(seed, discretization, variable), thresholdCount, levels, objects,
        values, classes);
}

// The threshold that cuts where the one at `position` would, except that a
// cut inside a run of ties moves to the nearer end of the run that leaves
// objects on both sides. A threshold at `position` puts the objects at
// positions 0 .. position below it, so the cut lies after `position`. The
// run of ties is [runStart, runEnd); `below` is the largest value under it.
double cutNearerEnd(double t, unsigned int numbers, unsigned int position,
                    unsigned int runStart, unsigned int runEnd, double below) {
  const bool upperSplits = runEnd < numbers, lowerSplits = runStart > 0;
  const unsigned int under = position + 1;
  if (upperSplits && (!lowerSplits || runEnd - under <= under - runStart)) return t;
  if (lowerSplits) return below;
  return t;  // a constant variable has nothing to split
}

// The tie-aware threshold at `position` of fully sorted values.
static double tieAwareThreshold(const double* sorted, unsigned int numbers,
                                unsigned int position) {
  const double t = sorted[position];
  if (position >= numbers) return t;  // NaN, which no value passes
  const double* last = sorted + numbers;
  const unsigned int runEnd = static_cast<unsigned int>(std::upper_bound(sorted, last, t) - sorted);
  // Already between two distinct values (or above the largest): no tie cut.
  if (position + 1 == runEnd) return t;
  const unsigned int runStart =
      static_cast<unsigned int>(std::lower_bound(sorted, last, t) - sorted);
  return cutNearerEnd(t, numbers, position, runStart, runEnd,
                      runStart > 0 ? sorted[runStart - 1] : t);
}

// The positions in the ascending values of one discretization's thresholds,
// from the chain's draws; `weights` has room for thresholdCount floats.
// objects >= 1.
static void cutPositions(Draws& chain, unsigned int thresholdCount, unsigned int objects,
                         float spread, float* weights, unsigned int* positions) {
  const double lower = 1.0 - static_cast<double>(spread);
  const double upper = 1.0 + static_cast<double>(spread);
  const double width = upper - lower;
  float sum = 0.0f;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const double u = chain.next2();
    const float weight = static_cast<float>(lower + rounded(u * width));
    weights[i] = weight;
    sum = static_cast<float>(static_cast<double>(sum) + weight);
  }
  const double u = chain.next2();
  const float total =
      static_cast<float>((lower + rounded(u * width)) + static_cast<double>(sum));
  const float count = static_cast<float>(objects);
  unsigned int position = 0;
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    const float q = static_cast<float>((static_cast<double>(weights[i]) / total) * count);
    position += static_cast<unsigned int>(roundStep(q));
    if (position >= objects) position = objects - 1;
    positions[i] = position;
  }
}

void classesOf(const double* values, int objects, const double* thresholds,
               int thresholdCount, int* classes) {
  for (int o = 0; o < objects; ++o) {
    const double x = values[o];
    int c = 0;
    for (int i = 0; i < thresholdCount; ++i) c += x > thresholds[i];
    classes[o] = c;
  }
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
  std::vector<float> weights(thresholdCount);
  std::vector<unsigned int> positions(thresholdCount);
  cutPositions(chain, thresholdCount, objects, spread, weights.data(), positions.data());
  const unsigned int numbers = static_cast<unsigned int>(
      std::find_if(sorted.begin(), sorted.end(), [](double x) { return std::isnan(x); }) -
      sorted.begin());
  std::vector<double> thresholds(thresholdCount);
  for (unsigned int i = 0; i < thresholdCount; ++i) {
    thresholds[i] = cutRule == CutRule::TiesToNearerEnd
                        ? tieAwareThreshold(sorted.data(), numbers, positions[i])
                        : sorted[positions[i]];
  }
  classesOf(values, static_cast<int>(objects), thresholds.data(),
            static_cast<int>(thresholdCount), classes);
}

// Orders values[lo, hi) so that every position in [wanted, wantedEnd)
// (ascending, inside [lo, hi)) holds the value a full sort would put there,
// with no greater value before it and no smaller one after it.
static void selectPositions(double* values, const unsigned int* wanted,
                            const unsigned int* wantedEnd, unsigned int lo, unsigned int hi) {
  while (wanted != wantedEnd) {
    const unsigned int* middle = wanted + (wantedEnd - wanted) / 2;
    std::nth_element(values + lo, values + *middle, values + hi);
    selectPositions(values, wanted, middle, lo, *middle);
    lo = *middle + 1;
    wanted = middle + 1;
  }
}

// Whether finding the wanted order statistics of `numbers` values by
// selection is cheaper than sorting them: selection costs a pass over the
// values per halving of the wanted ranks, a sort about log2(numbers) passes
// of cheaper steps (the factor measured on 1000 values with 1 to 32 ranks).
static bool selectionPays(std::size_t wanted, unsigned int numbers) {
  return wanted * 4 < numbers && std::log2(wanted + 1.0) * 0.6 < std::log2(numbers + 1.0);
}

// The tie-aware thresholds of every wanted position after selectPositions
// ordered `count` values, which are the values from rank `offset` on (all
// values at and above the last wanted position, or all of them), into
// cuts.selected: the smallest value after a position shows whether it ends a
// run of ties; only where it may not are the run's ends counted, for all such
// positions in one pass over all `objects` values.
static void selectedTieAwareThresholds(const double* selected, unsigned int count,
                                       unsigned int offset, const double* values,
                                       unsigned int objects, unsigned int numbers,
                                       VariableCuts& cuts) {
  const CountedVector<unsigned int>& wanted = cuts.wanted;
  cuts.tied.clear();
  cuts.tiedAt.clear();
  for (std::size_t j = 0; j < wanted.size(); ++j) {
    const unsigned int rank = wanted[j] - offset;
    const double t = selected[rank];
    cuts.selected[j] = t;
    if (wanted[j] + 1 >= numbers) continue;
    const unsigned int end = j + 1 < wanted.size() ? wanted[j + 1] - offset + 1 : count;
    if (rank + 1 < end && *std::min_element(selected + rank + 1, selected + end) > t) continue;
    cuts.tied.push_back(t);
    cuts.tiedAt.push_back(static_cast<unsigned int>(j));
  }
  if (cuts.tied.empty()) return;
  // The distinct values T[i] at such positions, ascending; each value x goes
  // to the first i with x <= T[i] (past the last: m), counted there, apart
  // from those equal to T[i], with the largest of those not equal to it.
  CountedVector<double>& T = cuts.tied;
  std::sort(T.begin(), T.end());
  T.erase(std::unique(T.begin(), T.end()), T.end());
  const std::size_t m = T.size();
  cuts.tieCounts.assign(2 * (m + 1), 0);
  cuts.tieLargest.assign(m + 1, -std::numeric_limits<double>::infinity());
  unsigned int* notAbove = cuts.tieCounts.data();  // per i: values going to i
  unsigned int* equal = notAbove + (m + 1);        // per i: those equal to T[i]
  double* largest = cuts.tieLargest.data();        // per i: the largest going to i, not T[i]
  // Found by a binary search without branches, over T padded with +inf
  // (which no value passes) to one less than a power of two.
  std::size_t span = 1;
  while (span <= m) span *= 2;
  // T[m] is +inf too, so that every value has an entry to compare with
  // (only entries below m are read back).
  T.resize(span, std::numeric_limits<double>::infinity());
  const double* u = T.data();
  for (unsigned int o = 0; o < objects; ++o) {
    const double x = values[o];
    if (x != x) continue;  // NaN is neither below nor equal to any value
    std::size_t i = 0;
    for (std::size_t step = span / 2; step > 0; step /= 2) i += x > u[i + step - 1] ? step : 0;
    const bool same = x == u[i];
    ++notAbove[i];
    equal[i] += same;
    largest[i] = !same && x > largest[i] ? x : largest[i];
  }
  // Summed up: the values not above T[i], those below it, and the largest
  // below it.
  unsigned int upTo = 0;
  double under = -std::numeric_limits<double>::infinity();
  cuts.tieRuns.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    upTo += notAbove[i];
    const double below = std::max(under, largest[i]);
    cuts.tieRuns[i] = {upTo - equal[i], upTo, below};
    under = equal[i] > 0 ? T[i] : below;
  }
  for (unsigned int j : cuts.tiedAt) {
    const double t = cuts.selected[j];
    const std::size_t i = static_cast<std::size_t>(std::lower_bound(u, u + m, t) - u);
    const TieRun& run = cuts.tieRuns[i];
    cuts.selected[j] = cutNearerEnd(t, numbers, wanted[j], run.start, run.end, run.below);
  }
}

// Gathers into `middle` those of the `count` values in `from` that lie
// between two quantiles of a small sample bracketing ranks `low` to `high`
// (ranks among the values that are not NaN), and returns how many lie below
// the bracket; returns -1 when the bracket misses a wanted rank, which the
// sample makes unlikely, or when there are too few values to gain.
static long long narrowOnce(const double* from, unsigned int count, unsigned int numbers,
                            unsigned int low, unsigned int high, double* middle,
                            unsigned int& gathered, CountedVector<double>& sample) {
  // A smaller sample for a smaller part: the bracket then spans a larger
  // share of it, but costs less to find.
  const unsigned int kSample = numbers >= 512 ? 64 : 32, kMargin = numbers >= 512 ? 8 : 5;
  if (numbers < 4 * kSample) return -1;
  sample.clear();
  for (unsigned int i = 0; i < kSample; ++i) {
    const double x = from[(2 * static_cast<std::size_t>(i) + 1) * count / (2 * kSample)];
    if (!std::isnan(x)) sample.push_back(x);
  }
  const long long m = static_cast<long long>(sample.size());
  if (m < kSample / 2) return -1;
  const long long lowIndex = static_cast<long long>(low) * m / numbers - kMargin;
  const long long highIndex = static_cast<long long>(high) * m / numbers + 1 + kMargin;
  const double inf = std::numeric_limits<double>::infinity();
  double lo = -inf, hi = inf;
  if (lowIndex >= 0) {
    std::nth_element(sample.begin(), sample.begin() + lowIndex, sample.end());
    lo = sample[lowIndex];
  }
  if (highIndex < m) {
    std::nth_element(sample.begin() + std::max(lowIndex + 1, 0LL), sample.begin() + highIndex,
                     sample.end());
    hi = sample[highIndex];
  }
  unsigned int below = 0, kept = 0;
  for (unsigned int o = 0; o < count; ++o) {
    const double x = from[o];
    below += x < lo;
    middle[kept] = x;
    kept += (x >= lo) & (x <= hi);
  }
  if (below > low || high >= below + kept) return -1;
  gathered = kept;
  return below;
}

// Gathers into cuts.work a small part of the values that holds every wanted
// rank, by rounds of narrowOnce, and returns the number of values below it;
// returns -1 when the first round fails.
static long long narrowToWanted(const double* values, unsigned int objects, unsigned int numbers,
                                const CountedVector<unsigned int>& wanted, VariableCuts& cuts) {
  cuts.work.resize(objects);
  cuts.spare.resize(objects);
  unsigned int count = 0;
  long long offset = narrowOnce(values, objects, numbers, wanted.front(), wanted.back(),
                                cuts.work.data(), count, cuts.sample);
  if (offset < 0) return -1;
  // Further rounds while they still shrink the part by much.
  for (;;) {
    unsigned int next = 0;
    const long long below =
        narrowOnce(cuts.work.data(), count, count, wanted.front() - offset,
                   wanted.back() - offset, cuts.spare.data(), next, cuts.sample);
    if (below < 0 || next > count / 2) break;
    cuts.work.swap(cuts.spare);
    offset += below;
    count = next;
  }
  cuts.work.resize(count);
  return offset;
}

// The number of values that are not NaN, and the least and greatest of them,
// in one pass.
static unsigned int scanValues(const double* values, unsigned int objects, double& least,
                               double& greatest) {
  const double inf = std::numeric_limits<double>::infinity();
  unsigned int numbers = 0, o = 0;
  double lo = inf, hi = -inf;
#if defined(__SSE2__)
  // Four pairs at a time, in chains that do not wait for each other; a lane
  // that is not NaN compares equal to itself, all ones, which subtracts as 1.
  __m128d lo0 = _mm_set1_pd(inf), lo1 = lo0, lo2 = lo0, lo3 = lo0;
  __m128d hi0 = _mm_set1_pd(-inf), hi1 = hi0, hi2 = hi0, hi3 = hi0;
  __m128i counted = _mm_setzero_si128();
  const auto count = [&](__m128d x) {
    counted = _mm_sub_epi64(counted, _mm_castpd_si128(_mm_cmpeq_pd(x, x)));
  };
  for (; o + 8 <= objects; o += 8) {
    const __m128d x0 = _mm_loadu_pd(values + o), x1 = _mm_loadu_pd(values + o + 2);
    const __m128d x2 = _mm_loadu_pd(values + o + 4), x3 = _mm_loadu_pd(values + o + 6);
    count(x0);
    count(x1);
    count(x2);
    count(x3);
    // The second operand where x is NaN.
    lo0 = _mm_min_pd(x0, lo0);
    lo1 = _mm_min_pd(x1, lo1);
    lo2 = _mm_min_pd(x2, lo2);
    lo3 = _mm_min_pd(x3, lo3);
    hi0 = _mm_max_pd(x0, hi0);
    hi1 = _mm_max_pd(x1, hi1);
    hi2 = _mm_max_pd(x2, hi2);
    hi3 = _mm_max_pd(x3, hi3);
  }
  double parts[2];
  _mm_storeu_pd(parts, _mm_min_pd(_mm_min_pd(lo0, lo1), _mm_min_pd(lo2, lo3)));
  lo = std::min(parts[0], parts[1]);
  _mm_storeu_pd(parts, _mm_max_pd(_mm_max_pd(hi0, hi1), _mm_max_pd(hi2, hi3)));
  hi = std::max(parts[0], parts[1]);
  std::uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), counted);
  numbers = static_cast<unsigned int>(lanes[0] + lanes[1]);
#endif
  for (; o < objects; ++o) {
    const double x = values[o];
    numbers += x == x;
    lo = x < lo ? x : lo;  // NaN compares false, so it is passed over
    hi = x > hi ? x : hi;
  }
  least = lo;
  greatest = hi;
  return numbers;
}

// The most distinct values a variable of small whole numbers may span for
// its order statistics to be counted rather than selected.
constexpr double kMostCountedSpan = 256;

// Where the `numbers` values that are not NaN are whole numbers within
// kMostCountedSpan of `least` (no negative zero, which a count could not
// give back), the thresholds of every wanted rank into cuts.selected, from
// the number of values at each whole number: the value at a rank is exact,
// and so are the runs of ties around it. Returns false otherwise.
static bool countedThresholds(const double* values, unsigned int objects, unsigned int numbers,
                              double least, double greatest, bool tieAware, VariableCuts& cuts) {
  if (!(greatest - least < kMostCountedSpan) || least != std::floor(least) ||
      std::fabs(least) > 4503599627370496.0) {
    return false;
  }
  const unsigned int span = static_cast<unsigned int>(greatest - least) + 1;
  // Four counts per whole number, for objects in turn, so that a run of
  // equal values does not wait on one count; summed up after.
  constexpr unsigned int kLanes = 4;
  CountedVector<unsigned int>& counts = cuts.counts;
  counts.assign(kLanes * (span + 1), 0);
  unsigned int whole = 0, negativeZeros = 0;
  const std::uint64_t negativeZero = std::uint64_t{1} << 63;
  const auto count = [&](double x, unsigned int lane) {
    const double offset = x - least;
    if (offset != offset) return;  // NaN
    const unsigned int i = static_cast<unsigned int>(offset);
    ++counts[kLanes * i + lane];
    whole += least + i == x;  // x - least may round, least + i may not
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    negativeZeros += bits == negativeZero;
  };
  unsigned int o = 0;
  for (; o + kLanes <= objects; o += kLanes) {
    for (unsigned int lane = 0; lane < kLanes; ++lane) count(values[o + lane], lane);
  }
  for (; o < objects; ++o) count(values[o], 0);
  if (whole != numbers || negativeZeros > 0) return false;
  for (unsigned int i = 0; i < span; ++i) {
    unsigned int sum = 0;
    for (unsigned int lane = 0; lane < kLanes; ++lane) sum += counts[kLanes * i + lane];
    counts[i] = sum;
  }
  counts[span] = 0;
  // counts[i] becomes the number of values below least + i.
  unsigned int below = 0;
  for (unsigned int i = 0; i <= span; ++i) {
    const unsigned int here = counts[i];
    counts[i] = below;
    below += here;
  }
  cuts.selected.resize(cuts.wanted.size());
  unsigned int i = 0;
  double under = least;  // the largest value below the current one
  for (std::size_t j = 0; j < cuts.wanted.size(); ++j) {
    const unsigned int p = cuts.wanted[j];  // ascending, below numbers
    while (counts[i + 1] <= p) {
      ++i;
      if (counts[i] > counts[i - 1]) under = least + (i - 1);
    }
    const double t = least + i;
    const unsigned int runStart = counts[i], runEnd = counts[i + 1];
    cuts.selected[j] = tieAware && p + 1 != runEnd
                           ? cutNearerEnd(t, numbers, p, runStart, runEnd, under)
                           : t;
  }
  return true;
}

// The value at `rank` among the `numbers` values of `objects` that are not
// NaN, for a single wanted rank: the values are counted into buckets evenly
// spaced between their least and greatest, which keep the order of the
// values, and only the bucket that holds the rank is selected in. Sets
// `runStart` and `runEnd` to the number of values below and not above it.
// Returns false where the spacing is not finite (it then leaves the work to
// the general path).
static bool selectOneRank(const double* values, unsigned int objects, unsigned int numbers,
                          double least, double greatest, unsigned int rank, VariableCuts& cuts,
                          double& value, unsigned int& runStart, unsigned int& runEnd) {
  if (least == greatest) {
    value = least;
    runStart = 0;
    runEnd = numbers;
    return true;
  }
  // About four values per bucket. (x - least) * scale never decreases as x
  // grows, so buckets keep the order of the values; it lies in [0, buckets]
  // (the greatest may round up to the end), and NaN has the bucket after.
  const unsigned int buckets = std::max(16u, std::min(numbers / 4, 1u << 16));
  const double scale = buckets / (greatest - least);
  if (!std::isfinite(scale) || !(scale > 0)) return false;  // a spread too wide or too narrow
  cuts.counts.assign(buckets + 2, 0);
  cuts.bucketOf.resize(objects);
  unsigned int* bucketOf = cuts.bucketOf.data();
  unsigned int* counts = cuts.counts.data();
  if (numbers == objects) {
    unsigned int o = 0;
#if defined(__SSE2__)
    // The same rounding two at a time; truncation is the conversion's.
    const __m128d from = _mm_set1_pd(least), by = _mm_set1_pd(scale);
    for (; o + 2 <= objects; o += 2) {
      const __m128d x = _mm_loadu_pd(values + o);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(bucketOf + o),
                       _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(x, from), by)));
      ++counts[bucketOf[o]];
      ++counts[bucketOf[o + 1]];
    }
#endif
    for (; o < objects; ++o) {
      ++counts[bucketOf[o] = static_cast<unsigned int>((values[o] - least) * scale)];
    }
  } else {
    for (unsigned int o = 0; o < objects; ++o) {
      const double x = values[o];
      ++counts[bucketOf[o] = x == x ? static_cast<unsigned int>((x - least) * scale)
                                    : buckets + 1];
    }
  }
  unsigned int below = 0, bucket = 0;
  while (below + counts[bucket] <= rank) below += counts[bucket++];
  cuts.work.resize(counts[bucket]);
  unsigned int kept = 0, o = 0;
#if defined(__SSE2__)
  // Four buckets at a time: few hold the one wanted.
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(bucket));
  for (; o + 4 <= objects; o += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bucketOf + o));
    int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
    while (hits) {
      cuts.work[kept++] = values[o + __builtin_ctz(hits)];
      hits &= hits - 1;
    }
  }
#endif
  for (; o < objects; ++o) {
    if (bucketOf[o] == bucket) cuts.work[kept++] = values[o];
  }
  double* first = cuts.work.data();
  std::nth_element(first, first + (rank - below), first + kept);
  value = first[rank - below];
  runStart = below;
  runEnd = below;
  for (unsigned int i = 0; i < kept; ++i) {
    runStart += first[i] < value;
    runEnd += first[i] <= value;
  }
  return true;
}

// The first `outputCount` outputs of the third engine of every
// discretization of `variable`, discretization d's from d * outputCount.
// With few discretizations, the engines of the next variables are seeded
// alongside and kept in `cuts`, so that seeding side by side still pays.
static const std::uint32_t* drawsOf(const DataFile& in, int variable, DiscretizationInfo info,
                                    const std::uint32_t* second, long long outputCount,
                                    VariableCuts& cuts) {
  const int D = info.discretizationCount;
  const std::size_t perVariable = static_cast<std::size_t>(D) * outputCount;
  const auto seedOf = [&](int v, int d) { return second[d] ^ static_cast<unsigned int>(v); };
  // Kept draws are used only where every seed and the number of outputs
  // match, so they can never be those of another discretization.
  const long long kept = static_cast<long long>(variable) - cuts.drawsFirst;
  if (cuts.drawsOutputs == outputCount && kept >= 0 && kept < cuts.drawsVariables) {
    bool same = true;
    for (int d = 0; d < D && same; ++d) same = cuts.seeds[kept * D + d] == seedOf(variable, d);
    if (same) return cuts.outputs.data() + kept * perVariable;
  }
  const int variables =
      std::max(1, std::min((cuts.seedsAlongside + D - 1) / std::max(D, 1),
                           std::min(in.info.variables, cuts.drawsEnd) - variable));
  cuts.seeds.resize(static_cast<std::size_t>(variables) * D);
  for (int j = 0; j < variables; ++j) {
    for (int d = 0; d < D; ++d) cuts.seeds[static_cast<std::size_t>(j) * D + d] = seedOf(variable + j, d);
  }
  cuts.outputs.resize(variables * perVariable);
  freshOutputsOfSeeds(cuts.seeds.data(), variables * D, static_cast<int>(outputCount),
                      cuts.outputs.data());
  cuts.drawsFirst = variable;
  cuts.drawsVariables = variables;
  cuts.drawsOutputs = outputCount;
  return cuts.outputs.data();
}

// cutPositionsOf() for the variable's `values`, expanded if it is sparse.
static void cutPositionsOfValues(const DataFile& in, int variable, const double* values,
                                 DiscretizationInfo info, const std::uint32_t* second,
                                 VariableCuts& cuts) {
  const int D = std::max(info.discretizationCount, 0);
  const unsigned int t = static_cast<unsigned int>(std::max(info.thresholdCount, 0));
  const unsigned int objects = static_cast<unsigned int>(std::max(in.info.objects, 0));
  const std::size_t cutCount = static_cast<std::size_t>(D) * t;
  cuts.numbers = 0;
  if (t == 0 || objects == 0) {
    cuts.positions.clear();
    return;
  }
  const unsigned int v = static_cast<unsigned int>(variable);
  const long long outputCount = 2 * (static_cast<long long>(t) + 1);
  const bool fresh = outputCount <= kFreshOutputs;
  const std::uint32_t* outputs = fresh ? drawsOf(in, variable, info, second, outputCount, cuts)
                                       : nullptr;
  // NaN is no order statistic: it goes after all values, so that a position
  // among the NaN gives a NaN threshold, which no value passes. Where the
  // missing values have a class of their own, the thresholds cut the values
  // that are there.
  cuts.numbers = scanValues(values, objects, cuts.least, cuts.greatest);
  const unsigned int cut = in.missingClassOf(variable) ? cuts.numbers : objects;
  if (cut == 0) {
    cuts.positions.clear();
    return;
  }
  cuts.weights.resize(t);
  cuts.positions.resize(cutCount);
  for (int d = 0; d < D; ++d) {
    unsigned int* positions = cuts.positions.data() + static_cast<std::size_t>(d) * t;
    if (fresh) {
      Draws chain(outputs + static_cast<std::size_t>(d) * outputCount);
      cutPositions(chain, t, cut, info.spread, cuts.weights.data(), positions);
    } else {
      Draws chain(second[d] ^ v, outputCount);
      cutPositions(chain, t, cut, info.spread, cuts.weights.data(), positions);
    }
  }
}

void cutPositionsOf(const DataFile& in, int variable, DiscretizationInfo info,
                    const std::uint32_t* second, VariableCuts& cuts) {
  cutPositionsOfValues(in, variable, in.valuesOf(variable, cuts.column), info, second, cuts);
}

void cutThresholds(const DataFile& in, int variable, DiscretizationInfo info,
                   const std::uint32_t* second, VariableCuts& cuts) {
  const unsigned int t = static_cast<unsigned int>(std::max(info.thresholdCount, 0));
  const unsigned int objects = static_cast<unsigned int>(std::max(in.info.objects, 0));
  const std::size_t cutCount = static_cast<std::size_t>(std::max(info.discretizationCount, 0)) * t;
  cuts.thresholds.assign(cutCount, std::numeric_limits<double>::quiet_NaN());
  cuts.numbers = 0;
  if (t == 0 || objects == 0) return;
  // The positions first, with the scan of the values they need.
  const double* values = in.valuesOf(variable, cuts.column);
  cutPositionsOfValues(in, variable, values, info, second, cuts);

  const double least = cuts.least, greatest = cuts.greatest;
  const unsigned int numbers = cuts.numbers;
  cuts.wanted.clear();
  for (unsigned int p : cuts.positions) {
    if (p < numbers) cuts.wanted.push_back(p);
  }
  if (cuts.wanted.empty()) return;
  std::sort(cuts.wanted.begin(), cuts.wanted.end());
  cuts.wanted.erase(std::unique(cuts.wanted.begin(), cuts.wanted.end()), cuts.wanted.end());
  const bool tieAware = info.cutRule == CutRule::TiesToNearerEnd;
  const auto allNumbers = [&] {
    cuts.work.assign(values, values + objects);
    std::partition(cuts.work.begin(), cuts.work.end(), [](double x) { return !std::isnan(x); });
    cuts.work.resize(numbers);
  };

  const auto spread = [&] {
    for (std::size_t i = 0; i < cutCount; ++i) {
      const unsigned int p = cuts.positions[i];
      if (p >= numbers) continue;
      const std::size_t j = static_cast<std::size_t>(
          std::lower_bound(cuts.wanted.begin(), cuts.wanted.end(), p) - cuts.wanted.begin());
      cuts.thresholds[i] = cuts.selected[j];
    }
  };
  // Few whole numbers (counts, genotypes, levels): every rank by counting.
  if (countedThresholds(values, objects, numbers, least, greatest, tieAware, cuts)) {
    spread();
    return;
  }

  // One rank (a single threshold in a single discretization): by buckets.
  unsigned int runStart = 0, runEnd = 0;
  double one = 0;
  if (cuts.wanted.size() == 1 && numbers >= 64 &&
      selectOneRank(values, objects, numbers, least, greatest, cuts.wanted[0], cuts, one, runStart,
                    runEnd)) {
    const unsigned int p = cuts.wanted[0];
    if (tieAware && p + 1 != runEnd && p + 1 < numbers) {
      // The cut moves to the nearer end of the run of ties at it.
      double under = -std::numeric_limits<double>::infinity();
      for (unsigned int o = 0; o < objects; ++o) {
        if (values[o] < one && values[o] > under) under = values[o];
      }
      one = cutNearerEnd(one, numbers, p, runStart, runEnd, under);
    }
    for (std::size_t i = 0; i < cutCount; ++i) {
      if (cuts.positions[i] < numbers) cuts.thresholds[i] = one;
    }
    return;
  }

  // Narrowed to a part that holds every wanted rank, then selected in or
  // sorted, whichever is cheaper for that many ranks.
  long long offset = narrowToWanted(values, objects, numbers, cuts.wanted, cuts);
  if (offset < 0) {
    allNumbers();
    offset = 0;
  }
  const unsigned int from = static_cast<unsigned int>(offset);
  const unsigned int count = static_cast<unsigned int>(cuts.work.size());
  cuts.local.resize(cuts.wanted.size());
  for (std::size_t j = 0; j < cuts.wanted.size(); ++j) cuts.local[j] = cuts.wanted[j] - from;
  double* work = cuts.work.data();
  if (selectionPays(cuts.wanted.size(), count)) {
    selectPositions(work, cuts.local.data(), cuts.local.data() + cuts.local.size(), 0, count);
  } else {
    std::sort(work, work + count);
  }
  cuts.selected.resize(cuts.wanted.size());
  if (tieAware) {
    selectedTieAwareThresholds(work, count, from, values, objects, numbers, cuts);
  } else {
    for (std::size_t j = 0; j < cuts.wanted.size(); ++j) cuts.selected[j] = work[cuts.local[j]];
  }
  spread();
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

}  // namespace zelvora
