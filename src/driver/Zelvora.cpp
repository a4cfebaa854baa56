/*
 * Forwards the pointers of a .C call unchanged to runAnalysis, inside a callFromR wrapper that is
 * also given the problem's dimensions.
 */
#include "driver/Analysis.h"
#include "driver/RBoundary.h"

// The host's entry point, called through .C with 17 pointers.
extern "C" void Zelvora(int* implementation, int* outputType, int* objects, int* variables,
                        int* tupleSize, int* thresholdCount, int* discretizationCount, int* seed,
                        double* spread, double* pseudoCount, int* gainReduction,
                        double* gainThreshold, int* focusVars, int* focusVarsCount, double* data,
                        int* decision, double* result) {
  // Only the object, variable and discretization counts are filled in; the other fields are zero.
  // The three pointers are read before callFromR is entered, so they must already be valid.
  const zelvora::SearchRequest shape{0, *objects, *variables, 0, 0, *discretizationCount,
                                     0, 0,        0,          0, 0};
  zelvora::callFromR(shape, [&] {
    zelvora::runAnalysis(implementation, outputType, objects, variables, tupleSize, thresholdCount,
                         discretizationCount, seed, spread, pseudoCount, gainReduction,
                         gainThreshold, focusVars, focusVarsCount, data, decision, result);
    // The enclosing function is void, so this value is dropped.
    return R_NilValue;
  });
}
