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

// Runs in the child right after fork(), where only async-signal-safe work is
// allowed: it sets a flag, which prepareThreads() acts on.
void afterForkInChild() { forked.store(true); }

}  // namespace

void prepareThreads() {
#ifndef _WIN32  // no fork() there
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, afterForkInChild); });
#endif
  if (inForkedChild()) omp_set_num_threads(1);
}

bool inForkedChild() { return forked.load(); }

int threadLimit() {
  if (inForkedChild()) return 1;
  const long processors = std::max(omp_get_num_procs(), 1);
  const long limit = std::min<long>(omp_get_thread_limit(), kThreadsPerProcessor * processors);
  return static_cast<int>(std::max(limit, 1L));
}

int defaultThreads() { return std::min(std::max(omp_get_max_threads(), 1), threadLimit()); }

ThreadCountScope::ThreadCountScope(int threads) {
  prepareThreads();
  previous = omp_get_max_threads();
  omp_set_num_threads(threads > 0 ? std::min(threads, threadLimit()) : defaultThreads());
}

ThreadCountScope::~ThreadCountScope() { omp_set_num_threads(previous); }

}  // namespace zelvora
