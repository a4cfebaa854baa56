#pragma once

// The only include of <omp.h>. Without OpenMP the pragmas are ignored and
// these stand-ins describe the one thread that runs everything, so the
// library builds and gives the same results with compilers that lack it.
#ifdef _OPENMP
#include <omp.h>
#else
inline int omp_get_max_threads() { return 1; }
inline int omp_get_thread_num() { return 0; }
inline int omp_get_num_threads() { return 1; }
inline int omp_in_parallel() { return 0; }
inline int omp_get_num_procs() { return 1; }
inline int omp_get_thread_limit() { return 1; }
inline void omp_set_num_threads(int) {}
#endif
