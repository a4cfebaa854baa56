// The .Call entry points behind the R-level functions. They read R's vectors
// in place, speak R's 1-based indices, and return R objects. Their C++ work
// runs through callFromR, and R objects built while C++ objects are alive are
// built through unwindProtect, so no R long jump skips a C++ destructor.
#include <R.h>
#include <Rinternals.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/AlignedMemory.h"
#include "core/OpenMP.h"
#include "core/Scheduler.h"
#include "core/Threads.h"
#include "driver/Analysis.h"
#include "driver/Engines.h"
#include "driver/RBoundary.h"

namespace zelvora {

namespace {

// Room for one message to R; filled before any long jump.
struct Message {
  char text[1024] = "";
  bool empty() const { return text[0] == '\0'; }
};

// Reads a length-one integer or double argument holding a whole number.
bool readInt(SEXP x, const char* name, int* out, Message& m) {
  if ((TYPEOF(x) == INTSXP || TYPEOF(x) == REALSXP) && XLENGTH(x) == 1) {
    const double v = TYPEOF(x) == INTSXP
                         ? (INTEGER(x)[0] == NA_INTEGER ? NAN : INTEGER(x)[0])
                         : REAL(x)[0];
    if (std::isfinite(v) && v == std::floor(v) && v >= INT_MIN && v <= INT_MAX) {
      *out = static_cast<int>(v);
      return true;
    }
  }
  std::snprintf(m.text, sizeof m.text, "zelvora: '%s' must be one whole number", name);
  return false;
}

// Reads NULL (false) or a length-one logical that is TRUE or FALSE.
bool readFlag(SEXP x, const char* name, bool* out, Message& m) {
  if (Rf_isNull(x)) return true;
  if (TYPEOF(x) == LGLSXP && XLENGTH(x) == 1 && LOGICAL(x)[0] != NA_LOGICAL) {
    *out = LOGICAL(x)[0] != 0;
    return true;
  }
  std::snprintf(m.text, sizeof m.text, "zelvora: '%s' must be NULL, TRUE or FALSE", name);
  return false;
}

// Reads a length-one double argument (any value, NaN included).
bool readDouble(SEXP x, const char* name, double* out, Message& m) {
  if (TYPEOF(x) == REALSXP && XLENGTH(x) == 1) {
    *out = REAL(x)[0];
    return true;
  }
  std::snprintf(m.text, sizeof m.text, "zelvora: '%s' must be one double value", name);
  return false;
}

// Reads the seed, a whole number from 0 to 2^32 - 1, as the library's unsigned seed.
bool readSeed(SEXP x, unsigned int* out, Message& m) {
  double v = NAN;
  if (readDouble(x, "seed", &v, m) && std::isfinite(v) && v == std::floor(v) && v >= 0 &&
      v <= 4294967295.0) {
    *out = static_cast<unsigned int>(v);
    return true;
  }
  std::snprintf(m.text, sizeof m.text,
                "zelvora: 'seed' must be one whole number from 0 to 4294967295");
  return false;
}

// The measurements as R holds them: a double matrix read in place, or the
// columns of a sparse column-compressed matrix (the Matrix package's
// dgCMatrix), also read in place.
struct HostValues {
  const double* dense = nullptr;
  SparseColumns sparse;
};

// Reads a dgCMatrix's slots, checking that every stored value lies inside
// the matrix, so that a hand-made object cannot make the reader stray.
bool readSparse(SEXP data, int* objects, int* variables, HostValues* h) {
  SEXP dim = R_do_slot(data, Rf_install("Dim"));
  SEXP p = R_do_slot(data, Rf_install("p"));
  SEXP i = R_do_slot(data, Rf_install("i"));
  SEXP x = R_do_slot(data, Rf_install("x"));
  if (TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2 || TYPEOF(p) != INTSXP ||
      TYPEOF(i) != INTSXP || TYPEOF(x) != REALSXP || XLENGTH(i) != XLENGTH(x)) {
    return false;
  }
  const int rows = INTEGER(dim)[0], columns = INTEGER(dim)[1];
  if (rows < 0 || columns < 0 || XLENGTH(p) != static_cast<R_xlen_t>(columns) + 1) return false;
  const int* starts = INTEGER(p);
  if (starts[0] != 0 || starts[columns] != XLENGTH(i)) return false;
  for (int j = 0; j < columns; ++j) {
    if (starts[j + 1] < starts[j]) return false;
  }
  const int* rowOf = INTEGER(i);
  if (!std::all_of(rowOf, rowOf + XLENGTH(i), [&](int r) { return r >= 0 && r < rows; })) {
    return false;
  }
  *objects = rows;
  *variables = columns;
  *h = HostValues{nullptr, SparseColumns{starts, rowOf, REAL(x)}};
  return true;
}

// Reads the shape and values of a double matrix or a dgCMatrix.
bool readData(SEXP data, int* objects, int* variables, HostValues* h, Message& m) {
  if (TYPEOF(data) == REALSXP && Rf_isMatrix(data)) {
    *objects = Rf_nrows(data);
    *variables = Rf_ncols(data);
    *h = HostValues{REAL(data), SparseColumns{}};
    return true;
  }
  if (Rf_isS4(data) && Rf_inherits(data, "dgCMatrix") &&
      readSparse(data, objects, variables, h)) {
    return true;
  }
  std::snprintf(m.text, sizeof m.text,
                "zelvora: 'data' must be a double matrix or a valid dgCMatrix");
  return false;
}

// Reads the optional attribute "unordered_levels" of the data: per column,
// 0 for values cut by their order, L > 0 for the codes 0 .. L - 1 of an
// unordered variable. Leaves `levels` null when the attribute is absent.
bool readLevels(SEXP data, int variables, const int** levels, Message& m) {
  SEXP attribute = Rf_getAttrib(data, Rf_install("unordered_levels"));
  *levels = nullptr;
  if (attribute == R_NilValue) return true;
  if (TYPEOF(attribute) == INTSXP && XLENGTH(attribute) == variables) {
    const int* l = INTEGER(attribute);
    if (std::all_of(l, l + variables, [](int x) { return x >= 0; })) {
      *levels = l;
      return true;
    }
  }
  std::snprintf(m.text, sizeof m.text,
                "zelvora: attribute 'unordered_levels' of 'data' must hold one level "
                "count of 0 or more per column (%d)",
                variables);
  return false;
}

// Reads the threshold counts: one for every variable, or one per variable
// (`perVariable`, left null for one), whose largest is then `common`.
bool readThresholds(SEXP x, int variables, int* common, const int** perVariable, Message& m) {
  *perVariable = nullptr;
  if (TYPEOF(x) == INTSXP && XLENGTH(x) == variables && variables > 1) {
    const int* t = INTEGER(x);
    if (std::all_of(t, t + variables, [](int n) { return n != NA_INTEGER && n >= 0; })) {
      *perVariable = t;
      *common = *std::max_element(t, t + variables);
      return true;
    }
    std::snprintf(m.text, sizeof m.text,
                  "zelvora: 'thresholdCount' must hold threshold counts of 0 or more");
    return false;
  }
  if (readInt(x, "thresholdCount", common, m)) return true;
  std::snprintf(m.text, sizeof m.text,
                "zelvora: 'thresholdCount' must be one whole number or one per column (%d)",
                variables);
  return false;
}

// Reads the optional attribute "missing_class" of the data: per column,
// nonzero where missing values form a class of their own.
bool readMissingClass(SEXP data, int variables, const int** missing, Message& m) {
  SEXP attribute = Rf_getAttrib(data, Rf_install("missing_class"));
  *missing = nullptr;
  if (attribute == R_NilValue) return true;
  if (TYPEOF(attribute) == INTSXP && XLENGTH(attribute) == variables) {
    *missing = INTEGER(attribute);
    return true;
  }
  std::snprintf(m.text, sizeof m.text,
                "zelvora: attribute 'missing_class' of 'data' must be an integer vector with "
                "one entry per column (%d)",
                variables);
  return false;
}

// The R-level functions cut the values as the doubles they are, read in
// place, with ties split at the nearer end of their run.
void useRLevelCuts(SearchRequest& r, const int* levels) {
  r.valueSource = ValueSource::ReadInPlace;
  r.cutRule = CutRule::TiesToNearerEnd;
  r.levels = levels;
}

// Everything the search entry reads from its arguments.
struct SearchArgs {
  SearchRequest request{};
  int outputType = 0;
  int threads = 0;
  HostValues data;
  const int* decision = nullptr;
  const int* focus = nullptr;  // 1-based
  int focusCount = 0;
};

bool readSearchArgs(SEXP data, SEXP decision, SEXP focus, SEXP outputType,
                    SEXP implementation, SEXP tupleSize, SEXP thresholdCount,
                    SEXP discretizationCount, SEXP seed, SEXP spread, SEXP pseudoCount,
                    SEXP gainReduction, SEXP gainThreshold, SEXP threads, SearchArgs& a,
                    Message& m) {
  SearchRequest& r = a.request;
  const int* levels = nullptr;
  if (!readData(data, &r.objects, &r.variables, &a.data, m) ||
      !readLevels(data, r.variables, &levels, m) ||
      !readMissingClass(data, r.variables, &r.missingClass, m) ||
      !readThresholds(thresholdCount, r.variables, &r.thresholdCount, &r.thresholds, m)) {
    return false;
  }
  useRLevelCuts(r, levels);
  r.sparse = a.data.sparse;
  if (TYPEOF(decision) != INTSXP || XLENGTH(decision) != r.objects) {
    std::snprintf(m.text, sizeof m.text,
                  "zelvora: 'decision' must be an integer vector with one value per row "
                  "of 'data' (%d)",
                  r.objects);
    return false;
  }
  if (TYPEOF(focus) != INTSXP || XLENGTH(focus) > r.variables) {
    std::snprintf(m.text, sizeof m.text,
                  "zelvora: 'focus' must be an integer vector of at most %d column numbers",
                  r.variables);
    return false;
  }
  if (!readInt(outputType, "outputType", &a.outputType, m) ||
      !readInt(implementation, "implementation", &r.implementation, m) ||
      !readInt(tupleSize, "tupleSize", &r.tupleSize, m) ||
      !readInt(discretizationCount, "discretizationCount", &r.discretizationCount, m) ||
      !readSeed(seed, &r.seed, m) || !readDouble(spread, "spread", &r.spread, m) ||
      !readDouble(pseudoCount, "pseudoCount", &r.pseudoCount, m) ||
      !readInt(gainReduction, "gainReduction", &r.gainReduction, m) ||
      !readDouble(gainThreshold, "gainThreshold", &r.gainThreshold, m) ||
      !readInt(threads, "threads", &a.threads, m)) {
    return false;
  }
  if (a.outputType != MaxIGs && a.outputType != GainTuples) {
    std::snprintf(m.text, sizeof m.text, "zelvora: 'outputType' must be 0 or 1, not %d",
                  a.outputType);
    return false;
  }
  if (r.implementation < 0 || r.implementation >= engineCount) {
    std::snprintf(m.text, sizeof m.text,
                  "zelvora: 'implementation' must be 0 to %d, not %d", engineCount - 1,
                  r.implementation);
    return false;
  }
  if (a.threads < 0) {
    std::snprintf(m.text, sizeof m.text, "zelvora: 'threads' must be 0 (the default) or more");
    return false;
  }
  a.decision = INTEGER(decision);
  // The decision's classes are its codes 0 up to the largest; a code past
  // the limit is refused by name in the request's checks.
  int largest = 1;
  for (int o = 0; o < r.objects; ++o) largest = std::max(largest, a.decision[o]);
  r.decisionClasses = std::min(largest, kMaxDecisionClasses - 1) + 1;
  a.focus = INTEGER(focus);
  a.focusCount = static_cast<int>(XLENGTH(focus));
  return true;
}

// A new R vector of `type` named by `names`, not protected.
SEXP namedVector(SEXPTYPE type, std::initializer_list<const char*> names) {
  const R_xlen_t n = static_cast<R_xlen_t>(names.size());
  SEXP value = PROTECT(Rf_allocVector(type, n));
  SEXP labels = Rf_allocVector(STRSXP, n);
  Rf_setAttrib(value, R_NamesSymbol, labels);
  R_xlen_t i = 0;
  for (const char* name : names) SET_STRING_ELT(labels, i++, Rf_mkChar(name));
  UNPROTECT(1);
  return value;
}

// The tuple report, to be built as an R list.
struct TupleTable {
  const std::vector<VORNTuple>* tuples;
  int tupleSize;
  std::int64_t passed;  // members that passed the threshold, kept or not
};

// Builds list(variable, gain, members, passed) with 1-based indices.
SEXP buildTupleTable(void* p) {
  const TupleTable* t = static_cast<const TupleTable*>(p);
  const int n = static_cast<int>(t->tuples->size());
  const int k = t->tupleSize;
  SEXP value = PROTECT(namedVector(VECSXP, {"variable", "gain", "members", "passed"}));
  SET_VECTOR_ELT(value, 0, Rf_allocVector(INTSXP, n));
  SET_VECTOR_ELT(value, 1, Rf_allocVector(REALSXP, n));
  SET_VECTOR_ELT(value, 2, Rf_allocMatrix(INTSXP, n, k));
  SET_VECTOR_ELT(value, 3, Rf_ScalarReal(static_cast<double>(t->passed)));
  int* variable = INTEGER(VECTOR_ELT(value, 0));
  double* gain = REAL(VECTOR_ELT(value, 1));
  int* members = INTEGER(VECTOR_ELT(value, 2));
  for (int i = 0; i < n; ++i) {
    const VORNTuple& tuple = (*t->tuples)[i];
    variable[i] = tuple.variable + 1;
    gain[i] = tuple.ig;
    for (int j = 0; j < k; ++j) {
      members[i + static_cast<R_xlen_t>(j) * n] = tuple.vars[j] + 1;
    }
  }
  UNPROTECT(1);
  return value;
}

// Reads the range of the tuple walk, c(first tuple, count) as doubles with
// 0-based tuple numbers and -1 for "to the end", or NULL for the whole walk.
bool readRange(SEXP range, SearchRequest& r, Message& m) {
  if (Rf_isNull(range)) return true;
  const double limit = 9007199254740992.0;  // 2^53: every whole double below is exact
  if (TYPEOF(range) == REALSXP && XLENGTH(range) == 2) {
    const double first = REAL(range)[0], count = REAL(range)[1];
    if (std::isfinite(first) && first == std::floor(first) && first >= 0 && first < limit &&
        std::isfinite(count) && count == std::floor(count) && count >= -1 && count < limit) {
      r.firstTuple = static_cast<std::int64_t>(first);
      r.tupleCount = static_cast<std::int64_t>(count);
      return true;
    }
  }
  std::snprintf(m.text, sizeof m.text,
                "zelvora: 'range' must be NULL or c(first tuple, count) as whole doubles "
                "from 0 (count -1: to the end)");
  return false;
}

// Reads the most rows a tuple report keeps: NULL or Inf for all, else a
// whole double from 0.
bool readMaxRows(SEXP maxRows, SearchRequest& r, Message& m) {
  if (Rf_isNull(maxRows)) return true;
  if (TYPEOF(maxRows) == REALSXP && XLENGTH(maxRows) == 1) {
    const double rows = REAL(maxRows)[0];
    if (rows == R_PosInf) return true;
    if (std::isfinite(rows) && rows == std::floor(rows) && rows >= 0 && rows < 9007199254740992.0) {
      r.maxRows = static_cast<std::int64_t>(rows);
      return true;
    }
  }
  std::snprintf(m.text, sizeof m.text,
                "zelvora: 'maxRows' must be NULL, Inf or a whole double of 0 or more");
  return false;
}

// An R function(done, total) told of the search's progress.
struct RProgress {
  SEXP function;
  double done;
  double total;
};

void callProgressUnprotected(void* p) {
  RProgress* r = static_cast<RProgress*>(p);
  // Each argument is protected before the next allocation may collect it.
  SEXP done = PROTECT(Rf_ScalarReal(r->done));
  SEXP total = PROTECT(Rf_ScalarReal(r->total));
  SEXP call = PROTECT(Rf_lang3(r->function, done, total));
  Rf_eval(call, R_GlobalEnv);
  UNPROTECT(3);
}

// Runs the R function with its long jumps stopped: an error or an interrupt
// raised in it stops the search, and reaches R as it was raised once the C++
// frames are gone.
bool reportToR(void* context, std::int64_t done, std::int64_t total) {
  RProgress* r = static_cast<RProgress*>(context);
  r->done = static_cast<double>(done);
  r->total = static_cast<double>(total);
  return pollUnwindProtect(callProgressUnprotected, r);
}

}  // namespace

}  // namespace zelvora

