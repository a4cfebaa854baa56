#pragma once

// Functions compiled for AVX (4 lanes) or for AVX2 with FMA (8 lanes). Call
// them only when processorHas(kAVXVornNeeds) or processorHas(kAVX2VornNeeds) says so.

#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"
#include "vector/VectorDiscretizedFile.h"

namespace zelvora {

// The tuple search over a 4-lane copy.
void vectorVornAVX(AlgInfo info, VectorDiscretizedFile<4>* file, VORNOutput& output);

// The tuple search over an 8-lane copy.
void vectorVornAVX2(AlgInfo info, VectorDiscretizedFile<8>* file, VORNOutput& output);

// The lane kernels on plain float arrays aligned to 4 * W bytes, W floats per
// cell, so that they can be checked lane by lane against the scalar kernels.
void laneReduceCounterAVX(int thresholdCount, const float* counter, int tupleSize, float* out,
                          int member);
void laneReduceCounterAVX2(int thresholdCount, const float* counter, int tupleSize, float* out,
                           int member);
void laneInformationGainAVX(int cells, const float* counts0, const float* counts1, float* gains);
void laneInformationGainAVX2(int cells, const float* counts0, const float* counts1, float* gains);

}  // namespace zelvora
