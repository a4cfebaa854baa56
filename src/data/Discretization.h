#pragma once

#include <cstdint>
#include <vector>

#include "data/DataFile.h"

// Parameters of the random discretization.
struct DiscretizationInfo {
  unsigned int seed;
  int discretizationCount;
  int thresholdCount;
  float spread;  // run weights are drawn from [1 - spread, 1 + spread)
  DiscretizationInfo(unsigned int seed, int discretizationCount, int thresholdCount,
                     float spread);
};

// Copies the decisions and discretizes every variable of `in` into `out`.
void discretizeFile(DataFile* in, DiscretizedFile* out, DiscretizationInfo info);

// All discretizations of one variable.
void discretizeVar(DataFile* in, DiscretizedFile* out, int variable,
                   DiscretizationInfo info);

// First output of the second engine of every discretization; shared by all
// variables.
std::vector<std::uint32_t> secondOutputs(DiscretizationInfo info);

// All discretizations of one variable into `classes`, objects fastest, then
// discretizations; `second` from secondOutputs(info).
void discretizeVarInto(const DataFile& in, int variable, DiscretizationInfo info,
                       const std::uint32_t* second, int* classes);

// Classes of one variable under one discretization; `sorted` holds the
// variable's values in ascending order (NaN last).
void discretize(unsigned int seed, unsigned int discretization, unsigned int variable,
                unsigned int thresholdCount, unsigned int objects, float* values,
                const std::vector<float>& sorted, int* classes, float spread);

// Ascending copy of `n` values; NaN values are placed after all others.
std::vector<float> sortedValues(const float* values, int n);
