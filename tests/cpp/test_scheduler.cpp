#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bits/BitsSearch.h"
#include "core/Error.h"
#include "core/OpenMP.h"
#include "core/Scheduler.h"
#include "core/Threads.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/Analysis.h"
#include "output/VORNOutput.h"
#include "search_fixtures.h"
#include "vector/VectorVorn.h"

using namespace zelvora;

namespace {

// A failure that no part of the library throws or knows.
struct ProbeFailure {
  int phase;
  std::int64_t unit;
};

// Makes unit `unit` of phase `phase` fail with a message, on whichever thread
// takes it, for the lifetime of the object.
struct FailingUnit {
  static int phase;
  static std::int64_t unit;
  FailingUnit(int p, std::int64_t u) {
    phase = p;
    unit = u;
    unitProbe = [](int, int ph, std::int64_t un) {
      if (ph == phase && un == unit) {
        throw std::logic_error("unit " + std::to_string(un) + " of phase " + std::to_string(ph));
      }
    };
  }
  ~FailingUnit() { unitProbe = nullptr; }
};
int FailingUnit::phase = 0;
std::int64_t FailingUnit::unit = 0;

// Runs `call` and returns the message of the std::logic_error it threw; ""
// when it threw nothing, "other" when it threw anything else.
std::string logicErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::logic_error& e) {
    return e.what();
  } catch (...) {
    return "other";
  }
  return "";
}

