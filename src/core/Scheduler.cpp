/*
 * Shares the units of each phase among one OpenMP team through an atomic counter per phase, with a
 * barrier between phases. The whole region is handed to runPolled as its work. A failure therefore
 * passes from worker to region to calling thread.
 */
#include "core/Scheduler.h"

#include <algorithm>
#include <exception>

#include "core/InterruptPoll.h"
#include "core/OpenMP.h"

namespace zelvora {

void (*unitProbe)(int thread, int phase, std::int64_t unit) = nullptr;

namespace {

// The first exception that any thread of a region met.
struct FirstFailure {
  std::atomic<bool> taken{false};
  std::exception_ptr failure;
};

// Keeps the exception being handled when it is the first; sets `stop`.
void noteFailure(FirstFailure& first, std::atomic<bool>& stop) noexcept {
  // Only the thread whose exchange returns false writes the pointer, so two failing threads never
  // race on it.
  if (!first.taken.exchange(true)) first.failure = std::current_exception();
  stop.store(true);
}

}  // namespace

void runUnitCalls(const UnitJob& job, std::atomic<bool>& stop, PrepareCall prepare,
                  UnitCall run) {
  FirstFailure first;
  const int phases = static_cast<int>(job.phases.size());
  std::vector<std::atomic<std::int64_t>> next(job.phases.size());
  for (std::atomic<std::int64_t>& n : next) n.store(0, std::memory_order_relaxed);
  auto region = [&] {
#pragma omp parallel num_threads(std::max(job.threads, 1))
    {
      const int thread = omp_get_thread_num();
      bool ready = false;
      try {
        prepare.call(prepare.context, thread);
        ready = true;
      } catch (...) {
        noteFailure(first, stop);
      }
      for (int phase = 0; phase < phases; ++phase) {
        // Every thread reaches every barrier, failed or not.
        if (phase > 0) {
#pragma omp barrier
        }
        while (ready && !stop.load(std::memory_order_relaxed)) {
          const std::int64_t unit = next[phase].fetch_add(1, std::memory_order_relaxed);
          // Each thread may overshoot once: with 10 units and 4 threads the counter can end at 14,
          // and 10 to 13 are discarded.
          if (unit >= job.phases[phase]) break;
          try {
            if (unitProbe) unitProbe(thread, phase, unit);
            run.call(run.context, thread, phase, unit);
          } catch (...) {
            noteFailure(first, stop);
          }
        }
      }
    }
    // An exception may not leave an OpenMP region, so it is kept inside and rethrown here, after
    // the team has joined.
    if (first.failure) std::rethrow_exception(first.failure);
  };
  runPolled(job.workPerThread, stop, region, job.progress);
}

}  // namespace zelvora
