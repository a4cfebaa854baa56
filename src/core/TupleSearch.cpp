#include "core/TupleSearch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/AlignedMemory.h"
#include "core/Host.h"

PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells) {
  const double n = static_cast<double>(c0) + c1;
  const double p = pseudoCount;
  return {static_cast<float>(((c0 / n) * p) / cells), static_cast<float>((p * (c1 / n)) / cells)};
}

ExactPseudoCounts exactPseudoCounts(double pseudoCount, int c0, int c1, int cells) {
  const double n = static_cast<double>(c0) + c1;
  return {c0 / n * pseudoCount / cells, c1 / n * pseudoCount / cells};
}

void focusMembersOf(const VarsTuple& tuple, const std::vector<int>& focusVars,
                    std::vector<int>& focusMembers) {
  focusMembers.clear();
  std::set_intersection(tuple.begin(), tuple.end(), focusVars.begin(), focusVars.end(),
                        std::back_inserter(focusMembers));
}

void handOver(const AlgInfo& info, const VarsTuple& tuple, const double* memberGains,
              const std::vector<int>& focusMembers, VORNOutput& output) {
  for (int m = 0; m < info.tupleSize; ++m) {
    const int v = tuple.get(m);
    if (output.type == MaxIGs) {
      output.UpdateMaxIG(v, memberGains[m]);
    } else if (output.type == GainTuples && memberGains[m] > reportThreshold(info) &&
               (focusMembers.empty() ||
                std::binary_search(focusMembers.begin(), focusMembers.end(), v))) {
      output.AddTuple(v, memberGains[m], tuple);
    }
  }
}

TupleRange tupleRangeOf(const AlgInfo& info, int variables) {
  if (info.firstTuple < 0 || info.tupleCount < -1) {
    throw std::invalid_argument(
        "a tuple range needs a start of 0 or more and a count of -1 or more");
  }
  const TupleNumber total = tupleCountOf(variables, info.tupleSize);
  if (total == kTupleCountLimit && (info.firstTuple > 0 || info.tupleCount >= 0)) {
    throw std::overflow_error("a walk of 2^63 - 1 or more tuples cannot be split into ranges");
  }
  const TupleNumber first = std::min(info.firstTuple, total);
  const TupleNumber rest = total - first;
  return {first, first + (info.tupleCount < 0 ? rest : std::min(info.tupleCount, rest))};
}

SearchPlan planSearch(const AlgInfo& info, int variables, const TupleWork& work) {
  SearchPlan plan;
  plan.range = tupleRangeOf(info, variables);
  plan.variables = variables;
  plan.threads = std::max(1, omp_get_max_threads());
  const TupleNumber tuples = plan.range.end - plan.range.first;
  const double cost = std::max(work.costPerTuple, 1.0);
  plan.work = static_cast<double>(tuples) * cost;
  // With fewer tuples than a few per thread, the items of each tuple are
  // shared out as well, so that every thread has work.
  plan.shareItems = work.items > 1 && tuples < 4LL * plan.threads;
  // Blocks of about 0.1 ms of counting make the shared counter cheap; 16 or
  // more blocks per thread even out threads that the machine slows down.
  const double block = std::min(2e5 / cost, static_cast<double>(tuples) / (16.0 * plan.threads));
  plan.blockTuples = std::max<TupleNumber>(1, static_cast<TupleNumber>(block));
  plan.slots = plan.shareItems ? static_cast<int>(std::max<TupleNumber>(tuples, 1)) : plan.threads;
  return plan;
}

// Joins the region's thread when the poll loop is left by an exception.
struct JoinOnExit {
  std::thread& runner;
  std::atomic<bool>& stop;
  ~JoinOnExit() {
    if (!runner.joinable()) return;
    stop.store(true);
    runner.join();
  }
};

void runPolled(const AlgInfo& info, const TupleRange& range, double workPerThread,
               const std::atomic<TupleNumber>& done, std::atomic<bool>& stop,
               const std::function<void()>& region) {
  auto report = [&](TupleNumber count) { return reportProgress(info, range, range.first + count); };
  if (!report(0) || hostInterruptPending()) throw Interrupted();
  // A few tens of milliseconds: less than anyone waits for a poll.
  if (workPerThread < kPolledWork) {
    region();
    report(done.load());
    return;
  }

  // The calling thread takes no part in the parallel region: it waits, and
  // polls the host, outside of it.
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  std::thread runner;
  try {
    runner = std::thread([&] {
      region();
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      finishedSignal.notify_one();
    });
  } catch (const std::system_error&) {
    region();  // no thread to spare: no polls either
    report(done.load());
    return;
  }
  JoinOnExit joinOnExit{runner, stop};
  bool interrupted = false;
  std::unique_lock<std::mutex> lock(mutex);
  // Interrupts are polled every 50 ms; progress, which a host may draw at
  // some cost, is reported every 250 ms.
  auto reported = std::chrono::steady_clock::now();
  while (!finishedSignal.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) {
    lock.unlock();
    const auto now = std::chrono::steady_clock::now();
    const bool reportNow = now - reported >= std::chrono::milliseconds(250);
    if (reportNow) reported = now;
    if (hostInterruptPending() || (reportNow && !report(done.load()))) {
      interrupted = true;
      stop.store(true);
    }
    lock.lock();
  }
  lock.unlock();
  runner.join();
  if (interrupted) throw Interrupted();
  report(done.load());
}

void* allocateScratch(std::size_t bytes, std::size_t alignment) {
  return alignedAllocate(bytes, std::max(alignment, sizeof(void*)));
}

void releaseScratch(void* p) { alignedRelease(p); }
