#pragma once

#include <atomic>
#include <functional>

// Runs `work` so that the host hears of an interrupt while it runs, without
// any host call inside a parallel region: `work` runs on a thread of its own
// while the calling thread waits and polls the host every 20 ms; an
// interrupt sets `stop`, which `work` checks between its units. `work` opens
// its own parallel region with a thread count read on the calling thread
// before (a new thread starts with the runtime's default). Work of less than
// kInterruptibleWork units per thread (a unit is about a nanosecond: a
// compared threshold, a counted object) runs on the calling thread after a
// single poll. Throws Interrupted once `work` has returned when an interrupt
// was seen, and rethrows on the calling thread whatever `work` threw.
constexpr double kInterruptibleWork = 2e7;
void runInterruptible(double workPerThread, std::atomic<bool>& stop,
                      const std::function<void()>& work);
