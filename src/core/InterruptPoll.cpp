#include "core/InterruptPoll.h"

#include <chrono>
#include <thread>

#include "core/Error.h"
#include "core/Host.h"

bool InterruptPoll::afterWork(double work, int thread) {
  if (thread != 0) return stopped();
  workSinceCheck += work;
  if (workSinceCheck >= kPollWork) {
    workSinceCheck = 0;
    if (hostInterruptPending()) stop.store(true, std::memory_order_relaxed);
  }
  return stopped();
}

void InterruptPoll::throwIfStopped() const {
  if (stopped()) throw Interrupted();
}

void InterruptPoll::waitPolling(const std::atomic<int>& done, int total) {
  while (done.load() < total && !stopped()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (hostInterruptPending()) stop.store(true, std::memory_order_relaxed);
  }
}
