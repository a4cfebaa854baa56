#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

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

// For tests: when set, called on the worker before each unit, so that a
// test can make one unit of one thread fail.
extern void (*unitProbe)(int thread, int phase, std::int64_t unit);

// A callable that a job calls without owning it: the address of the
// caller's lambda and a function that calls it.
struct PrepareCall {
  void* context;
  void (*call)(void* context, int thread);
};
struct UnitCall {
  void* context;
  void (*call)(void* context, int thread, int phase, std::int64_t unit);
};

void runUnitCalls(const UnitJob& job, std::atomic<bool>& stop, PrepareCall prepare, UnitCall run);

// Runs the job: `prepare(thread)` once on every thread before its first unit
// (sizing its memory; it may throw), then `run(thread, phase, unit)` for every
// unit. `stop` is shared with the caller's own checks inside units. Units
// are long (a tenth of a millisecond or more), so one indirect call each costs
// nothing measurable.
template <class Prepare, class Run>
void runUnits(const UnitJob& job, std::atomic<bool>& stop, Prepare&& prepare, Run&& run) {
  using P = std::remove_reference_t<Prepare>;
  using R = std::remove_reference_t<Run>;
  runUnitCalls(job, stop,
               {const_cast<void*>(static_cast<const void*>(&prepare)),
                [](void* f, int thread) { (*static_cast<P*>(f))(thread); }},
               {const_cast<void*>(static_cast<const void*>(&run)),
                [](void* f, int thread, int phase, std::int64_t unit) {
                  (*static_cast<R*>(f))(thread, phase, unit);
                }});
}

}  // namespace zelvora
