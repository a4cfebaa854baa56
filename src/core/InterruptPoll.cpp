#include "core/InterruptPoll.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/Error.h"
#include "core/Host.h"

void runInterruptible(double workPerThread, std::atomic<bool>& stop,
                      const std::function<void()>& work) {
  if (hostInterruptPending()) throw Interrupted();
  if (workPerThread < kInterruptibleWork) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  std::exception_ptr failure;
  auto run = [&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    finishedSignal.notify_one();
  };
  std::thread runner;
  try {
    runner = std::thread(run);
  } catch (const std::system_error&) {
    work();  // no thread to spare: no polls either
    return;
  }
  bool interrupted = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (
        !finishedSignal.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) {
      lock.unlock();
      if (!interrupted && hostInterruptPending()) {
        interrupted = true;
        stop.store(true);
      }
      lock.lock();
    }
  }
  runner.join();
  if (failure) std::rethrow_exception(failure);
  if (interrupted) throw Interrupted();
}
