#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/Error.h"
#include "core/OpenMP.h"
#include "core/TupleSearch.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "standalone/HostStandIn.h"

namespace {

// Sets the thread count for one test and restores it.
struct Threads {
  int previous = omp_get_max_threads();
  explicit Threads(int n) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(previous); }
};

// A pending interrupt ends a search after the first unit whose cost reaches a
// poll, not after the whole batch of tuples.
TEST(Interrupts, SearchStopsAfterTheUnitThatReachesAPoll) {
  const Threads one(1);
  AlgInfo info{2, 1, 8, 0.0f, 0, 0.0f, {}};
  TupleWork work;
  work.items = 8;
  work.scratchBytes = 64;
  work.alignment = 16;
  work.costPerTuple = work.items * 2 * InterruptPoll::kPollWork;  // each unit reaches a poll
  VORNOutput output(MaxIGs, 10);
  int evaluated = 0;
  auto evaluate = [&](void*, const VarsTuple&, int, int) { ++evaluated; };
  auto reduce = [&](int, double* gains) { gains[0] = gains[1] = 0.0; };
  requestInterrupt();
  EXPECT_THROW(searchTuples(info, 10, work, output, evaluate, reduce), Interrupted);
  EXPECT_EQ(evaluated, 1);
}

// A walk through many tuples that all miss the focus polls too.
TEST(Interrupts, WalkPastTheFocusPolls) {
  AlgInfo info{3, 1, 1, 0.0f, 0, 0.0f, {}};
  info.focusVars = {};
  TupleWork work{1, 64, 16, 1.0};
  VORNOutput output(MaxIGs, 400);
  // 400 variables with focus on the last: about 10.6 million tuples, of which
  // the first ten million miss it.
  info.focusVars = {399};
  int evaluated = 0;
  auto evaluate = [&](void*, const VarsTuple&, int, int) { ++evaluated; };
  auto reduce = [&](int, double* gains) { gains[0] = gains[1] = gains[2] = 0.0; };
  requestInterrupt();
  EXPECT_THROW(searchTuples(info, 400, work, output, evaluate, reduce), Interrupted);
  EXPECT_EQ(evaluated, 0);
}

// The discretization polls between discretizations, also when the calling
// thread has no variable of its own to cut.
TEST(Interrupts, DiscretizationPollsOnTheCallingThread) {
  const int objects = 2000, thresholds = 600, discretizations = 400;
  std::vector<double> values(objects);
  for (int o = 0; o < objects; ++o) values[o] = (o * 7919) % 1009;
  std::vector<int> decision(objects, 0);
  for (int threads : {1, 2}) {
    const Threads count(threads);
    DataFile raw(DataFileInfo(objects, 1), values.data(), decision.data());
    DiscretizedFile file(DiscretizedFileInfo(discretizations, objects, 1));
    file.allocate();
    requestInterrupt();
    EXPECT_THROW(discretizeFile(&raw, &file,
                                DiscretizationInfo(1, discretizations, thresholds, 0.5f)),
                 Interrupted)
        << threads << " threads";
  }
  // Without an interrupt it runs through.
  DataFile raw(DataFileInfo(objects, 1), values.data(), decision.data());
  DiscretizedFile file(DiscretizedFileInfo(4, objects, 1));
  file.allocate();
  EXPECT_NO_THROW(discretizeFile(&raw, &file, DiscretizationInfo(1, 4, thresholds, 0.5f)));
}

}  // namespace
