#pragma once

#include "bits/BitMasks.h"
#include "bits/Popcount.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// The bit-sliced search: every tuple's contingency counts come from
// popcounts of ANDed class masks, 64 objects a word, and every x log2 x term
// from tables indexed by the integer count, in double precision. Tuple sizes
// 1 to 3; every discretization is searched.

// Largest tuple size and threshold count the engine handles.
constexpr int kBitsMaxTupleSize = 3;
constexpr int kBitsMaxThresholds = 7;

// Triples read the counts of all pairs from one table while it takes at most
// this many bytes (the engine's memory estimate counts it).
constexpr double kBitsPairTableBytes = 256.0 * (1 << 20);

// Searches the masks with the given popcount path, on teamSize() threads, in
// one parallel region. Throws what a thread met first (AllocationFailure for
// memory) or Interrupted.
void bitsSearch(const AlgInfo& info, const BitMasks& masks, PopcountPath path, VORNOutput& output);

// Discretizes `data` straight into masks and searches them with the fastest
// popcount path of this processor.
void BitsVORN(const AlgInfo& info, const DataFile& data, DiscretizationInfo cuts,
              VORNOutput& output);

}  // namespace zelvora
