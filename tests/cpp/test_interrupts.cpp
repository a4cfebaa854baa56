#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "HostStandIn.h"
#include "core/Error.h"
#include "core/InterruptPoll.h"
#include "core/Threads.h"
#include "data/DataFile.h"
#include "data/Discretization.h"

using namespace zelvora;

namespace {

// Requests an interrupt from another thread after `delay`, as a user would
// while the work runs.
struct LateInterrupt {
  std::thread user;
  explicit LateInterrupt(std::chrono::milliseconds delay)
      : user([delay] {
          std::this_thread::sleep_for(delay);
          requestInterrupt();
        }) {}
  ~LateInterrupt() { user.join(); }
};

// An interrupt during the discretization stops it, also when a single
// variable keeps one thread busy and the others idle; the work here would
// take seconds.
TEST(Interrupts, DiscretizationStopsOnAnInterruptWhileItRuns) {
  const int objects = 2000, thresholds = 100, discretizations = 50000;
  std::vector<double> values(objects);
  for (int o = 0; o < objects; ++o) values[o] = (o * 7919) % 1009;
  std::vector<int> decision(objects, 0);
  for (int threads : {1, 2}) {
    const ThreadCountScope count(threads);
    DataFile raw(DataFileInfo(objects, 1), values.data(), decision.data());
    DiscretizedFile file(DiscretizedFileInfo(discretizations, objects, 1));
    file.allocate();
    const LateInterrupt user(std::chrono::milliseconds(100));
    EXPECT_THROW(
        discretizeFile(&raw, &file, DiscretizationInfo(1, discretizations, thresholds, 0.5f)),
        Interrupted)
        << threads << " threads";
  }
  std::atomic<bool> unused{false};
  runPolled(0, unused, [] {});  // a poll forgets an interrupt that came too late
}

TEST(Interrupts, PendingInterruptStopsWorkBeforeItStarts) {
  std::atomic<bool> stop{false};
  bool ran = false;
  requestInterrupt();
  EXPECT_THROW(runPolled(1e9, stop, [&] { ran = true; }), Interrupted);
  EXPECT_FALSE(ran);
}

TEST(Interrupts, FailuresOfTheWorkReachTheCallingThread) {
  std::atomic<bool> stop{false};
  for (double work : {1.0, 1e9}) {
    EXPECT_THROW(runPolled(work, stop, [] { throw std::bad_alloc(); }), std::bad_alloc)
        << work;
  }
}

}  // namespace
