#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "core/InterruptPoll.h"
#include "core/OpenMP.h"

namespace zelvora {

// The one way the core shares work among threads. A job is a list of phases,
// each a number of independent units (variables to cut, pair rows, blocks of
// tuples, runs of triples); `threads` threads of a single parallel region
// take units from a shared counter as they become free, and a phase starts
// once every unit of the one before it is done. No unit may depend on which
// thread runs it, so results never depend on the thread count.
//
// Failures: the first exception of any thread, exactly as it was thrown,
// ends the job: the other threads finish the unit they hold and take no
// more, and it is rethrown on the calling thread once the region is over.
// An interrupt, or a progress hook that asks to stop, ends the job the same
// way (as Interrupted). While the job runs the calling thread polls the host
// and reports progress (runPolled).
struct UnitJob {
  int threads = 1;                   // the team: read on the calling thread (teamSize())
  std::vector<std::int64_t> phases;  // units per phase
  double workPerThread = 0;          // in runPolled's units, to decide whether to poll
  std::function<bool()> progress;    // runPolled's progress hook, or empty
};

// The first exception that any thread of a region met.
struct FirstFailure {
  std::atomic<bool> taken{false};
  std::exception_ptr failure;
};

// Keeps the exception being handled when it is the first; sets `stop`.
void noteFailure(FirstFailure& first, std::atomic<bool>& stop) noexcept;

// For tests: when set, called on the worker before each unit, so that a
// test can make one unit of one thread fail.
extern void (*unitProbe)(int thread, int phase, std::int64_t unit);

// Runs the job: `prepare(thread)` once on every thread before its first unit
// (sizing its memory; it may throw), then `run(thread, phase, unit)` for every
// unit. `stop` is shared with the caller's own checks inside units.
template <class Prepare, class Run>
void runUnits(const UnitJob& job, std::atomic<bool>& stop, Prepare&& prepare, Run&& run) {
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
        prepare(thread);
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
          if (unit >= job.phases[phase]) break;
          try {
            if (unitProbe) unitProbe(thread, phase, unit);
            run(thread, phase, unit);
          } catch (...) {
            noteFailure(first, stop);
          }
        }
      }
    }
    if (first.failure) std::rethrow_exception(first.failure);
  };
  runPolled(job.workPerThread, stop, region, job.progress);
}

}  // namespace zelvora
