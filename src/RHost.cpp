#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <cstdarg>

#include "core/Host.h"
#include "driver/RBoundary.h"

void hostPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Rvprintf(format, args);
  va_end(args);
}

static void checkInterruptUnprotected(void*) { R_CheckUserInterrupt(); }

static SEXP checkInterrupt(void*) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

// R_CheckUserInterrupt signals R's interrupt condition, or R's own error
// when a time limit set by setTimeLimit has passed, by a long jump. Inside an
// entry point the jump is stopped, carried through the C++ frames as an
// exception, and resumed once they are gone, so R's handlers see the
// condition as it was raised.
bool hostInterruptPending() {
  if (insideRBoundary()) {
    unwindProtect(checkInterrupt, nullptr);
    return false;
  }
  return R_ToplevelExec(checkInterruptUnprotected, nullptr) == FALSE;
}
