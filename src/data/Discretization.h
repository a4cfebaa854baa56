#pragma once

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

// Classes of one variable under one discretization; `sorted` holds the
// variable's values in ascending order (NaN last).
void discretize(unsigned int seed, unsigned int discretization, unsigned int variable,
                unsigned int thresholdCount, unsigned int objects, float* values,
                const std::vector<float>& sorted, int* classes, float spread);

// Ascending copy of `n` values; NaN values are placed after all others.
std::vector<float> sortedValues(const float* values, int n);
