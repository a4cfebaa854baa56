#pragma once

#include <string>

#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// The search engines, one record each, in one table: everything that makes
// one engine differ from another. The first kHostEntryEngines records are
// the host entry's implementations 0 to 2, in that order; the others exist
// only for the R API.

// Discretizes the data in the engine's own form of the classes (one int
// array, lanes, bit masks) and searches it.
using EngineSearch = void (*)(const AlgInfo& info, DataFile& data, DiscretizationInfo cuts,
                              VORNOutput& output);

// The .C entry's signature: a search over the int classes.
using Implementation = void (*)(AlgInfo, DiscretizedFile*, VORNOutput&);

// What a search looks like, for the memory it needs. A tuple size of 0 is a
// discretization alone, into an R array.
struct SearchShape {
  int objects = 0;
  int variables = 0;
  int discretizations = 0;
  int thresholds = 0;
  int tupleSize = 0;
  int threads = 1;
  double reportRows = 0;  // rows of the tuple report kept; 0 for the per-variable maxima
  bool unordered = false;  // whether some variables are unordered (grouped levels)
  int decisionClasses = 2;
  // Tuples that the search walks (a shard's range, a focused walk); below 0:
  // every tuple of the size.
  double walkTuples = -1;
  int classCounts = 1;  // different class counts among the variables
  // The variables' classes and their squares summed over them; below 0:
  // thresholds + 1 each.
  double classesTotal = -1, classesSquares = -1;
  int focusVariables = 0;  // of a focused walk; 0 without focus
  // The most distinct values of a variable of at most four (binary and
  // 0/1/2 measurements), whose triples the bits engine counts from blocks
  // of their own beside the table of all pairs; 0 when none has so few.
  // Where every variable has so few, the table keeps no cells.
  int fewValues = 0;
  int fewVariables = 0;  // the variables of at most four distinct values
};

// Bytes that a search allocates at its peak, by what they are for.
struct MemoryEstimate {
  double classes = 0;  // the engine's form of the classes, with the decisions
  double cutting = 0;  // every discretizing thread's work, and the seeds
  double search = 0;   // every searching thread's counters, and shared tables
  double result = 0;   // the per-variable maxima, the report, or the classes for R
  int cuttingThreads = 1;  // threads that discretize at once
  double pairTableTuples = 0;  // a 3D walk of at least this many tuples builds a pair table
  double total() const { return classes + cutting + search + result; }
};

struct Engine {
  const char* name;         // as the R API names it
  int lanes;                // discretizations searched together; their count must be a multiple
  unsigned needs;           // ProcessorFeature bits that it needs
  const char* needsText;    // the same, for messages ("" for nothing)
  int maxThresholds;        // most thresholds it handles (-1: no limit)
  int maxTupleSize;         // largest tuple size it handles (-1: no limit)
  int autoRank;             // order in which "auto" tries it, lowest first
  double autoMaxCells;      // "auto" takes it only up to this many cells per decision (-1: any)
  MemoryEstimate (*memory)(const SearchShape& shape);
  EngineSearch search;      // its form of the classes, then its kernels
  Implementation hostEntry;  // its search over the int classes (.C entry), or null
  const char* (*popcount)();  // the popcount path it counts with here, or null
  int (*finishingLanes)();    // discretizations whose counted cells it finishes at once, or null
};

extern const Engine engineTable[];
extern const int engineCount;

// The host entry's implementations: the first records of the table, by
// index: scalar, 4 lanes, 8 lanes.
constexpr int kHostEntryEngines = 3;
extern const Implementation implementations[kHostEntryEngines];

// The record of engine `index`, or null.
const Engine* engineAt(int index);

// Whether engine `index` finds missing values in its own pass over the
// values at this tuple size, so that no separate scan is needed.
bool checksMissingInPass(int index, int tupleSize);

// Whether engine `index` is the bit-sliced one.
bool isBitsEngine(int index);

// Whether this processor has what engine `index` needs.
bool processorSupports(int index);

// Why engine `index` cannot run a search of this shape on this processor,
// or "" when it can.
std::string engineRefusal(int index, int thresholdCount, int tupleSize, int discretizationCount,
                          int decisionClasses = 2);

// Whether engine `index` can run a search of this shape on this processor.
bool engineHandles(int index, int thresholdCount, int tupleSize, int discretizationCount,
                   int decisionClasses = 2);

// The engine that "auto" picks for a search of this shape: the first by
// autoRank that handles it within its cell limit (when none does, the last
// by autoRank, whose refusal says why).
int autoEngine(int thresholdCount, int tupleSize, int discretizationCount,
               int decisionClasses = 2);

// The memory that engine `index` needs for a search of this shape.
MemoryEstimate memoryEstimate(int index, const SearchShape& shape);

}  // namespace zelvora
