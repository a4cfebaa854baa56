#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/OpenMP.h"
#include "core/Threads.h"

using namespace zelvora;

namespace {

// Sets (or, for null, removes) an environment variable of this process.
void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value == nullptr ? "" : value);
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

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

// Thread stacks (OMP_STACKSIZE, GOMP_STACKSIZE) too small for the core's
// deepest thread leave the work to the calling thread alone.
TEST(Threads, SmallThreadStacksLeaveOneThread) {
  const char* names[] = {"OMP_STACKSIZE", "GOMP_STACKSIZE"};
  std::string previous[2];
  bool wasSet[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(names[i]);
    wasSet[i] = value != nullptr;
    if (wasSet[i]) previous[i] = value;
    setEnvironment(names[i], nullptr);
  }
  const int normal = threadLimit();
  struct Row {
    const char* name;
    const char* value;
    bool small;
  };
  const Row rows[] = {
      {"OMP_STACKSIZE", "16K", true},     {"OMP_STACKSIZE", "16384 B", true},
      {"OMP_STACKSIZE", "200", true},     {"OMP_STACKSIZE", "2M", false},
      {"OMP_STACKSIZE", "1g", false},     {"OMP_STACKSIZE", "none", false},
      {"GOMP_STACKSIZE", "16", true},     {"GOMP_STACKSIZE", "4096", false},
  };
  for (const Row& row : rows) {
    setEnvironment(row.name, row.value);
    EXPECT_EQ(threadLimit(), row.small ? 1 : normal) << row.name << "=" << row.value;
    setEnvironment(row.name, nullptr);
  }
  for (int i = 0; i < 2; ++i) {
    if (wasSet[i]) setEnvironment(names[i], previous[i].c_str());
  }
}

// Under an address-space limit the thread count falls with the room left,
// to one thread when there is none; without a limit it is not capped.
TEST(Threads, AddressSpaceLimitCapsTheThreads) {
#if !defined(__linux__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs Linux's /proc, and no sanitizer's shadow memory";
#else
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  if (before.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "runs under a limit already";
  EXPECT_EQ(addressSpaceThreads(), INT_MAX);
  // An emulator (qemu-user) accepts the limit but keeps none.
  rlimit probe = before, taken;
  probe.rlim_cur = static_cast<rlim_t>(1) << 45;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &probe), 0);
  ASSERT_EQ(getrlimit(RLIMIT_AS, &taken), 0);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
  if (taken.rlim_cur != probe.rlim_cur) GTEST_SKIP() << "address-space limits do not hold here";
  const auto threadsWithRoom = [&](double gigabytes) {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    EXPECT_EQ(std::fscanf(statm, "%lu", &pages), 1);
    std::fclose(statm);
    rlimit tight = before;
    tight.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                     static_cast<rlim_t>(gigabytes * 1e9);
    EXPECT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const int threads = addressSpaceThreads();
    EXPECT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    return threads;
  };
  EXPECT_EQ(threadsWithRoom(0), 1);
  const int one = threadsWithRoom(1), ten = threadsWithRoom(10);
  EXPECT_GT(one, 1);
  EXPECT_LT(one, ten);
  EXPECT_LT(ten, 100) << "a thread takes well over 100 MB of address space";
#endif
}

}  // namespace
