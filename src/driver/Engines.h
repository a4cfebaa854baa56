#pragma once

#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// The search engines of the R API, in one table. The first three are the
// host entry's implementations 0 to 2, in that order (that entry keeps its
// own fixed table); the others exist only for the R API.

// Discretizes the data in the engine's own form and searches it.
using EngineSearch = void (*)(const AlgInfo& info, DataFile& data, DiscretizationInfo cuts,
                              VORNOutput& output);

struct Engine {
  const char* name;     // as the R API names it
  int lanes;            // discretizations searched together; their count must be a multiple
  const char* needs;    // what the processor needs, for messages ("" for nothing)
  int maxThresholds;    // most thresholds it handles (-1: no limit)
  int maxTupleSize;     // largest tuple size it handles (-1: no limit)
  bool (*supported)();  // whether this processor runs it
  EngineSearch search;
};

extern const Engine engineTable[];
extern const int engineCount;

// Whether engine `index` handles a search of this shape on this processor.
bool engineHandles(int index, int thresholdCount, int tupleSize, int discretizationCount);

}  // namespace zelvora
