#include "driver/Analysis.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "bits/BitsSearch.h"
#include "core/Counter.h"
#include "core/Processor.h"
#include "core/Scheduler.h"
#include "core/Threads.h"
#include "core/TupleSearch.h"

namespace zelvora {

// Takes its numbers as doubles, so integer arguments need %.0f in the format, not %d. Arguments
// the format does not use are ignored, and text beyond 255 characters is cut off.
static std::string format(const char* fmt, double a, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  return text;
}

// The message is built before the call even when the check passes. The loop over the objects in
// validateRequest therefore tests first and builds text only for a bad decision.
static void require(bool ok, const std::string& message) {
  if (!ok) throw ZelvoraError("zelvora: " + message);
}

void validateHostEntry(const SearchRequest& r) {
  // This range check has to come before the table is indexed with the same number below.
  if (r.implementation < 0 || r.implementation >= kHostEntryEngines) {
    std::string choices;
    for (int i = 0; i < kHostEntryEngines; ++i) {
      const Engine& e = engineTable[i];
      // Separators come before an entry: none before the first, "or" before the last, commas
      // between. Three engines read as "0 (...), 1 (...) or 2 (...)".
      choices += (i == 0 ? "" : i + 1 < kHostEntryEngines ? ", " : " or ") +
                 format("%.0f (", i) + e.name +
                 (e.lanes > 1 ? format(", %.0f lanes)", e.lanes) : std::string(")"));
    }
    require(false, "'implementation' must be " + choices +
                       format(", not %.0f", r.implementation));
  }
  const int lanes = engineTable[r.implementation].lanes;
  // A lane block is searched only when it is full: with fewer
  // discretizations than lanes nothing would be searched.
  require(r.discretizationCount >= lanes,
          format("implementation %.0f searches discretizations in blocks of its %.0f lanes, "
                 "so 'discretizationCount' must be at least %.0f, not ",
                 r.implementation, lanes, lanes) +
              format("%.0f", r.discretizationCount));
}

void validateRequest(const SearchRequest& r, const int* focusVars, int focusVarsCount,
                     const int* decision) {
  require(r.objects >= 1, format("'objects' must be at least 1, not %.0f", r.objects));
  require(r.variables >= 1,
          format("'variables' must be at least 1, not %.0f", r.variables));
  require(r.discretizationCount >= 1,
          format("'discretizationCount' must be at least 1, not %.0f",
                 r.discretizationCount));
  require(r.thresholdCount >= 0,
          format("'thresholdCount' must be 0 or more, not %.0f", r.thresholdCount));
  require(r.tupleSize >= 0 && r.tupleSize <= r.variables,
          format("'tupleSize' must lie in 0 to the number of variables (%.0f), not %.0f",
                 r.variables, r.tupleSize));
  // A number without a table entry gives null here; it counts as one lane and skips the processor
  // check at the end.
  const Engine* engine = engineAt(r.implementation);
  const int lanes = engine != nullptr ? engine->lanes : 1;
  // The position count is decisions x cells x lanes: 2 decisions, 1 threshold, tuple size 5 and 8
  // lanes make 2 x 2^5 x 8 = 512. The sign checks above come first, so the power is taken of a
  // base of at least 1 and an exponent of at least 0.
  require(counterFits(r.thresholdCount, r.tupleSize, lanes, r.decisionClasses),
          format("the counters of tuple size %.0f with %.0f thresholds do not fit: ",
                 r.tupleSize, r.thresholdCount) +
              format("%.0f decisions x %.4g cells ((thresholdCount + 1)^tupleSize)",
                     r.decisionClasses, std::pow(r.thresholdCount + 1.0, r.tupleSize)) +
              (lanes > 1 ? format(" x %.0f lanes", lanes) : std::string()) +
              " must stay below 2^31 positions; use fewer thresholds or a smaller tuple size");
  // The weights of one discretization, about thresholdCount * (1 + spread) in
  // all, are summed in float.
  require(std::isfinite(r.spread) && r.spread >= 0 &&
              (r.thresholdCount + 1.0) * (1.0 + r.spread) <= FLT_MAX,
          format("'spread' must be a finite number of 0 or more whose weights, %.0f x "
                 "(1 + spread), stay within the float range, not %g",
                 r.thresholdCount + 1.0, r.spread));
  // Counts stay exact while every cell with its pseudo-count stays below
  // 2^24 in float (2^53 in double); beyond it single objects are lost.
  const double pseudoLimit =
      r.arithmetic == Arithmetic::Double ? 9007199254740992.0 : 16777216.0;
  // The finiteness test also rejects NaN, which would otherwise be reported by the limit check
  // below as too large.
  require(std::isfinite(r.pseudoCount) && r.pseudoCount >= 0,
          format("'pseudoCount' must be a finite number of 0 or more, not %g",
                 r.pseudoCount));
  require(r.pseudoCount <= pseudoLimit,
          format("'pseudoCount' %g is too large: counts resolve single objects only while "
                 "the pseudo-count stays at most %.0f (2^24 in float, 2^53 in double)",
                 r.pseudoCount, pseudoLimit));
  // Infinite thresholds pass: only NaN is refused, since a comparison of a gain with it would be
  // false whatever the gain.
  require(!std::isnan(r.gainThreshold), "'gainThreshold' must be a number, not NaN");
  require(r.gainReduction == 0 || r.gainReduction == 1,
          format("'gainReduction' must be 0 (maximum) or 1 (mean), not %.0f",
                 r.gainReduction));
  // A null levels array ends the loop before its first step, which leaves all variables ordered.
  for (int v = 0; r.levels != nullptr && v < r.variables; ++v) {
    require(r.levels[v] >= 0,
            format("variable %.0f has %.0f levels; a level count must be 0 (ordered "
                   "values) or more",
                   v, r.levels[v]));
  }
  require(r.decisionClasses >= 2 && r.decisionClasses <= kMaxDecisionClasses,
          format("'decisionClasses' must lie in 2 to %.0f, not %.0f", kMaxDecisionClasses,
                 r.decisionClasses));
  require(r.decisionClasses == 2 || r.arithmetic == Arithmetic::Double,
          "a decision of more than two classes needs double arithmetic");
  for (int o = 0; o < r.objects; ++o) {
    if (decision[o] >= 0 && decision[o] < r.decisionClasses) continue;
    // R passes a missing integer as INT_MIN.
    const std::string range =
        r.decisionClasses == 2 ? "0 or 1" : format("0 to %.0f", r.decisionClasses - 1.0);
    // A missing decision gets its own message, because printed as a number it would read as
    // -2147483648.
    require(decision[o] != INT_MIN,
            "every decision must be " + range +
                format(", but the decision of object %.0f is missing (NA)", o));
    // Reached only for a value that is out of range and not missing, so it throws unconditionally.
    // The hint about codes 1 and 2 is added only for a two-class decision that holds a 2.
    require(false, "every decision must be " + range +
                       format(", but object %.0f has %.0f", o, decision[o]) +
                       (r.decisionClasses == 2 && decision[o] == 2
                            ? " (a decision coded 1 and 2, as factor codes "
                              "are, must be recoded to 0 and 1)"
                            : ""));
  }
  require(focusVarsCount >= 0,
          format("'focusVarsCount' must be 0 or more, not %.0f", focusVarsCount));
  for (int i = 0; i < focusVarsCount; ++i) {
    require(focusVars[i] >= 0 && focusVars[i] < r.variables,
            format("focus variable %.0f is %.0f, outside the variables 0 to %.0f", i,
                   focusVars[i], r.variables - 1.0));
    // Strict ascent also rules out duplicates. The test for i == 0 comes first so that the entry
    // before the array is not read.
    require(i == 0 || focusVars[i] > focusVars[i - 1],
            format("focus variables must be strictly ascending, but entry %.0f (%.0f) "
                   "does not exceed the one before it",
                   i, focusVars[i]));
  }
  // Comes last, so a wrong argument is reported ahead of an unsuitable processor.
  if (engine != nullptr && !processorHas(engine->needs)) {
    require(false, format("implementation %.0f needs a processor with ", r.implementation) +
                       engine->needsText);
  }
}

std::unique_ptr<DataFile> hostData(const SearchRequest& r, const double* data,
                                   const int* decision) {
  // A non-null sparse.p selects the sparse columns, and the dense data pointer is then not passed
  // on at all. The optional per-variable arrays are copied into the DataFile; a null one leaves
  // its member as the constructor made it.
  const DataFileInfo shape(r.objects, r.variables);
  std::unique_ptr<DataFile> raw(r.sparse.p != nullptr
                                    ? new DataFile(shape, r.sparse, decision)
                                    : new DataFile(shape, data, decision, r.valueSource));
  if (r.levels != nullptr) raw->levels.assign(r.levels, r.levels + r.variables);
  if (r.thresholds != nullptr) raw->thresholds.assign(r.thresholds, r.thresholds + r.variables);
  if (r.missingClass != nullptr) {
    raw->missingClass.resize(r.variables);
    for (int v = 0; v < r.variables; ++v) raw->missingClass[v] = r.missingClass[v] != 0;
  }
  return raw;
}

// Depends on nothing but the request, so repeated calls describe the same cuts. runShuffledSingles
// relies on this when it calls it once per chunk. The spread is narrowed to float here whatever
// the arithmetic of the search.
DiscretizationInfo cutsOf(const SearchRequest& r) {
  return DiscretizationInfo(r.seed, r.discretizationCount, r.thresholdCount,
                            static_cast<float>(r.spread), r.cutRule);
}

// The search parameters of a request.
static AlgInfo algInfoOf(const SearchRequest& r, std::vector<int> focusVars) {
  // The threshold count is the request's and variableClasses stays empty, which means equal class
  // counts. runSearch uses the result as it is; acceptedSearch adjusts both afterwards through
  // useClassesOf.
  AlgInfo info;
  info.tupleSize = r.tupleSize;
  info.thresholdCount = r.thresholdCount;
  info.decisionClasses = r.decisionClasses;
  info.discretizationCount = r.discretizationCount;
  info.pseudoCount = r.pseudoCount;
  info.gainReduction = r.gainReduction;
  info.gainThreshold = r.gainThreshold;
  info.focusVars = std::move(focusVars);
  info.firstTuple = r.firstTuple;
  info.tupleCount = r.tupleCount;
  info.progress = r.progress;
  info.arithmetic = r.arithmetic;
  info.maxRows = r.maxRows;
  info.refuseMissing = r.refuseMissing;
  // A double gain is a difference of two sums of about N log2 N bits (N
  // objects and the pseudo-count), so a variable that carries nothing (a
  // constant one) comes out as a few 1e-13 instead of 0: gains below 1e-14 N
  // log2 N bits, a hundred times the rounding of such sums, are that noise.
  if (r.arithmetic == Arithmetic::Double) {
    // For 1000 objects and no pseudo-count this is 1e-14 x 1000 x log2(1001), about 1e-10. The
    // added 1 keeps the logarithm above zero for a single object, where the limit would otherwise
    // vanish. Single arithmetic keeps the default of 0.
    const double mass = r.objects + r.pseudoCount;
    info.gainNoise = 1e-14 * mass * std::log2(mass + 1);
  }
  return info;
}

void runSearch(const SearchRequest& r, const double* data, const int* decision,
               std::vector<int> focusVars, VORNOutput& output) {
  prepareThreads();
  std::unique_ptr<DataFile> raw = hostData(r, data, decision);
  std::unique_ptr<DiscretizedFile> classes(new DiscretizedFile(
      DiscretizedFileInfo(r.discretizationCount, r.objects, r.variables)));
  classes->allocate();
  discretizeFile(raw.get(), classes.get(), cutsOf(r));
  // The cast turns a negative number into a very large one (-1 becomes 4294967295), so one
  // comparison covers both ends of the range. The return leaves the output untouched.
  if (static_cast<unsigned int>(r.implementation) >= kHostEntryEngines) return;
  implementations[r.implementation](algInfoOf(r, std::move(focusVars)), classes.get(), output);
}

// Sizes the search for the data's classes: counters for the variable of
// most classes, and each variable's own count when they differ.
static void useClassesOf(const DataFile& data, int thresholdCount, AlgInfo& info) {
  // Starts at 1 so that thresholdCount cannot become negative. Unequal class counts of 2, 3 and 2
  // give thresholdCount 2, and variableClasses then holds 2, 3, 2.
  int most = 1;
  for (int v = 0; v < data.info.variables; ++v) {
    most = std::max(most, data.classCountOf(v, thresholdCount));
  }
  info.thresholdCount = most - 1;
  info.variableClasses.clear();
  if (data.uniformClasses(thresholdCount)) return;
  info.variableClasses.resize(data.info.variables);
  for (int v = 0; v < data.info.variables; ++v) {
    info.variableClasses[v] = data.classCountOf(v, thresholdCount);
  }
}

// The host's data and the search's parameters sized by its classes, once the
// engine has accepted them.
static std::unique_ptr<DataFile> acceptedSearch(const SearchRequest& r, const double* data,
                                                const int* decision, std::vector<int> focusVars,
                                                AlgInfo& info) {
  // The order matters: the class counts come from the wrapped data, and the engine is asked about
  // the largest of them, not about the request's thresholdCount. A refusal throws before any
  // search, and the DataFile is released on the way out.
  std::unique_ptr<DataFile> raw = hostData(r, data, decision);
  info = algInfoOf(r, std::move(focusVars));
  useClassesOf(*raw, r.thresholdCount, info);
  const std::string refusal =
      engineRefusal(r.implementation, info.thresholdCount, r.tupleSize, r.discretizationCount,
                    r.decisionClasses);
  if (!refusal.empty()) throw ZelvoraError("zelvora: " + refusal);
  return raw;
}

void runEngineSearch(const SearchRequest& r, const double* data, const int* decision,
                     std::vector<int> focusVars, VORNOutput& output) {
  AlgInfo info;
  std::unique_ptr<DataFile> raw = acceptedSearch(r, data, decision, std::move(focusVars), info);
  // The separate scan for missing values is the last condition, so it runs only when they are to
  // be refused and the engine does not look for them in its own pass.
  if (r.refuseMissing && !checksMissingInPass(r.implementation, r.tupleSize) &&
      raw->anyMissing()) {
    throw ZelvoraError(kMissingValuesMessage);
  }
  engineTable[r.implementation].search(info, *raw, cutsOf(r), output);
}

// The most classes of the decision that several shuffled ones are counted
// as together: the counts grow with them.
constexpr int kMostJoinedClasses = 16;

// Throws ZelvoraError unless each of the `count` decisions of `shuffled`
// holds as many objects of each class as `own` counts.
static void checkShuffled(const std::vector<int>& own, int objects, const int* shuffled,
                          int count) {
  const int classes = static_cast<int>(own.size());
  std::vector<int> counts(classes);
  for (int b = 0; b < count; ++b) {
    std::fill(counts.begin(), counts.end(), 0);
    for (int o = 0; o < objects; ++o) {
      const int y = shuffled[static_cast<std::size_t>(b) * objects + o];
      if (y < 0 || y >= classes) {
        throw ZelvoraError("zelvora: a shuffled decision holds a class the decision has not");
      }
      ++counts[y];
    }
    if (counts != own) {
      throw ZelvoraError(
          "zelvora: every shuffled decision must hold as many objects of each class as the "
          "decision");
    }
  }
}

static void requireBits(const SearchRequest& r) {
  if (!isBitsEngine(r.implementation)) {
    throw ZelvoraError("zelvora: shuffled decisions are searched together only by the "
                       "bit-sliced engine");
  }
}

std::unique_ptr<ShuffleMasks> shuffleMasks(const SearchRequest& r, const double* data,
                                           const int* decision) {
  requireBits(r);
  std::unique_ptr<ShuffleMasks> m(new ShuffleMasks);
  std::unique_ptr<DataFile> raw = acceptedSearch(r, data, decision, {}, m->info);
  buildBitMasks(*raw, cutsOf(r), m->masks, r.decisionClasses);
  return m;
}

void searchShuffled(ShuffleMasks& m, std::vector<int> focusVars, const int* shuffled, int count,
                    double* gains) {
  BitMasks& masks = m.masks;
  checkShuffled(masks.decisionCounts, masks.objects, shuffled, count);
  AlgInfo info = m.info;
  info.focusVars = std::move(focusVars);
  if (info.tupleSize == 1) {
    bitsShuffledSingles(info, masks, fastestPopcountPath(), shuffled, count, gains);
    return;
  }
  // Pairs of few classings: every decision counted in one pass over the
  // pairs, the masks left as they are (a lone decision costs less moved
  // into the masks).
  if (info.tupleSize == 2 && count > 1 &&
      bitsShuffledPairs(info, masks, fastestPopcountPath(), shuffled, count, gains)) {
    return;
  }
  // Tuples: each decision replaces only the decision's masks and counts.
  for (int b = 0; b < count; ++b) {
    replaceDecision(masks, shuffled + static_cast<std::size_t>(b) * masks.objects);
    VORNOutput output(MaxIGs, masks.variables);
    bitsSearch(info, masks, fastestPopcountPath(), output);
    output.CopyMaxIGsAsDouble(gains + static_cast<std::size_t>(b) * masks.variables);
  }
}

void visitVariables(int variables, const VariableVisit& visit, double nanoseconds) {
  UnitJob job;
  job.threads = teamForWork(nanoseconds);
  constexpr int kVariablesPerUnit = 16;
  job.phases = {(variables + kVariablesPerUnit - 1) / kVariablesPerUnit};
  job.workPerThread = nanoseconds / job.threads;
  std::atomic<bool> stop{false};
  runUnits(job, stop, [](int) {}, [&](int thread, int, std::int64_t unit) {
    const int first = static_cast<int>(unit) * kVariablesPerUnit;
    for (int v = first; v < std::min(variables, first + kVariablesPerUnit); ++v) visit(thread, v);
  });
}

void runShuffledSearches(const SearchRequest& r, const double* data, const int* decision,
                         std::vector<int> focusVars, const int* shuffled, int count,
                         double* gains, const VariableVisit& visit) {
  requireBits(r);
  AlgInfo info;
  std::unique_ptr<DataFile> raw = acceptedSearch(r, data, decision, focusVars, info);
  const int classes = r.decisionClasses, objects = r.objects, variables = r.variables;
  std::vector<int> own(classes);
  for (int o = 0; o < objects; ++o) ++own[decision[o]];
  checkShuffled(own, objects, shuffled, count);
  // Up to `joined` shuffled decisions counted as one decision of their
  // combined classes (at most kMostJoinedClasses), one count of the cuts as
  // a search makes it, then split again: the cuts are found once per call,
  // and no mask is built. Masks of the cuts, built once for all decisions,
  // cost about 1 + D t / 12 such counts (D discretizations of t thresholds)
  // and pay where more calls would be needed.
  int joined = 1, combined = classes;
  while (combined * classes <= kMostJoinedClasses) {
    combined *= classes;
    ++joined;
  }
  const double calls = std::ceil(static_cast<double>(count) / joined);
  if (r.tupleSize > 1 ||
      calls >= 1 + r.discretizationCount * static_cast<double>(info.thresholdCount) / 12) {
    if (visit) visitVariables(variables, visit, 10.0 * objects * variables);
    ShuffleMasks m;
    m.info = info;
    buildBitMasks(*raw, cutsOf(r), m.masks, classes);
    searchShuffled(m, std::move(focusVars), shuffled, count, gains);
    return;
  }
  for (int first = 0; first < count; first += joined) {
    const int members = std::min(joined, count - first);
    int jointClasses = 1;
    for (int b = 0; b < members; ++b) jointClasses *= classes;
    // Decision b of the chunk is digit b of the joint class, base `classes`.
    std::vector<int>& joint = raw->decision;
    std::fill(joint.begin(), joint.end(), 0);
    for (int b = members - 1; b >= 0; --b) {
      const int* y = shuffled + static_cast<std::size_t>(first + b) * objects;
      for (int o = 0; o < objects; ++o) joint[o] = joint[o] * classes + y[o];
    }
    BitMasks together;
    buildCutCounts(*raw, cutsOf(r), together, jointClasses,
                   first == 0 ? visit : VariableVisit());
    BitMasks alone;
    alone.objects = objects;
    alone.variables = variables;
    alone.discretizations = together.discretizations;
    alone.classes = together.classes;
    alone.variableClasses = together.variableClasses;
    alone.maskStart = together.maskStart;
    alone.countStart = together.countStart;
    alone.words = together.words;
    alone.decisionClasses = classes;
    alone.decisionCounts = own;
    alone.c1 = own[1];
    alone.c0 = objects - own[1];
    alone.all = together.all;
    alone.missingValues = together.missingValues;
    const std::size_t stride = together.onesStride();
    alone.ones.assign(static_cast<std::size_t>(classes - 1) * stride, 0);
    for (int b = 0; b < members; ++b) {
      int place = 1;
      for (int i = 0; i < b; ++i) place *= classes;
      // Part p of decision b: the joint parts (joint class - 1) whose digit b is p + 1.
      std::fill(alone.ones.begin(), alone.ones.end(), 0);
      for (int jointClass = 1; jointClass < jointClasses; ++jointClass) {
        const int digit = jointClass / place % classes;
        if (digit == 0) continue;
        const std::int32_t* from = together.ones.data() + (jointClass - 1) * stride;
        std::int32_t* to = alone.ones.data() + (digit - 1) * stride;
        for (std::size_t i = 0; i < stride; ++i) to[i] += from[i];
      }
      VORNOutput output(MaxIGs, variables);
      bitsSearch(info, alone, fastestPopcountPath(), output);
      output.CopyMaxIGsAsDouble(gains + static_cast<std::size_t>(first + b) * variables);
    }
  }
}

void runAnalysis(const int* implementation, const int* outputType, const int* objects,
                 const int* variables, const int* tupleSize, const int* thresholdCount,
                 const int* discretizationCount, const int* seed, const double* spread,
                 const double* pseudoCount, const int* gainReduction,
                 const double* gainThreshold, const int* focusVars,
                 const int* focusVarsCount, const double* data, const int* decision,
                 double* result) {
  SearchRequest request;
  request.implementation = *implementation;
  request.objects = *objects;
  request.variables = *variables;
  request.tupleSize = *tupleSize;
  request.thresholdCount = *thresholdCount;
  request.discretizationCount = *discretizationCount;
  // A negative seed wraps around, so -1 becomes 4294967295.
  request.seed = static_cast<unsigned int>(*seed);
  request.spread = *spread;
  request.pseudoCount = *pseudoCount;
  request.gainReduction = *gainReduction;
  request.gainThreshold = *gainThreshold;
  // The fields not set here keep their defaults, among them two decision classes, the whole tuple
  // walk and no row limit.
  request.arithmetic = Arithmetic::Single;
  validateHostEntry(request);
  validateRequest(request, focusVars, *focusVarsCount, decision);
  // Results are handed back only after the whole search has succeeded, so a
  // failed call leaves `result` as it was and prints nothing.
  VORNOutput output(static_cast<VORNOutputType>(*outputType), request.variables);
  // The runtime's default thread count, within what the machine can run.
  const ThreadCountScope threads(0);
  runSearch(request, data, decision,
            std::vector<int>(focusVars, focusVars + *focusVarsCount), output);
  // An output type other than these two runs the full search but neither writes result nor prints.
  if (output.type == MaxIGs) {
    output.CopyMaxIGsAsDouble(result);
  } else if (output.type == GainTuples) {
    output.Print();
  }
}

std::string describeFailure(const SearchRequest& r) {
  try {
    // Rethrows the exception being handled to sort it by type, so this may be called only from
    // within a catch block, as failureOf does; with no active exception the program would
    // terminate.
    throw;
  } catch (const ZelvoraError& e) {
    return e.what();
  } catch (const Interrupted&) {
    return "zelvora: interrupted by the user";
  } catch (const AllocationFailure& e) {
    return std::string("zelvora: ") + e.what();
  } catch (const std::bad_alloc&) {
    return format("zelvora: not enough memory for %.0f discretizations of %.0f x %.0f "
                  "values",
                  r.discretizationCount, r.objects, r.variables);
  } catch (const std::exception& e) {
    return std::string("zelvora: internal error: ") + e.what();
  } catch (...) {
    return "zelvora: unknown internal error";
  }
}

}  // namespace zelvora
