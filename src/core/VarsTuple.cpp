#include "core/VarsTuple.h"

#include <stdexcept>

// A size outside 0 to `variables` has no valid walk: refuse it here rather
// than hand out indices of variables that do not exist.
static int checkedSize(int tupleSize, int variables) {
  if (tupleSize < 0 || tupleSize > variables) {
    throw std::invalid_argument("tuple size outside 0 to the number of variables");
  }
  return tupleSize;
}

VarsTuple::VarsTuple(int tupleSize, int variables)
    : tupleSize(tupleSize), variables(variables), vars(checkedSize(tupleSize, variables) + 1) {
  for (int j = 1; j <= tupleSize; ++j) vars[j] = j - 1;
}

void VarsTuple::next() {
  int j = tupleSize;
  ++vars[j];
  while (j >= 1 && vars[j] > variables - tupleSize + j - 1) ++vars[--j];
  for (int k = j + 1; k <= tupleSize; ++k) vars[k] = vars[k - 1] + 1;
}
