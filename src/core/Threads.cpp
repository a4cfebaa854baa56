#include "core/Threads.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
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

}  // namespace

void prepareThreads() {
#ifndef _WIN32  // no fork() there
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, afterForkInChild); });
#endif
}

bool inForkedChild() { return forked.load(); }

int threadLimit() {
  if (inForkedChild()) return 1;
  const long processors = std::max(omp_get_num_procs(), 1);
  const long limit = std::min<long>(omp_get_thread_limit(), kThreadsPerProcessor * processors);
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

ThreadCountScope::ThreadCountScope(int threads) : previous(scopedThreads) {
  prepareThreads();
  scopedThreads = threads > 0 ? std::min(threads, threadLimit()) : defaultThreads();
}

ThreadCountScope::~ThreadCountScope() { scopedThreads = previous; }

}  // namespace zelvora
