#pragma once

#include <atomic>
#include <functional>

namespace zelvora {

// Runs `work` so that the host hears of it while it runs, without any host
// call inside a parallel region: `work` runs on a thread of its own while the
// calling thread waits and polls the host for an interrupt every 20 ms, which
// sets `stop` (the workers check it between their units), and, when a
// `progress` hook is given, calls it every 250 ms, and once before and once
// after the work (a hook that returns false stops the work as an interrupt
// does). `work` opens its own parallel region with a thread count read on the
// calling thread before (a new thread starts with the runtime's default).
// Work of less than kPolledWork units per thread (a unit is about a
// nanosecond: a counted object, a compared threshold) runs on the calling
// thread after a single poll. Rethrows on the calling thread whatever `work`
// threw, else throws Interrupted once `work` has returned when an interrupt
// was seen. The cutting and every search run through here.
constexpr double kPolledWork = 2e7;
void runPolled(double workPerThread, std::atomic<bool>& stop, const std::function<void()>& work,
               const std::function<bool()>& progress = nullptr);

}  // namespace zelvora
