#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "bits/BitMasks.h"
#include "core/Error.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"

namespace zelvora {

// The analysis behind the host's entry point, with its 17 arguments. Checks
// every argument it can see before it allocates or writes anything; throws
// ZelvoraError, std::bad_alloc or Interrupted.
void runAnalysis(const int* implementation, const int* outputType, const int* objects,
                 const int* variables, const int* tupleSize, const int* thresholdCount,
                 const int* discretizationCount, const int* seed, const double* spread,
                 const double* pseudoCount, const int* gainReduction,
                 const double* gainThreshold, const int* focusVars,
                 const int* focusVarsCount, const double* data, const int* decision,
                 double* result);

// One search as the host states it, before any check: set by name (every
// field has a default), in double precision. The .C entry sets the
// single-precision arithmetic that defines its results; the R-level
// functions keep the defaults' double arithmetic and choose their options.
struct SearchRequest {
  int implementation = 0;
  int objects = 0;
  int variables = 0;
  int tupleSize = 1;
  int thresholdCount = 1;
  int discretizationCount = 1;
  int decisionClasses = 2;  // AlgInfo::decisionClasses
  unsigned int seed = 0;
  double spread = 0;
  double pseudoCount = 0;
  int gainReduction = 0;
  double gainThreshold = 0;
  Arithmetic arithmetic = Arithmetic::Double;  // AlgInfo::arithmetic
  ValueSource valueSource = ValueSource::NarrowedCopy;
  CutRule cutRule = CutRule::StrictAbove;
  const int* levels = nullptr;  // per variable, as DataFile::levels; null: all ordered
  // Per variable, as DataFile::thresholds; null: thresholdCount for all.
  const int* thresholds = nullptr;
  // Per variable, nonzero where missing values form a class of their own
  // (DataFile::missingClass); null: none do.
  const int* missingClass = nullptr;
  // Set (p not null): the measurements are these sparse columns, read in
  // place column by column, and the array of the data is not read.
  SparseColumns sparse;
  // A range of the tuple walk, and a progress hook.
  std::int64_t firstTuple = 0;
  std::int64_t tupleCount = -1;
  SearchProgress progress = SearchProgress();
  std::int64_t maxRows = -1;  // AlgInfo::maxRows
  bool refuseMissing = false;  // AlgInfo::refuseMissing
};

// The host's data as the request says to take it (copied and narrowed, or
// read in place, dense or sparse, with the level counts of its unordered
// variables).
std::unique_ptr<DataFile> hostData(const SearchRequest& request, const double* data,
                                   const int* decision);

// The discretization that the request asks for.
DiscretizationInfo cutsOf(const SearchRequest& request);

// Throws ZelvoraError unless the host entry can run the implementation that
// the request names on as many discretizations as it asks for.
void validateHostEntry(const SearchRequest& request);

// Throws ZelvoraError naming the first argument that breaks the data model.
void validateRequest(const SearchRequest& request, const int* focusVars,
                     int focusVarsCount, const int* decision);

// Discretizes the data and runs the requested implementation into `output`;
// an implementation outside 0 to 2 runs no search.
void runSearch(const SearchRequest& request, const double* data, const int* decision,
               std::vector<int> focusVars, VORNOutput& output);

// Discretizes the data and runs engine `request.implementation` of the
// engine table into `output`; throws ZelvoraError for an engine that cannot
// run this search.
void runEngineSearch(const SearchRequest& request, const double* data, const int* decision,
                     std::vector<int> focusVars, VORNOutput& output);

// The masks of the values, cut once, that shuffled decisions are searched
// against, with the search's parameters.
struct ShuffleMasks {
  AlgInfo info;
  BitMasks masks;
};

// Cuts the values of the bit-sliced engine's `request` and builds their
// masks. Throws ZelvoraError unless the request names that engine.
std::unique_ptr<ShuffleMasks> shuffleMasks(const SearchRequest& request, const double* data,
                                           const int* decision);

// The per-variable maxima of the search of `masks` restricted to
// `focusVars` (none: all tuples) against each of the `count` decisions of
// `shuffled` (objects fastest), which must hold the class counts of the
// masks' decision, into gains[b * variables + v]; in tuples, the masks keep
// the last decision. Throws ZelvoraError for other class counts.
void searchShuffled(ShuffleMasks& masks, std::vector<int> focusVars, const int* shuffled,
                    int count, double* gains);

// Calls `visit` with every variable on the calling thread's team (threads
// below teamSize()), runs of consecutive ones on one thread; about
// `nanoseconds` of work in all.
void visitVariables(int variables, const VariableVisit& visit, double nanoseconds);

// The bit-sliced engine's per-variable maxima against each of the `count`
// decisions of `shuffled` (objects fastest), which must hold the class
// counts of `decision`, into gains[b * variables + v]: the values are cut
// and masked once (one variable at a time by bitsShuffledSingles). `visit`,
// if set, is called once with every variable, as buildCutCounts calls it
// (next to its cut where the call counts without masks). Throws
// ZelvoraError unless the request names the bit-sliced engine.
void runShuffledSearches(const SearchRequest& request, const double* data, const int* decision,
                         std::vector<int> focusVars, const int* shuffled, int count,
                         double* gains, const VariableVisit& visit = VariableVisit());

// Runs `body`; returns "" on success, else the message for the host.
template <class Body>
std::string failureOf(Body&& body, const SearchRequest& request);

// Message for an exception caught at the boundary.
std::string describeFailure(const SearchRequest& request);

template <class Body>
std::string failureOf(Body&& body, const SearchRequest& request) {
  try {
    body();
    return std::string();
  } catch (...) {
    return describeFailure(request);
  }
}

}  // namespace zelvora
