#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "data/DataFile.h"

namespace zelvora {

// Where a threshold drawn inside a run of tied values cuts.
enum class CutRule : int {
  // A value passes a threshold only when it is strictly greater, so a run of
  // ties always falls wholly below a threshold drawn inside it (the .C entry).
  StrictAbove = 0,
  // A cut drawn inside a run of ties moves to the nearer end of the run that
  // leaves objects on both sides (the upper end when both are as near), so
  // a run splits off whether it lies at the bottom, the top or in between.
  TiesToNearerEnd = 1,
};

// Parameters of the random discretization.
struct DiscretizationInfo {
  unsigned int seed;
  int discretizationCount;
  int thresholdCount;
  float spread;  // run weights are drawn from [1 - spread, 1 + spread)
  CutRule cutRule = CutRule::StrictAbove;
  DiscretizationInfo(unsigned int seed, int discretizationCount, int thresholdCount,
                     float spread, CutRule cutRule = CutRule::StrictAbove);
};

// Copies the decisions and discretizes every variable of `in` into `out`.
void discretizeFile(DataFile* in, DiscretizedFile* out, DiscretizationInfo info);

// First output of the second engine of every discretization; shared by all
// variables.
std::vector<std::uint32_t> secondOutputs(DiscretizationInfo info);

// The same for discretization d alone, for jobs that share them out.
std::uint32_t secondOutput(DiscretizationInfo info, int d);

// A run of ties at a threshold: the values below it and not above it, and
// the largest value below it.
struct TieRun {
  unsigned int start, end;
  double below;
};

// Working memory of the cuts of one variable, kept from variable to variable.
struct VariableCuts {
  CountedVector<double> thresholds;  // those of discretization d from d * thresholdCount
  // cutPositionsOf: the variable's values that are not NaN, and the least
  // and greatest of them.
  unsigned int numbers = 0;
  double least = 0, greatest = 0;
  // Draws of the engines of variables drawsFirst .. + drawsVariables - 1,
  // drawsOutputs per engine, and their seeds.
  CountedVector<std::uint32_t> seeds, outputs;
  int drawsFirst = 0, drawsVariables = 0;
  long long drawsOutputs = 0;
  // About how many engines to seed side by side, and the first variable not
  // to seed alongside (one that another thread cuts).
  int seedsAlongside = 8;
  int drawsEnd = INT_MAX;
  std::vector<float> weights;
  CountedVector<unsigned int> positions, wanted, local;
  CountedVector<double> work, spare, selected, sample;
  // Cutting ties at the nearer end: the distinct thresholds whose runs are
  // counted (their positions' indices in `wanted`), values going to each,
  // those equal to it and the largest below it, and each one's run.
  CountedVector<double> tied, tieLargest;
  CountedVector<unsigned int> tiedAt, tieCounts;
  CountedVector<TieRun> tieRuns;
  // For a single rank: values per bucket, and each value's bucket.
  CountedVector<unsigned int> counts, bucketOf;
  // A sparse variable's values, expanded (DataFile::valuesOf).
  CountedVector<double> column;
};

// The threshold that cuts where the one at `position` of the ascending
// values would, except that a cut inside the run of ties [runStart, runEnd)
// moves to the nearer end of the run that leaves objects on both sides;
// `below` is the largest value under the run (CutRule::TiesToNearerEnd).
double cutNearerEnd(double t, unsigned int numbers, unsigned int position,
                    unsigned int runStart, unsigned int runEnd, double below);

// The positions of the thresholds of every discretization of one ordered
// variable among its ascending values (NaN last), into cuts.positions
// (discretization d's from d * thresholdCount), and cuts.numbers, least and
// greatest from one scan of the values: the positions depend on the draws
// and, where missing values have a class of their own, on how many values
// there are; empty without thresholds, objects or such values.
void cutPositionsOf(const DataFile& in, int variable, DiscretizationInfo info,
                    const std::uint32_t* second, VariableCuts& cuts);

// The thresholds of every discretization of one ordered variable, into
// cuts.thresholds: each order statistic they need is found by selection
// where that is cheaper than sorting the values. `second` from
// secondOutputs(info).
void cutThresholds(const DataFile& in, int variable, DiscretizationInfo info,
                   const std::uint32_t* second, VariableCuts& cuts);

// The class of every value: the number of thresholds it is greater than.
void classesOf(const double* values, int objects, const double* thresholds,
               int thresholdCount, int* classes);

// All discretizations of one variable into `classes`, objects fastest, then
// discretizations; `second` from secondOutputs(info).
// It returns early, leaving the rest unfilled, once `stop` is set.
void discretizeVarInto(const DataFile& in, int variable, DiscretizationInfo info,
                       const std::uint32_t* second, int* classes,
                       const std::atomic<bool>* stop = nullptr);
void discretizeVarInto(const DataFile& in, int variable, DiscretizationInfo info,
                       const std::uint32_t* second, int* classes, VariableCuts& cuts,
                       const std::atomic<bool>* stop = nullptr);

// Classes of one ordered variable under one discretization; `sorted` holds
// the variable's values in ascending order (NaN last).
void discretize(unsigned int seed, unsigned int discretization, unsigned int variable,
                unsigned int thresholdCount, unsigned int objects, const double* values,
                const std::vector<double>& sorted, int* classes, float spread,
                CutRule cutRule = CutRule::StrictAbove);

// Classes of one unordered variable, whose values are the codes 0 .. levels
// - 1, under one discretization: its levels drawn at random into
// min(thresholdCount + 1, levels) non-empty groups, numbered from 0. A value
// that is no code gets class 0.
void groupLevels(unsigned int seed, unsigned int discretization, unsigned int variable,
                 unsigned int thresholdCount, int levels, unsigned int objects,
                 const double* values, int* classes);

// Ascending copy of `n` values; NaN values are placed after all others.
std::vector<double> sortedValues(const double* values, int n);

}  // namespace zelvora