TEST(Scheduler, TheFirstFailureOfAnyThreadEndsTheJobAsItWasThrown) {
  struct Case {
    int threads;
    double work;  // below or above the polled threshold
    bool inPrepare;
    const char* what;
  };
  const Case cases[] = {
      {1, 0, false, "one thread, on the calling thread"},
      {3, 0, false, "three threads"},
      {3, 1e12, false, "three threads, polled"},
      {3, 1e12, true, "a thread that cannot prepare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last thread of the team that runs: one without OpenMP.
    const int lastThread = std::min(c.threads, omp_get_thread_limit()) - 1;
    UnitJob job;
    job.threads = c.threads;
    job.phases = {20, 40};
    job.workPerThread = c.work;
    std::atomic<bool> stop{false};
    std::atomic<int> secondPhaseUnits{0};
    try {
      runUnits(
          job, stop,
          [&](int thread) {
            if (c.inPrepare && thread == lastThread) throw ProbeFailure{-1, thread};
          },
          [&](int, int phase, std::int64_t unit) {
            if (phase == 1) ++secondPhaseUnits;
            if (!c.inPrepare && phase == 1 && unit == 7) throw ProbeFailure{phase, unit};
          });
      ADD_FAILURE() << "no failure";
    } catch (const ProbeFailure& f) {
      EXPECT_EQ(f.phase, c.inPrepare ? -1 : 1);
      EXPECT_EQ(f.unit, c.inPrepare ? lastThread : 7);
    }
    EXPECT_TRUE(stop.load());
    // A thread takes no unit once it has seen the failure.
    if (c.threads == 1) {
      EXPECT_EQ(secondPhaseUnits.load(), 8);
    }
  }
}

// Every region runs the team it names, and the runtime's own count, which
// other OpenMP code in the process reads, stays as its owner set it.
TEST(Scheduler, RegionsRunTheirOwnTeamAndLeaveOpenMPsCountAlone) {
#ifndef _OPENMP
  GTEST_SKIP() << "a build without OpenMP has one thread";
#endif
  const int before = omp_get_max_threads();
  omp_set_num_threads(5);
  for (int threads : {1, 2, 3}) {
    const ThreadCountScope scope(threads);
    EXPECT_EQ(omp_get_max_threads(), 5) << threads;
    EXPECT_EQ(teamSize(), std::min(threads, threadLimit()));
    UnitJob job;
    job.threads = teamSize();
    job.phases = {64};
    std::vector<int> teams(64, 0);
    std::atomic<bool> stop{false};
    runUnits(job, stop, [](int) {},
             [&](int, int, std::int64_t unit) { teams[unit] = omp_get_num_threads(); });
    for (int team : teams) EXPECT_EQ(team, job.threads) << threads;
  }
  const int previous = setDefaultThreads(2);
  EXPECT_EQ(previous, std::min(5, threadLimit()));
  EXPECT_EQ(omp_get_max_threads(), 5);
  EXPECT_EQ(teamSize(), std::min(2, threadLimit()));
  setDefaultThreads(0);
  EXPECT_EQ(teamSize(), std::min(5, threadLimit()));
  omp_set_num_threads(before);
}

// Each parallel job of the library, cutting and every engine's search, ends
// with the failure of one unit of one thread, as it was thrown, message and
// all (not as a memory failure).
TEST(Scheduler, AFailureInOneThreadOfEachJobSurfacesAsItself) {
  const ThreadCountScope threads(3);
  const int objects = 120, variables = 9, D = 16, thresholds = 2;
  std::vector<double> values(static_cast<std::size_t>(objects) * variables);
  std::vector<int> decisions(objects);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i * 7919) % 1013;
  for (int o = 0; o < objects; ++o) decisions[o] = o % 3 == 0;
  DataFile data(DataFileInfo(objects, variables), values.data(), decisions.data());
  const DiscretizationInfo cuts(7, D, thresholds, 0.5f);
  const std::unique_ptr<DiscretizedFile> file = randomFile(objects, variables, D, thresholds, 3);
  BitMasks masks;
  masksOfFile(*file, thresholds, masks);

  struct Case {
    const char* what;
    int phase;
    bool supported;
    std::function<void(int tupleSize)> run;
  };
  const std::vector<Case> cases = {
      {"cutting into classes", 0, true,
       [&](int) {
         DiscretizedFile out(DiscretizedFileInfo(D, objects, variables));
         out.allocate();
         discretizeFile(&data, &out, cuts);
       }},
      {"cutting into masks", 0, true,
       [&](int) {
         BitMasks out;
         buildBitMasks(data, cuts, out);
       }},
      {"scalar", 0, true,
       [&](int k) {
         VORNOutput out(MaxIGs, variables);
         implementations[0](algInfo(k, thresholds, D), file.get(), out);
       }},
      {"4 lanes", 0, processorSupports(1),
       [&](int k) {
         VORNOutput out(GainTuples, variables);
         implementations[1](algInfo(k, thresholds, D), file.get(), out);
       }},
      {"8 lanes", 0, processorSupports(2),
       [&](int k) {
         VORNOutput out(MaxIGs, variables);
         implementations[2](algInfo(k, thresholds, D), file.get(), out);
       }},
      {"bits", 1, true,
       [&](int k) {
         VORNOutput out(GainTuples, variables);
         bitsSearch(algInfo(k, thresholds, D), masks, fastestPopcountPath(), out);
       }},
  };
  for (const Case& c : cases) {
    if (!c.supported) continue;
    for (int k : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", tuple size " + std::to_string(k));
      const FailingUnit failing(c.phase, 0);
      EXPECT_EQ(logicErrorOf([&] { c.run(k); }), "unit 0 of phase " + std::to_string(c.phase));
    }
  }
}

// A thread's memory that cannot be had is named, with its size.
TEST(Scheduler, MemoryFailuresSayWhatWasBeingAllocated) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer aborts on an allocation too large instead of failing it";
#endif
  if (!processorSupports(2)) GTEST_SKIP() << "needs AVX2 and FMA";
  // 513^3 cells per counter: more lane positions than an int numbers.
  const std::unique_ptr<DiscretizedFile> file = randomFile(40, 3, 8, 512, 5);
  VORNOutput out(MaxIGs, 3);
  SearchRequest request{};
  try {
    implementations[2](algInfo(3, 512, 8), file.get(), out);
    ADD_FAILURE() << "no failure";
  } catch (...) {
    EXPECT_EQ(describeFailure(request),
              "zelvora: not enough memory for the counters of one thread (more than any "
              "allocation can hold)");
  }
}

}  // namespace
