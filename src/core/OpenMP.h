#pragma once

// The only header that includes <omp.h>. Without OpenMP (a compiler that
// lacks it, such as Apple's clang, or a build without its flags) the few
// omp_* functions the core calls become single-thread stand-ins, and the
// `#pragma omp` lines are ignored, so every search runs on the calling thread.
#ifdef _OPENMP
#include <omp.h>
#else
inline int omp_get_max_threads() { return 1; }
inline int omp_get_num_threads() { return 1; }
inline int omp_get_thread_num() { return 0; }
inline int omp_get_num_procs() { return 1; }
inline void omp_set_num_threads(int) {}
#endif