namespace {

void releaseShuffleMasks(SEXP pointer) {
  delete static_cast<zelvora::ShuffleMasks*>(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

}  // namespace

// The values of a search on the bit-sliced engine, as zelvora_shuffled_gains
// takes them, cut and packed into masks once: an external pointer for
// zelvora_masked_shuffled_gains, freed with it.
extern "C" SEXP zelvora_shuffle_masks(SEXP data, SEXP decision, SEXP implementation,
                                      SEXP tupleSize, SEXP thresholdCount,
                                      SEXP discretizationCount, SEXP seed, SEXP spread,
                                      SEXP pseudoCount, SEXP gainReduction, SEXP threads) {
  zelvora::Message message;
  zelvora::SearchArgs a;
  SEXP zero = PROTECT(Rf_ScalarInteger(0));
  SEXP noThreshold = PROTECT(Rf_ScalarReal(0));
  SEXP noFocus = PROTECT(Rf_allocVector(INTSXP, 0));
  if (!zelvora::readSearchArgs(data, decision, noFocus, zero, implementation, tupleSize,
                               thresholdCount, discretizationCount, seed, spread, pseudoCount,
                               gainReduction, noThreshold, threads, a, message)) {
    Rf_error("%s", message.text);
  }
  zelvora::ShuffleMasks* built = nullptr;
  zelvora::callFromR(a.request, [&] {
    zelvora::validateRequest(a.request, nullptr, 0, a.decision);
    zelvora::ThreadCountScope threadCount(a.threads);
    built = zelvora::shuffleMasks(a.request, a.data.dense, a.decision).release();
    return R_NilValue;
  });
  SEXP pointer = PROTECT(R_MakeExternalPtr(built, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(pointer, releaseShuffleMasks, TRUE);
  UNPROTECT(4);
  return pointer;
}

// The gains of the search of `masks` (from zelvora_shuffle_masks) restricted
// to `focus` (ascending 1-based column numbers) against each column of
// `shuffled`, as zelvora_shuffled_gains returns them.
extern "C" SEXP zelvora_masked_shuffled_gains(SEXP masks, SEXP focus, SEXP threads,
                                              SEXP shuffled) {
  zelvora::ShuffleMasks* m = TYPEOF(masks) == EXTPTRSXP
                                 ? static_cast<zelvora::ShuffleMasks*>(R_ExternalPtrAddr(masks))
                                 : nullptr;
  if (m == nullptr) Rf_error("zelvora: 'masks' must be the masks of zelvora_shuffle_masks");
  const int objects = m->masks.objects, variables = m->masks.variables;
  if (TYPEOF(focus) != INTSXP) Rf_error("zelvora: 'focus' must be an integer vector");
  const int* f = INTEGER(focus);
  const int focusCount = static_cast<int>(XLENGTH(focus));
  for (int i = 0; i < focusCount; ++i) {
    if (f[i] < 1 || f[i] > variables || (i > 0 && f[i] <= f[i - 1])) {
      Rf_error("zelvora: 'focus' must hold ascending column numbers from 1 to %d", variables);
    }
  }
  if (TYPEOF(threads) != INTSXP || XLENGTH(threads) != 1 || INTEGER(threads)[0] < 0) {
    Rf_error("zelvora: 'threads' must be one integer of 0 or more");
  }
  if (TYPEOF(shuffled) != INTSXP || !Rf_isMatrix(shuffled) || Rf_nrows(shuffled) != objects) {
    Rf_error("zelvora: 'shuffled' must be an integer matrix with one row per object (%d)",
             objects);
  }
  const int count = Rf_ncols(shuffled);
  const int threadCount = INTEGER(threads)[0];
  zelvora::SearchRequest shape;
  shape.objects = objects;
  shape.variables = variables;
  shape.discretizationCount = m->masks.discretizations;
  SEXP gains = PROTECT(Rf_allocMatrix(REALSXP, variables, count));
  SEXP value = zelvora::callFromR(shape, [&] {
    std::vector<int> focusVars(f, f + focusCount);
    for (int& v : focusVars) v -= 1;
    zelvora::ThreadCountScope scope(threadCount);
    zelvora::searchShuffled(*m, std::move(focusVars), INTEGER(shuffled), count, REAL(gains));
    return gains;
  });
  UNPROTECT(1);
  return value;
}

// Per variable of `masks` (from zelvora_shuffle_masks), whether every
// discretization leaves all the objects in one class.
extern "C" SEXP zelvora_masks_constant(SEXP masks) {
  const zelvora::ShuffleMasks* m =
      TYPEOF(masks) == EXTPTRSXP ? static_cast<zelvora::ShuffleMasks*>(R_ExternalPtrAddr(masks))
                                 : nullptr;
  if (m == nullptr) Rf_error("zelvora: 'masks' must be the masks of zelvora_shuffle_masks");
  const int variables = m->masks.variables;
  SEXP constant = PROTECT(Rf_allocVector(LGLSXP, variables));
  for (int v = 0; v < variables; ++v) {
    LOGICAL(constant)[v] = zelvora::oneClassEverywhere(m->masks, v);
  }
  UNPROTECT(1);
  return constant;
}

// Runs one search on a double matrix (objects x variables) or a dgCMatrix
// (its columns expanded one at a time where they are read), both read in place, an
// integer decision of 0 and 1 and ascending 1-based focus column numbers.
// Returns the per-variable maxima (outputType 0) or list(variable, gain,
// members, passed) with 1-based indices (outputType 1): the `maxRows` rows
// of largest gain (ties: the earlier in the walk), in walk order, and the
// count of members that passed the threshold. `threads` > 0 sets the
// OpenMP thread count for this call only. `range` (see readRange) limits the
// search to part of the tuple walk; `progress`, an R function(done, total)
// or NULL, is called on this thread while the search runs.
extern "C" SEXP zelvora_search(SEXP data, SEXP decision, SEXP focus, SEXP outputType,
                               SEXP implementation, SEXP tupleSize, SEXP thresholdCount,
                               SEXP discretizationCount, SEXP seed, SEXP spread,
                               SEXP pseudoCount, SEXP gainReduction, SEXP gainThreshold,
                               SEXP threads, SEXP range, SEXP progress, SEXP maxRows,
                               SEXP refuseMissing) {
  zelvora::Message message;
  zelvora::SearchArgs a;
  if (!zelvora::readSearchArgs(data, decision, focus, outputType, implementation, tupleSize,
                               thresholdCount, discretizationCount, seed, spread, pseudoCount,
                               gainReduction, gainThreshold, threads, a, message) ||
      !zelvora::readRange(range, a.request, message) ||
      !zelvora::readMaxRows(maxRows, a.request, message)) {
    Rf_error("%s", message.text);
  }
  if (!Rf_isNull(progress) && !Rf_isFunction(progress)) {
    Rf_error("zelvora: 'progress' must be NULL or a function(done, total)");
  }
  if (!zelvora::readFlag(refuseMissing, "refuseMissing", &a.request.refuseMissing, message)) {
    Rf_error("%s", message.text);
  }
  zelvora::RProgress progressCall{progress, 0, 0};
  if (!Rf_isNull(progress)) {
    a.request.progress.report = zelvora::reportToR;
    a.request.progress.context = &progressCall;
  }
  // The maxima's vector is known in size, so it exists before any C++ object.
  SEXP gains = PROTECT(
      a.outputType == zelvora::MaxIGs ? Rf_allocVector(REALSXP, a.request.variables) : R_NilValue);
  SEXP value = zelvora::callFromR(a.request, [&] {
    std::vector<int> focusVars(a.focus, a.focus + a.focusCount);
    for (int& v : focusVars) v -= 1;
    zelvora::validateRequest(a.request, focusVars.data(), a.focusCount, a.decision);
    zelvora::VORNOutput output(static_cast<zelvora::VORNOutputType>(a.outputType),
                               a.request.variables);
    {
      zelvora::ThreadCountScope threadCount(a.threads);
      zelvora::runEngineSearch(a.request, a.data.dense, a.decision, std::move(focusVars), output);
    }
    if (output.type == zelvora::MaxIGs) {
      output.CopyMaxIGsAsDouble(REAL(gains));
      return gains;
    }
    if (output.tuples.size() > static_cast<std::size_t>(INT_MAX)) {
      throw zelvora::ZelvoraError(
          "zelvora: the report has more than 2^31 - 1 lines; "
          "raise the threshold");
    }
    zelvora::TupleTable table{&output.tuples, a.request.tupleSize, output.passed};
    return zelvora::unwindProtect(zelvora::buildTupleTable, &table);
  });
  UNPROTECT(1);
  return value;
}

// The classes that the search uses: an integer array objects x variables x
// discretizations of a double matrix (read in place) or a dgCMatrix, classes 0 to
// thresholdCount. `threads` > 0 sets the OpenMP thread count for this call.
extern "C" SEXP zelvora_discretize(SEXP data, SEXP thresholdCount,
                                   SEXP discretizationCount, SEXP seed, SEXP spread,
                                   SEXP threads) {
  zelvora::Message message;
  zelvora::SearchRequest r{};
  r.tupleSize = 1;
  const int* levels = nullptr;
  int threadCount = 0;
  zelvora::HostValues host;
  if (!zelvora::readData(data, &r.objects, &r.variables, &host, message) ||
      !zelvora::readLevels(data, r.variables, &levels, message) ||
      !zelvora::readMissingClass(data, r.variables, &r.missingClass, message) ||
      !zelvora::readThresholds(thresholdCount, r.variables, &r.thresholdCount, &r.thresholds,
                               message) ||
      !zelvora::readInt(discretizationCount, "discretizationCount", &r.discretizationCount,
                        message) ||
      !zelvora::readSeed(seed, &r.seed, message) ||
      !zelvora::readDouble(spread, "spread", &r.spread, message) ||
      !zelvora::readInt(threads, "threads", &threadCount, message)) {
    Rf_error("%s", message.text);
  }
  if (threadCount < 0) Rf_error("zelvora: 'threads' must be 0 (the default) or more");
  zelvora::useRLevelCuts(r, levels);
  r.sparse = host.sparse;
  const double n = r.objects, p = r.variables, d = r.discretizationCount;
  if (r.objects < 1 || r.variables < 1 || r.discretizationCount < 1 ||
      n * p * d > static_cast<double>(R_XLEN_T_MAX)) {
    Rf_error("zelvora: 'data' needs at least one row and column, 'discretizationCount' "
             "at least 1, and the classes must fit in one R vector");
  }
  // The result is allocated before any C++ object exists.
  SEXP classes = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n * p * d)));
  SEXP dim = PROTECT(Rf_allocVector(INTSXP, 3));
  INTEGER(dim)[0] = r.objects;
  INTEGER(dim)[1] = r.variables;
  INTEGER(dim)[2] = r.discretizationCount;
  Rf_setAttrib(classes, R_DimSymbol, dim);
  UNPROTECT(1);
  int* out = INTEGER(classes);
  zelvora::callFromR(r, [&] {
    const std::vector<int> noDecision(r.objects, 0);
    zelvora::validateRequest(r, nullptr, 0, noDecision.data());
    std::unique_ptr<zelvora::DataFile> raw = zelvora::hostData(r, host.dense, noDecision.data());
    zelvora::DiscretizedFile file(
        zelvora::DiscretizedFileInfo(r.discretizationCount, r.objects, r.variables));
    file.allocate();
    {
      zelvora::ThreadCountScope scope(threadCount);
      zelvora::discretizeFile(raw.get(), &file, zelvora::cutsOf(r));
    }
    // The library stores discretizations within variables; R's array
    // has variables within discretizations.
    const std::ptrdiff_t objects = r.objects, variables = r.variables;
    for (int v = 0; v < r.variables; ++v) {
      for (int k = 0; k < r.discretizationCount; ++k) {
        const int* from = file.getVD(v, k);
        std::copy(from, from + objects, out + (v + variables * k) * objects);
      }
    }
    return R_NilValue;
  });
  UNPROTECT(1);
  return classes;
}

// The thread count of a search that names none, the most threads a search
// may use, and whether more than one can run at all (not without OpenMP, not
// in a forked child).
extern "C" SEXP zelvora_threads() {
  int counts[3] = {0, 0, 0};
  zelvora::callFromR(zelvora::SearchRequest{}, [&] {
    zelvora::prepareThreads();
    counts[0] = zelvora::defaultThreads();
    counts[1] = zelvora::threadLimit();
#ifdef _OPENMP
    counts[2] = !zelvora::inForkedChild();
#endif
    return R_NilValue;
  });
  SEXP value = PROTECT(zelvora::namedVector(INTSXP, {"default", "limit", "parallel"}));
  std::copy(counts, counts + 3, INTEGER(value));
  UNPROTECT(1);
  return value;
}

// Sets the library's thread count for calls that name none, the .C entry's
// included, leaving OpenMP's own count (which other packages read) alone;
// returns the previous count. For tests on shared machines.
extern "C" SEXP zelvora_set_threads(SEXP threads) {
  zelvora::Message message;
  int count = 0;
  if (!zelvora::readInt(threads, "threads", &count, message)) Rf_error("%s", message.text);
  if (count < 1) Rf_error("zelvora: 'threads' must be at least 1");
  int previous = 0;
  zelvora::callFromR(zelvora::SearchRequest{}, [&] {
    zelvora::prepareThreads();
    previous = zelvora::setDefaultThreads(count);
    return R_NilValue;
  });
  return Rf_ScalarInteger(previous);
}

// The engine table as list(name, lanes, needs, supported, max_thresholds,
// max_tuple_size, popcount, finishing_lanes), one entry per engine; NA where
// an engine has no limit, and as the popcount path and finishing lanes of an
// engine that counts otherwise.
extern "C" SEXP zelvora_engines() {
  SEXP table = PROTECT(zelvora::namedVector(VECSXP, {"name", "lanes", "needs", "supported",
                                                     "max_thresholds", "max_tuple_size",
                                                     "popcount", "finishing_lanes"}));
  SET_VECTOR_ELT(table, 0, Rf_allocVector(STRSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 1, Rf_allocVector(INTSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 2, Rf_allocVector(STRSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 3, Rf_allocVector(LGLSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 4, Rf_allocVector(INTSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 5, Rf_allocVector(INTSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 6, Rf_allocVector(STRSXP, zelvora::engineCount));
  SET_VECTOR_ELT(table, 7, Rf_allocVector(INTSXP, zelvora::engineCount));
  for (int i = 0; i < zelvora::engineCount; ++i) {
    const zelvora::Engine& e = zelvora::engineTable[i];
    SET_STRING_ELT(VECTOR_ELT(table, 0), i, Rf_mkChar(e.name));
    INTEGER(VECTOR_ELT(table, 1))[i] = e.lanes;
    SET_STRING_ELT(VECTOR_ELT(table, 2), i, Rf_mkChar(e.needsText));
    LOGICAL(VECTOR_ELT(table, 3))[i] = zelvora::processorSupports(i);
    INTEGER(VECTOR_ELT(table, 4))[i] = e.maxThresholds < 0 ? NA_INTEGER : e.maxThresholds;
    INTEGER(VECTOR_ELT(table, 5))[i] = e.maxTupleSize < 0 ? NA_INTEGER : e.maxTupleSize;
    SET_STRING_ELT(VECTOR_ELT(table, 6), i, e.popcount ? Rf_mkChar(e.popcount()) : NA_STRING);
    INTEGER(VECTOR_ELT(table, 7))[i] = e.finishingLanes ? e.finishingLanes() : NA_INTEGER;
  }
  UNPROTECT(1);
  return table;
}

// The engine that runs a search of this shape: `engine` by name, or for
// "auto" the one the table picks. Returns c(engine, refusal): the name and
// "", or the name asked for and why it cannot run the search.
extern "C" SEXP zelvora_choose_engine(SEXP engine, SEXP discretizationCount,
                                      SEXP thresholdCount, SEXP tupleSize,
                                      SEXP decisionClasses) {
  zelvora::Message message;
  int d = 0, t = 0, k = 0, classes = 2;
  if (TYPEOF(engine) != STRSXP || XLENGTH(engine) != 1 || STRING_ELT(engine, 0) == NA_STRING) {
    Rf_error("zelvora: 'engine' must be one engine name or \"auto\"");
  }
  if (!zelvora::readInt(discretizationCount, "discretizationCount", &d, message) ||
      !zelvora::readInt(thresholdCount, "thresholdCount", &t, message) ||
      !zelvora::readInt(tupleSize, "tupleSize", &k, message) ||
      !zelvora::readInt(decisionClasses, "decisionClasses", &classes, message)) {
    Rf_error("%s", message.text);
  }
  const char* name = CHAR(STRING_ELT(engine, 0));
  int index = -1;
  if (std::strcmp(name, "auto") == 0) {
    index = zelvora::autoEngine(t, k, d, classes);
  } else {
    for (int i = 0; i < zelvora::engineCount; ++i) {
      if (std::strcmp(name, zelvora::engineTable[i].name) == 0) index = i;
    }
    if (index < 0) Rf_error("zelvora: there is no engine \"%s\"", name);
  }
  // Copied out, so that no C++ object is alive while R allocates.
  std::snprintf(message.text, sizeof message.text, "%s",
                zelvora::engineRefusal(index, t, k, d, classes).c_str());
  SEXP chosen = PROTECT(zelvora::namedVector(STRSXP, {"engine", "refusal"}));
  SET_STRING_ELT(chosen, 0, Rf_mkChar(zelvora::engineTable[index].name));
  SET_STRING_ELT(chosen, 1, Rf_mkChar(message.text));
  UNPROTECT(1);
  return chosen;
}

// The bytes that engine `engine` (an index of the table) allocates at its
// peak for a search of this shape (tupleSize 0: a discretization into an R
// array), as c(classes, cutting, search, result) with the number of
// discretizing threads as attribute "cutting_threads"; `unordered` says
// whether some variables are unordered; `walkTuples`, the tuples walked (a
// shard's or a focused walk's; below 0 all of them); `classCounts`, every
// variable's class count (empty: thresholdCount + 1 for all); `focusVariables`,
// those of a focused walk (0 without focus); `fewValues`, the most distinct
// values of a variable of at most four (0: none), and `fewVariables` their
// count.
extern "C" SEXP zelvora_memory_estimate(SEXP engine, SEXP objects, SEXP variables,
                                        SEXP discretizationCount, SEXP thresholdCount,
                                        SEXP tupleSize, SEXP threads, SEXP reportRows,
                                        SEXP unordered, SEXP decisionClasses,
                                        SEXP walkTuples, SEXP classCounts,
                                        SEXP focusVariables, SEXP fewValues,
                                        SEXP fewVariables) {
  zelvora::Message message;
  int index = 0;
  zelvora::SearchShape s;
  double rows = 0;
  if (!zelvora::readInt(engine, "engine", &index, message) ||
      !zelvora::readInt(objects, "objects", &s.objects, message) ||
      !zelvora::readInt(variables, "variables", &s.variables, message) ||
      !zelvora::readInt(discretizationCount, "discretizationCount", &s.discretizations,
                        message) ||
      !zelvora::readInt(thresholdCount, "thresholdCount", &s.thresholds, message) ||
      !zelvora::readInt(tupleSize, "tupleSize", &s.tupleSize, message) ||
      !zelvora::readInt(threads, "threads", &s.threads, message) ||
      !zelvora::readDouble(reportRows, "reportRows", &rows, message) ||
      !zelvora::readInt(decisionClasses, "decisionClasses", &s.decisionClasses, message) ||
      !zelvora::readDouble(walkTuples, "walkTuples", &s.walkTuples, message) ||
      !zelvora::readInt(focusVariables, "focusVariables", &s.focusVariables, message) ||
      !zelvora::readInt(fewValues, "fewValues", &s.fewValues, message) ||
      !zelvora::readInt(fewVariables, "fewVariables", &s.fewVariables, message)) {
    Rf_error("%s", message.text);
  }
  if (TYPEOF(classCounts) != INTSXP) {
    Rf_error("zelvora: 'classCounts' must be an integer vector of class counts");
  }
  const int* counts = INTEGER(classCounts);
  const R_xlen_t variablesGiven = XLENGTH(classCounts);
  // NA is the least int, below 1 too.
  if (std::any_of(counts, counts + variablesGiven, [](int c) { return c < 1; })) {
    Rf_error("zelvora: class counts must be 1 or more");
  }
  if (variablesGiven > 0) {
    std::vector<int> distinct(counts, counts + variablesGiven);
    std::sort(distinct.begin(), distinct.end());
    s.classCounts = static_cast<int>(std::unique(distinct.begin(), distinct.end()) -
                                     distinct.begin());
    s.classesTotal = 0;
    s.classesSquares = 0;
    for (R_xlen_t v = 0; v < variablesGiven; ++v) {
      s.classesTotal += counts[v];
      s.classesSquares += static_cast<double>(counts[v]) * counts[v];
    }
  }
  if (zelvora::engineAt(index) == nullptr || s.objects < 0 || s.variables < 0 ||
      s.classCounts < 1 || s.focusVariables < 0 || s.focusVariables > s.variables ||
      s.fewValues < 0 || s.fewValues > 4 || s.fewVariables < 0 ||
      s.fewVariables > s.variables ||
      s.discretizations < 0 || s.thresholds < 0 || s.tupleSize < 0 || s.threads < 1 ||
      s.decisionClasses < 2 ||
      !(rows >= 0) || TYPEOF(unordered) != LGLSXP || XLENGTH(unordered) != 1 ||
      LOGICAL(unordered)[0] == NA_LOGICAL) {
    Rf_error("zelvora: a memory estimate needs an engine of the table, sizes of 0 or more, "
             "at least one thread and two decision classes");
  }
  s.reportRows = rows;
  s.unordered = LOGICAL(unordered)[0];
  const zelvora::MemoryEstimate m = zelvora::memoryEstimate(index, s);
  SEXP bytes = PROTECT(zelvora::namedVector(REALSXP, {"classes", "cutting", "search", "result"}));
  REAL(bytes)[0] = m.classes;
  REAL(bytes)[1] = m.cutting;
  REAL(bytes)[2] = m.search;
  REAL(bytes)[3] = m.result;
  SEXP name = PROTECT(Rf_install("cutting_threads"));
  Rf_setAttrib(bytes, name, Rf_ScalarInteger(m.cuttingThreads));
  SEXP tableName = PROTECT(Rf_install("pair_table_tuples"));
  Rf_setAttrib(bytes, tableName, Rf_ScalarReal(m.pairTableTuples));
  UNPROTECT(3);
  return bytes;
}

// The bytes of the core's large buffers now and at their peak, as
// c(current, peak); with `reset` TRUE the peak starts again from now.
extern "C" SEXP zelvora_memory_counter(SEXP reset) {
  if (TYPEOF(reset) != LGLSXP || XLENGTH(reset) != 1 || LOGICAL(reset)[0] == NA_LOGICAL) {
    Rf_error("zelvora: 'reset' must be TRUE or FALSE");
  }
  if (LOGICAL(reset)[0]) zelvora::resetMemoryPeak();
  const zelvora::MemoryCount count = zelvora::memoryCount();
  SEXP bytes = PROTECT(zelvora::namedVector(REALSXP, {"current", "peak"}));
  REAL(bytes)[0] = static_cast<double>(count.current);
  REAL(bytes)[1] = static_cast<double>(count.peak);
  UNPROTECT(1);
  return bytes;
}

namespace zelvora {

namespace {

// Hashes a column's values by bit pattern: open addressing at most a
// sixteenth full while the table stays within 256 kB, so that a probe
// rarely meets another value (mispredicted probes cost more than the
// table's size in cache); else a quarter full (half for columns of more
// than 65,536 objects, so that the tables of all threads stay small). Only
// the slots a column filled are cleared after it. Key 0 marks an empty
// slot, so +0 is stored as -0; every NA has one key and every other NaN
// another, both NaN patterns no number has.
struct ValueTable {
  int bits = 4;
  std::vector<std::uint64_t> slots;
  std::vector<std::uint32_t> filled;  // the slots holding a value of this column

  explicit ValueTable(int objects) {
    const std::size_t n = static_cast<std::size_t>(objects);
    const std::size_t spread = 16 * n <= (std::size_t{1} << 15) ? 16 : n <= (1 << 16) ? 4 : 2;
    while ((std::size_t{1} << bits) < spread * n) ++bits;
    slots.assign(std::size_t{1} << bits, 0);
    filled.resize(n);
  }

  // Whether a value occurs more than once in `column`, as R's anyDuplicated
  // finds it (0 and -0 are one value, so are two NA and so are two NaN).
  bool repeats(const double* column, int objects) {
    const std::size_t mask = slots.size() - 1;
    int stored = 0;
    bool repeated = false;
    for (int o = 0; o < objects; ++o) {
      const double x = column[o];
      std::uint64_t key;
      std::memcpy(&key, &x, sizeof key);
      // R's NA is the NaN whose low word is 1954 (as R_IsNA finds it, which
      // a worker thread may not call).
      if (std::isnan(x)) {
        key = (key & 0xFFFFFFFFULL) == 1954 ? 0x7FF00000000007A2ULL : 0x7FF8000000000000ULL;
      } else if (x == 0) {
        key = std::uint64_t{1} << 63;
      }
      std::size_t slot = (key * 0x9E3779B97F4A7C15ULL) >> (64 - bits);
      while (slots[slot] != 0 && slots[slot] != key) slot = (slot + 1) & mask;
      if (slots[slot] == key) {
        repeated = true;
        break;
      }
      slots[slot] = key;
      filled[stored++] = static_cast<std::uint32_t>(slot);
    }
    for (int i = 0; i < stored; ++i) slots[filled[i]] = 0;
    return repeated;
  }
};

// runsOf() for a column of at most kFewValues distinct values (binary,
// genotypes, small counts, codes), counted in one scan with only those
// values sorted; false, with `runs` undefined, for a column of more.
constexpr int kFewValues = 16;

// fewValueRuns() for a column of whole numbers that span fewer than
// kFewValues (binary, genotypes), counted per whole number without a
// branch on each value; false, with `runs` undefined, for any other column.
bool wholeNumberRuns(const double* column, int objects, std::vector<int>& runs) {
  double least = std::numeric_limits<double>::infinity(), greatest = -least;
  for (int o = 0; o < objects; ++o) {
    least = column[o] < least ? column[o] : least;  // NaN compares false
    greatest = column[o] > greatest ? column[o] : greatest;
  }
  if (!(greatest - least < kFewValues) || least != std::floor(least)) return false;
  // Slot kFewValues takes the missing values.
  int times[kFewValues + 1] = {0};
  int whole = 0;
  for (int o = 0; o < objects; ++o) {
    const double x = column[o];
    const int i = x == x ? static_cast<int>(x - least) : kFewValues;
    ++times[i];
    whole += x != x || least + i == x;
  }
  if (whole != objects) return false;
  runs.clear();
  for (int i = 0; i < kFewValues; ++i) {
    if (times[i] > 0) runs.push_back(times[i]);
  }
  return true;
}

bool fewValueRuns(const double* column, int objects, std::vector<int>& runs) {
  if (wholeNumberRuns(column, objects, runs)) return true;
  double seen[kFewValues];
  int times[kFewValues];
  int distinct = 0, last = 0;
  for (int o = 0; o < objects; ++o) {
    const double x = column[o];
    if (std::isnan(x)) continue;
    if (distinct > 0 && seen[last] == x) {
      ++times[last];
      continue;
    }
    int i = 0;
    while (i < distinct && seen[i] != x) ++i;
    if (i == distinct) {
      if (distinct == kFewValues) return false;
      seen[distinct] = x;
      times[distinct++] = 0;
    }
    ++times[i];
    last = i;
  }
  int order[kFewValues];
  for (int i = 0; i < distinct; ++i) order[i] = i;
  std::sort(order, order + distinct, [&](int a, int b) { return seen[a] < seen[b]; });
  runs.clear();
  for (int i = 0; i < distinct; ++i) runs.push_back(times[order[i]]);
  return true;
}

// The lengths of the runs of equal values of `column` in ascending order,
// missing values left out, into `runs` (cleared first).
void runsOf(const double* column, int objects, std::vector<double>& sorted,
            std::vector<int>& runs) {
  sorted.assign(column, column + objects);
  sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [](double x) { return std::isnan(x); }),
               sorted.end());
  std::sort(sorted.begin(), sorted.end());
  runs.clear();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || sorted[i] != sorted[i - 1]) runs.push_back(0);
    ++runs.back();
  }
}

// A matrix's columns and what two passes over them find of their runs of
// ties (see zelvora_tie_runs): R vectors, made before and after the C++
// work so that none is made while C++ objects live.
struct TieRuns {
  const double* values = nullptr;
  int objects = 0, variables = 0;
  // Per column the number of runs, or -1 where no value repeats.
  int* count = nullptr;
  // Per column where its runs go (or nullptr), set between the two passes.
  int** target = nullptr;
  // The runs of columns of few values, kFewValues per column, kept from the
  // first pass (which marks them with a negative first run), so that the
  // second skips them.
  int* kept = nullptr;
};

// A thread's working memory for the runs of one column after another.
struct TieScratch {
  std::unique_ptr<ValueTable> table;
  std::vector<double> sorted;
  std::vector<int> runs;
};

// Column v's runs: counted in the first pass, written in the second.
void columnTieRuns(const TieRuns& t, TieScratch& w, int v, bool fill) {
  const double* column = t.values + static_cast<std::size_t>(v) * t.objects;
  if (fill && t.target[v] == nullptr) return;
  if (!w.table) w.table.reset(new ValueTable(t.objects));
  // A repeat among few values needs no hashing (which clears a table per
  // column).
  const bool few = fewValueRuns(column, t.objects, w.runs);
  const bool tied = few && std::any_of(w.runs.begin(), w.runs.end(), [](int n) { return n > 1; });
  int* kept = t.kept + static_cast<std::size_t>(v) * kFewValues;
  if (!fill) {
    t.count[v] = -1;
    kept[0] = 0;
    if (!tied && !w.table->repeats(column, t.objects)) return;
    if (few && !w.runs.empty()) {
      std::copy(w.runs.begin(), w.runs.end(), kept);
      kept[0] *= -1;
    }
  }
  if (!few) runsOf(column, t.objects, w.sorted, w.runs);
  if (fill) {
    std::copy(w.runs.begin(), w.runs.end(), t.target[v]);
  } else {
    t.count[v] = static_cast<int>(w.runs.size());
  }
}

// The buffers of the runs of the columns of `data` (a double matrix), three
// protections on R's stack.
TieRuns tieRunsOf(SEXP data) {
  TieRuns t;
  t.values = REAL(data);
  t.objects = Rf_nrows(data);
  t.variables = Rf_ncols(data);
  const std::size_t columns = static_cast<std::size_t>(std::max(t.variables, 1));
  t.count = INTEGER(PROTECT(Rf_allocVector(INTSXP, t.variables)));
  t.target = reinterpret_cast<int**>(RAW(PROTECT(Rf_allocVector(RAWSXP, sizeof(int*) * columns))));
  t.kept = INTEGER(PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(kFewValues * columns))));
  return t;
}

// About the nanoseconds of a pass over the columns: 10 per value hashed,
// and 30 per value of a tied column sorted.
double tieRunsWork(const TieRuns& t) { return 10.0 * t.objects * t.variables; }

// One pass over every column on the calling thread's team.
void tieRunsPass(const TieRuns& t, bool fill) {
  std::vector<TieScratch> scratch(teamSize());
  visitVariables(
      t.variables, [&](int thread, int v) { columnTieRuns(t, scratch[thread], v, fill); },
      tieRunsWork(t));
}

// The runs as zelvora_tie_runs returns them, once the first pass has counted
// them: the second pass writes those that it did not keep, on `threads`
// threads.
SEXP tieRunsList(const TieRuns& t, int threads) {
  SEXP runs = PROTECT(Rf_allocVector(VECSXP, t.variables));
  for (int v = 0; v < t.variables; ++v) {
    t.target[v] = nullptr;
    if (t.count[v] < 0) continue;
    SET_VECTOR_ELT(runs, v, Rf_allocVector(INTSXP, t.count[v]));
    int* to = INTEGER(VECTOR_ELT(runs, v));
    const int* from = t.kept + static_cast<std::size_t>(v) * kFewValues;
    if (t.count[v] > 0 && from[0] < 0) {
      std::copy(from, from + t.count[v], to);
      to[0] = -to[0];
    } else {
      t.target[v] = to;
    }
  }
  // The second pass only where some column's runs are left to write.
  if (std::any_of(t.target, t.target + t.variables, [](const int* at) { return at != nullptr; })) {
    callFromR(SearchRequest{}, [&] {
      ThreadCountScope scope(threads);
      tieRunsPass(t, true);
      return R_NilValue;
    });
  }
  UNPROTECT(1);
  return runs;
}

}  // namespace

}  // namespace zelvora

// For each column of a double matrix, NULL where no value occurs in it more
// than once (as R's anyDuplicated() finds it), else the lengths of the runs
// of equal values in sorted order, missing values left out (as
// rle(sort(column))$lengths), on `threads` threads (0: the default). One
// hashed pass over each column, where R's loop over columns would copy and
// hash every column again; the runs are found twice, once to size R's
// vectors and once into them, so that no R vector is made while C++ objects
// live.
extern "C" SEXP zelvora_tie_runs(SEXP data, SEXP threads) {
  if (TYPEOF(data) != REALSXP || !Rf_isMatrix(data)) {
    Rf_error("zelvora: 'data' must be a double matrix");
  }
  zelvora::Message message;
  int threadCount = 0;
  if (!zelvora::readInt(threads, "threads", &threadCount, message)) Rf_error("%s", message.text);
  if (threadCount < 0) Rf_error("zelvora: 'threads' must be 0 (the default) or more");
  const zelvora::TieRuns t = zelvora::tieRunsOf(data);
  zelvora::callFromR(zelvora::SearchRequest{}, [&] {
    zelvora::ThreadCountScope scope(threadCount);
    zelvora::tieRunsPass(t, false);
    return R_NilValue;
  });
  SEXP runs = zelvora::tieRunsList(t, threadCount);
  UNPROTECT(3);
  return runs;
}

// Runs one search, as zelvora_search with outputType 0 on the bit-sliced
// engine (`implementation`), against each column of `shuffled` (an integer
// matrix with one row per object, each column a reordering of `decision`)
// instead of the decision: the values are cut and their masks built once.
// Returns the gains as a matrix, one row per variable and one column per
// shuffled decision; variables outside the focus have 0 one at a time. With
// `tieRuns` TRUE (a double matrix only), list(gains, runs), the runs as
// zelvora_tie_runs gives them, found as the values are cut.
extern "C" SEXP zelvora_shuffled_gains(SEXP data, SEXP decision, SEXP focus,
                                       SEXP implementation, SEXP tupleSize, SEXP thresholdCount,
                                       SEXP discretizationCount, SEXP seed, SEXP spread,
                                       SEXP pseudoCount, SEXP gainReduction, SEXP threads,
                                       SEXP shuffled, SEXP tieRuns) {
  zelvora::Message message;
  zelvora::SearchArgs a;
  SEXP zero = PROTECT(Rf_ScalarInteger(0));
  SEXP noThreshold = PROTECT(Rf_ScalarReal(0));
  if (!zelvora::readSearchArgs(data, decision, focus, zero, implementation, tupleSize,
                               thresholdCount, discretizationCount, seed, spread, pseudoCount,
                               gainReduction, noThreshold, threads, a, message)) {
    Rf_error("%s", message.text);
  }
  if (TYPEOF(shuffled) != INTSXP || !Rf_isMatrix(shuffled) ||
      Rf_nrows(shuffled) != a.request.objects) {
    Rf_error("zelvora: 'shuffled' must be an integer matrix with one row per row of 'data' (%d)",
             a.request.objects);
  }
  if (TYPEOF(tieRuns) != LGLSXP || XLENGTH(tieRuns) != 1 || LOGICAL(tieRuns)[0] == NA_LOGICAL) {
    Rf_error("zelvora: 'tieRuns' must be TRUE or FALSE");
  }
  const bool withRuns = LOGICAL(tieRuns)[0] != 0;
  if (withRuns && (TYPEOF(data) != REALSXP || !Rf_isMatrix(data))) {
    Rf_error("zelvora: the runs of ties are found only in a double matrix");
  }
  const int count = Rf_ncols(shuffled);
  SEXP gains = PROTECT(Rf_allocMatrix(REALSXP, a.request.variables, count));
  const zelvora::TieRuns ties = withRuns ? zelvora::tieRunsOf(data) : zelvora::TieRuns();
  SEXP value = zelvora::callFromR(a.request, [&] {
    std::vector<int> focusVars(a.focus, a.focus + a.focusCount);
    for (int& v : focusVars) v -= 1;
    zelvora::validateRequest(a.request, focusVars.data(), a.focusCount, a.decision);
    zelvora::ThreadCountScope threadCount(a.threads);
    std::vector<zelvora::TieScratch> scratch(withRuns ? zelvora::teamSize() : 0);
    zelvora::VariableVisit visit;
    if (withRuns) {
      visit = [&](int thread, int v) { zelvora::columnTieRuns(ties, scratch[thread], v, false); };
    }
    zelvora::runShuffledSearches(a.request, a.data.dense, a.decision, std::move(focusVars),
                                 INTEGER(shuffled), count, REAL(gains), visit);
    return gains;
  });
  if (withRuns) {
    SEXP both = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(both, 0, value);
    SET_VECTOR_ELT(both, 1, zelvora::tieRunsList(ties, a.threads));
    UNPROTECT(7);
    return both;
  }
  UNPROTECT(3);
  return value;
}
