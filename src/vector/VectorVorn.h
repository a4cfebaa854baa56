#pragma once

#include "core/Processor.h"
#include "data/DataFile.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// Implementation 1: four discretizations at a time in 128-bit lanes (AVX).
void AVXVorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output);

// Implementation 2: eight discretizations at a time in 256-bit lanes (AVX2, FMA).
void AVX2Vorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output);

// What the processor needs for each: the 4-lane kernels use VEX-encoded
// 128-bit operations, the 8-lane ones 256-bit integer operations and FMA.
constexpr unsigned kAVXVornNeeds = kAVX;
constexpr unsigned kAVX2VornNeeds = kAVX2 | kFMA;

}  // namespace zelvora
