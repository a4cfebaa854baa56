#include <R_ext/Utils.h>
#include <Rinternals.h>

#include "core/Host.h"

static void checkInterruptUnprotected(void*) { R_CheckUserInterrupt(); }

// R_CheckUserInterrupt long-jumps on an interrupt; R_ToplevelExec catches that
// so no C++ frame is skipped.
bool hostInterruptPending() {
  return R_ToplevelExec(checkInterruptUnprotected, nullptr) == FALSE;
}
