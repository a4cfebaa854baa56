#pragma once

// Functions compiled for AVX (4 lanes, namespace avx) or for AVX2 with FMA
// (8 lanes, namespace avx2), one body (vector/LaneSearchBody.h) for both.
// Call them only when processorHas(kAVXVornNeeds) or
// processorHas(kAVX2VornNeeds) says so.

#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"
#include "vector/VectorDiscretizedFile.h"

namespace zelvora {

namespace avx {
// The tuple search over a 4-lane copy.
void search(AlgInfo info, VectorDiscretizedFile<4>* file, VORNOutput& output);
// The lane kernels on plain float arrays aligned to 16 bytes, 4 floats per
// cell, so that they can be checked lane by lane against the scalar kernels.
void laneReduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                       int member);
void laneInformationGain(int cells, const float* counts0, const float* counts1, float* gains);
}  // namespace avx

namespace avx2 {
// The same with 8 lanes, aligned to 32 bytes.
void search(AlgInfo info, VectorDiscretizedFile<8>* file, VORNOutput& output);
void laneReduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                       int member);
void laneInformationGain(int cells, const float* counts0, const float* counts1, float* gains);
}  // namespace avx2

}  // namespace zelvora
