#pragma once

#include "data/DataFile.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// Implementation 1: four discretizations at a time in 128-bit lanes (AVX).
void AVXVorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output);

// Implementation 2: eight discretizations at a time in 256-bit lanes (AVX2, FMA).
void AVX2Vorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output);

// Whether this processor has the instructions that an implementation needs.
bool processorSupports(int implementation);

}  // namespace zelvora
