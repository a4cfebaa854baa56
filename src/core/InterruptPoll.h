#pragma once

#include <atomic>

// Interrupt polls for work shared out over OpenMP threads. Only the host's
// calling thread, thread 0 of a region it opens, asks the host, after about
// every kPollWork units of its own work (a unit is about a nanosecond: one
// counted object, one compared threshold, one counter cell); the other
// threads only read the flag it sets and take no more work. A poll every
// millisecond or so costs nothing measurable and answers within ~0.1 s as
// long as no single unit of work takes longer.
struct InterruptPoll {
  static constexpr double kPollWork = 1e6;
  std::atomic<bool> stop{false};
  double workSinceCheck = 0;  // the calling thread's alone

  // Called by thread `thread` of a region (0 = the calling thread) after
  // `work` units; true when every thread should stop taking work.
  bool afterWork(double work, int thread);
  // On the calling thread, once it has no work left in a region: polls
  // every few milliseconds until `done` reaches `total` or a poll sees an
  // interrupt.
  void waitPolling(const std::atomic<int>& done, int total);
  bool stopped() const { return stop.load(std::memory_order_relaxed); }
  // On the calling thread, outside any region: throws Interrupted when a
  // poll saw an interrupt.
  void throwIfStopped() const;
};
