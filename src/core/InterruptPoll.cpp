#include "core/InterruptPoll.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/Error.h"
#include "core/Host.h"

namespace zelvora {

namespace {

// Joins the work's thread when the poll loop is left by an exception (a
// progress hook that threw).
struct JoinOnExit {
  std::thread& runner;
  std::atomic<bool>& stop;
  ~JoinOnExit() {
    if (!runner.joinable()) return;
    stop.store(true);
    runner.join();
  }
};

}  // namespace

void runPolled(double workPerThread, std::atomic<bool>& stop, const std::function<void()>& work,
               const std::function<bool()>& progress) {
  auto report = [&] { return !progress || progress(); };
  if (!report() || hostInterruptPending()) throw Interrupted();
  // A few tens of milliseconds: less than anyone waits for a poll.
  if (workPerThread < kPolledWork) {
    work();
    report();
    return;
  }

  // The calling thread takes no part in the work: it waits, and polls the
  // host, outside of it.
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  std::exception_ptr failure;
  std::thread runner;
  try {
    runner = std::thread([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      finishedSignal.notify_one();
    });
  } catch (const std::system_error&) {
    work();  // no thread to spare: no polls either
    report();
    return;
  }
  JoinOnExit joinOnExit{runner, stop};
  bool interrupted = false;
  std::unique_lock<std::mutex> lock(mutex);
  // Progress, which a host may draw at some cost, is reported less often
  // than interrupts are polled.
  auto reported = std::chrono::steady_clock::now();
  while (!finishedSignal.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) {
    lock.unlock();
    const auto now = std::chrono::steady_clock::now();
    const bool reportNow = now - reported >= std::chrono::milliseconds(250);
    if (reportNow) reported = now;
    if (!interrupted && (hostInterruptPending() || (reportNow && !report()))) {
      interrupted = true;
      stop.store(true);
    }
    lock.lock();
  }
  lock.unlock();
  runner.join();
  if (failure) std::rethrow_exception(failure);
  if (interrupted) throw Interrupted();
  report();
}

}  // namespace zelvora
