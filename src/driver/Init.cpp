// The routines that R may call, registered when the package is loaded.
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" {

// Declares the C-linkage entry points, lists their addresses and argument counts in two tables,
// and hands both tables to R from the hook that R runs on loading the library. The .C entry gets
// plain pointers and can give results back only through them, while the .Call entries take and
// return R objects. C linkage keeps parameter types out of the symbol names, so the linker does
// not notice a declaration that differs from its definition.
void Zelvora(int* implementation, int* outputType, int* objects, int* variables, int* tupleSize,
             int* thresholdCount, int* discretizationCount, int* seed, double* spread,
             double* pseudoCount, int* gainReduction, double* gainThreshold, int* focusVars,
             int* focusVarsCount, double* data, int* decision, double* result);

// The order is the contract, since .Call passes arguments by position. The last four but threads
// (range, progress, maxRows, refuseMissing) accept NULL, which keeps the request's defaults.
SEXP zelvora_search(SEXP data, SEXP decision, SEXP focus, SEXP outputType, SEXP implementation,
                    SEXP tupleSize, SEXP thresholdCount, SEXP discretizationCount, SEXP seed,
                    SEXP spread, SEXP pseudoCount, SEXP gainReduction, SEXP gainThreshold,
                    SEXP threads, SEXP range, SEXP progress, SEXP maxRows, SEXP refuseMissing);
SEXP zelvora_shuffled_gains(SEXP data, SEXP decision, SEXP focus, SEXP implementation,
                            SEXP tupleSize, SEXP thresholdCount, SEXP discretizationCount,
                            SEXP seed, SEXP spread, SEXP pseudoCount, SEXP gainReduction,
                            SEXP threads, SEXP shuffled, SEXP tieRuns);
SEXP zelvora_shuffle_masks(SEXP data, SEXP decision, SEXP implementation, SEXP tupleSize,
                           SEXP thresholdCount, SEXP discretizationCount, SEXP seed, SEXP spread,
                           SEXP pseudoCount, SEXP gainReduction, SEXP threads);
// Needs the pointer from zelvora_shuffle_masks; one whose address is null, as after saving and
// reloading a session, raises an R error. Here threads must be of integer type: 2L passes, 2 does
// not.
SEXP zelvora_masked_shuffled_gains(SEXP masks, SEXP focus, SEXP threads, SEXP shuffled);
SEXP zelvora_masks_constant(SEXP masks);
// The column 3, 1, 3, NA gives c(1, 2) and 1, 2, 3 gives NULL, but NA, NA gives integer(0),
// because the NA repeats and is then left out.
SEXP zelvora_tie_runs(SEXP data, SEXP threads);
SEXP zelvora_discretize(SEXP data, SEXP thresholdCount, SEXP discretizationCount, SEXP seed,
                        SEXP spread, SEXP threads);
SEXP zelvora_threads();
SEXP zelvora_engines();
// An unknown engine name is an R error; a known engine that cannot run the search comes back with
// the reason as text.
SEXP zelvora_choose_engine(SEXP engine, SEXP discretizationCount, SEXP thresholdCount,
                           SEXP tupleSize, SEXP decisionClasses);
// Takes the engine as a 0-based table index, not by name. reportRows and walkTuples must be
// doubles.
SEXP zelvora_memory_estimate(SEXP engine, SEXP objects, SEXP variables, SEXP discretizationCount,
                             SEXP thresholdCount, SEXP tupleSize, SEXP threads, SEXP reportRows,
                             SEXP unordered, SEXP decisionClasses, SEXP walkTuples,
                             SEXP classCounts, SEXP focusVariables, SEXP fewValues,
                             SEXP fewVariables);
// The reset comes before the reading, so read the old peak with FALSE first.
SEXP zelvora_memory_counter(SEXP reset);
// The setting outlasts the call; pass the returned count back to restore it. 0 is refused here.
SEXP zelvora_set_threads(SEXP threads);

}  // extern "C"

namespace {

// R's table holds every routine as one generic function pointer; going
// through void (*)() says that the cast is meant.
template <class Function>
DL_FUNC routine(Function* function) {
  // The cast drops the parameter list, so the compiler cannot check the counts in the tables
  // below.
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(function));
}

// The .C entry's argument types, so that R refuses a call with the wrong
// types before the library reads a pointer.
R_NativePrimitiveArgType zelvoraTypes[17] = {INTSXP, INTSXP, INTSXP,  INTSXP,  INTSXP, INTSXP,
                                             INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, REALSXP,
                                             INTSXP, INTSXP, REALSXP, INTSXP,  REALSXP};

// 17 must match both the parameter list and the length of zelvoraTypes. The null entry ends the
// table, as R is given no length.
const R_CMethodDef cMethods[] = {{"Zelvora", routine(&Zelvora), 17, zelvoraTypes},
                                 {nullptr, nullptr, 0, nullptr}};

// R refuses a call whose argument count differs from the one here, so a new parameter means
// changing the definition, the declaration and this number together.
const R_CallMethodDef callMethods[] = {{"zelvora_search", routine(&zelvora_search), 18},
                                       {"zelvora_shuffled_gains",
                                        routine(&zelvora_shuffled_gains), 14},
                                       {"zelvora_shuffle_masks",
                                        routine(&zelvora_shuffle_masks), 11},
                                       {"zelvora_masked_shuffled_gains",
                                        routine(&zelvora_masked_shuffled_gains), 4},
                                       {"zelvora_masks_constant",
                                        routine(&zelvora_masks_constant), 1},
                                       {"zelvora_tie_runs", routine(&zelvora_tie_runs), 2},
                                       {"zelvora_discretize", routine(&zelvora_discretize), 6},
                                       {"zelvora_threads", routine(&zelvora_threads), 0},
                                       {"zelvora_engines", routine(&zelvora_engines), 0},
                                       {"zelvora_choose_engine", routine(&zelvora_choose_engine), 5},
                                       {"zelvora_memory_estimate",
                                        routine(&zelvora_memory_estimate), 15},
                                       {"zelvora_memory_counter", routine(&zelvora_memory_counter),
                                        1},
                                       {"zelvora_set_threads", routine(&zelvora_set_threads), 1},
                                       {nullptr, nullptr, 0}};

}  // namespace

// Only registered routines can be called: a name lookup never reaches one of
// the library's internal symbols. Names still work (.C("Zelvora", ...,
// PACKAGE = "zelvora")), so symbols are not forced.
extern "C" void R_init_zelvora(DllInfo* dll) {
  // The two null tables stand for .Fortran and .External routines, of which there are none.
  R_registerRoutines(dll, cMethods, callMethods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
