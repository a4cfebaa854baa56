#include <gtest/gtest.h>

#include "core/OpenMP.h"
#include "core/Threads.h"

using namespace zelvora;

namespace {

// A call never asks for more threads than the machine can run, whatever the
// caller or the environment (OMP_NUM_THREADS) asks for, and sets its count
// for itself alone: the runtime's count stays as it was, inside the call too.
TEST(Threads, CountsAreCappedAndRestored) {
#ifndef _OPENMP
  GTEST_SKIP() << "a build without OpenMP has one thread whatever is asked";
#endif
  const int before = omp_get_max_threads();
  EXPECT_GE(threadLimit(), 1);
  EXPECT_LE(threadLimit(), kThreadsPerProcessor * omp_get_num_procs());
  omp_set_num_threads(100000);
  for (int asked : {0, 100000, 1}) {
    {
      const ThreadCountScope scope(asked);
      EXPECT_LE(teamSize(), threadLimit()) << asked;
      if (asked == 1) {
        EXPECT_EQ(teamSize(), 1);
      }
      EXPECT_EQ(omp_get_max_threads(), 100000) << "inside the call for " << asked;
    }
    EXPECT_EQ(teamSize(), threadLimit()) << "restored after " << asked;
    EXPECT_EQ(omp_get_max_threads(), 100000) << "after " << asked;
  }
  omp_set_num_threads(before);
  EXPECT_FALSE(inForkedChild());
}

}  // namespace
