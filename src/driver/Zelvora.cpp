#include "driver/Analysis.h"
#include "driver/RBoundary.h"

// The host's entry point, called through .C with 17 pointers.
extern "C" void Zelvora(int* implementation, int* outputType, int* objects, int* variables,
                        int* tupleSize, int* thresholdCount, int* discretizationCount, int* seed,
                        double* spread, double* pseudoCount, int* gainReduction,
                        double* gainThreshold, int* focusVars, int* focusVarsCount, double* data,
                        int* decision, double* result) {
  // The sizes that an allocation failure's message names.
  zelvora::SearchRequest shape{};
  shape.objects = *objects;
  shape.variables = *variables;
  shape.discretizationCount = *discretizationCount;
  zelvora::callFromR(shape, [&] {
    zelvora::runAnalysis(implementation, outputType, objects, variables, tupleSize, thresholdCount,
                         discretizationCount, seed, spread, pseudoCount, gainReduction,
                         gainThreshold, focusVars, focusVarsCount, data, decision, result);
    return R_NilValue;
  });
}
