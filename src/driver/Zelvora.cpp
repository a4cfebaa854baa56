#include <R_ext/Error.h>

#include <cstring>

#include "driver/Analysis.h"

// The host's entry point, called through .C with 17 pointers. Every C++
// object is destroyed before R's error routine long-jumps out.
extern "C" void Zelvora(int* implementation, int* outputType, int* objects,
                        int* variables, int* tupleSize, int* thresholdCount,
                        int* discretizationCount, int* seed, double* spread,
                        double* pseudoCount, int* gainReduction, double* gainThreshold,
                        int* focusVars, int* focusVarsCount, double* data, int* decision,
                        double* result) {
  char message[1024] = "";
  {
    const SearchRequest shape{0, *objects, *variables, 0, 0, *discretizationCount,
                              0, 0, 0, 0, 0};
    const std::string failure = failureOf(
        [&] {
          runAnalysis(implementation, outputType, objects, variables, tupleSize,
                      thresholdCount, discretizationCount, seed, spread, pseudoCount,
                      gainReduction, gainThreshold, focusVars, focusVarsCount, data,
                      decision, result);
        },
        shape);
    std::strncpy(message, failure.c_str(), sizeof message - 1);
  }
  if (message[0] != '\0') Rf_error("%s", message);
}
