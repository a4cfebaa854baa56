#include <gtest/gtest.h>

#include <cstdint>

#include "core/AlignedMemory.h"

using namespace zelvora;

namespace {

// Aligned blocks and counted vectors are counted while they live, and the
// peak remembers the most held at once until it is reset.
TEST(MemoryCount, FollowsBlocksAndVectors) {
  const std::int64_t before = memoryCount().current;
  resetMemoryPeak();
  void* block = alignedAllocate(1 << 20, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
  EXPECT_GE(memoryCount().current - before, 1 << 20);
  {
    CountedVector<double> values(1 << 18);
    EXPECT_GE(memoryCount().current - before, 2 << 20);
  }
  alignedRelease(block);
  EXPECT_EQ(memoryCount().current, before);
  EXPECT_GE(memoryCount().peak - before, 2 << 20);
  resetMemoryPeak();
  EXPECT_EQ(memoryCount().peak, before);
}

}  // namespace
