#pragma once

// The host's console and interrupt flag. In the R build these are R's own;
// the standalone build links a stand-in that records what is printed.
#ifdef ZELVORA_R_BUILD
#include <R_ext/Print.h>
#else
extern "C" void Rprintf(const char* format, ...);
#endif

// True when the user asked the host to interrupt; never long-jumps, and is
// only called on the host's calling thread.
bool hostInterruptPending();
