#include "core/Threads.h"

#ifndef _WIN32
#include <pthread.h>
#endif
#ifdef __linux__
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/OpenMP.h"

namespace zelvora {

namespace {

std::atomic<bool> forked{false};

// setDefaultThreads' count; 0 for the runtime's.
std::atomic<int> libraryDefault{0};

// The count of the calling thread's innermost ThreadCountScope; 0 for none.
thread_local int scopedThreads = 0;

// Runs in the child right after fork(), where only async-signal-safe work is
// allowed: it sets a flag, which prepareThreads() acts on.
void afterForkInChild() { forked.store(true); }

// Bytes of one thread's stack as the OpenMP runtime creates it: OMP_STACKSIZE
// (a number with an optional B, K, M or G; K when none) or GOMP_STACKSIZE (in
// K), else the process's default for new threads (8 MB where unknown).
double threadStackBytes() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* text = std::getenv(name);
    if (text == nullptr) continue;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!std::isfinite(value) || value <= 0 || end == text) continue;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
      case 'B': return value;
      case 'M': return value * 1024 * 1024;
      case 'G': return value * 1024 * 1024 * 1024;
      default: return value * 1024;
    }
  }
  std::size_t size = 0;
#ifdef __GLIBC__
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
#endif
  return size > 0 ? static_cast<double>(size) : 8.0 * 1024 * 1024;
}

#ifdef __linux__

// The process's address space in use and its thread count, from
// /proc/self/status; false when it cannot be read.
bool readProcessStatus(double* bytes, int* threads) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return false;
  char line[256];
  bool haveBytes = false, haveThreads = false;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    long value = 0;
    if (std::sscanf(line, "VmSize: %ld kB", &value) == 1) {
      *bytes = value * 1024.0;
      haveBytes = true;
    } else if (std::sscanf(line, "Threads: %ld", &value) == 1) {
      *threads = static_cast<int>(std::min<long>(value, INT_MAX));
      haveThreads = true;
    }
  }
  std::fclose(file);
  return haveBytes && haveThreads;
}

#endif

}  // namespace

int addressSpaceThreads() {
#ifdef __linux__
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
  double used = 0;
  int existing = 1;
  if (!readProcessStatus(&used, &existing)) return INT_MAX;
  // A quarter of what is left stays for the search's own data. Threads that
  // exist already (the runtime keeps its pool) cost nothing more.
  const double room = (static_cast<double>(limit.rlim_cur) - used) * 0.75;
  const double added = std::floor(std::max(room, 0.0) / (threadStackBytes() + kArenaBytes));
  return static_cast<int>(std::max(1.0, std::min<double>(INT_MAX, existing - 1 + added)));
#else
  return INT_MAX;
#endif
}

void prepareThreads() {
#ifndef _WIN32  // no fork() there
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, afterForkInChild); });
#endif
}

bool inForkedChild() { return forked.load(); }

int threadLimit() {
  if (inForkedChild() || threadStackBytes() < kMinThreadStackBytes) return 1;
  const long processors = std::max(omp_get_num_procs(), 1);
  const long limit = std::min<long>({omp_get_thread_limit(), kThreadsPerProcessor * processors,
                                     addressSpaceThreads()});
  return static_cast<int>(std::max(limit, 1L));
}

int defaultThreads() {
  const int own = libraryDefault.load();
  return std::min(own > 0 ? own : std::max(omp_get_max_threads(), 1), threadLimit());
}

int setDefaultThreads(int threads) {
  const int previous = defaultThreads();
  libraryDefault.store(std::max(threads, 0));
  return previous;
}

int teamSize() {
  return scopedThreads > 0 ? std::min(scopedThreads, threadLimit()) : defaultThreads();
}

int teamForWork(double nanoseconds) {
#ifdef _WIN32
  // MinGW's OpenMP runtime can hang when a team is started smaller than the
  // one before it and later grown again; Windows keeps one team size.
  (void)nanoseconds;
  return teamSize();
#else
  const double worth = std::floor(nanoseconds / kWorkPerThread);
  return worth >= teamSize() ? teamSize() : std::max(1, static_cast<int>(worth));
#endif
}

ThreadCountScope::ThreadCountScope(int threads) : previous(scopedThreads) {
  prepareThreads();
  scopedThreads = threads > 0 ? std::min(threads, threadLimit()) : defaultThreads();
}

ThreadCountScope::~ThreadCountScope() { scopedThreads = previous; }

}  // namespace zelvora
