#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <cstdarg>

#include "core/Host.h"
#include "driver/RBoundary.h"

namespace zelvora {

void hostPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Rvprintf(format, args);
  va_end(args);
}

static void checkInterrupt(void*) { R_CheckUserInterrupt(); }

// R_CheckUserInterrupt signals R's interrupt condition, or raises R's own
// error when a time limit set by setTimeLimit has passed, by a long jump.
// Inside an entry point the jump is stopped and reported here as a pending
// interrupt; the entry point resumes it once the C++ frames are gone, so R's
// handlers see the condition as it was raised.
bool hostInterruptPending() {
  if (insideRBoundary()) return !pollUnwindProtect(checkInterrupt, nullptr);
  return R_ToplevelExec(checkInterrupt, nullptr) == FALSE;
}

}  // namespace zelvora
