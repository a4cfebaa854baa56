#include "core/AlignedMemory.h"

#include <atomic>
#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace zelvora {

namespace {

std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> peakBytes{0};

}  // namespace

void countAllocation(std::size_t bytes) noexcept {
  const std::int64_t now =
      heldBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
      static_cast<std::int64_t>(bytes);
  std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void countRelease(std::size_t bytes) noexcept {
  heldBytes.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

MemoryCount memoryCount() noexcept {
  return {heldBytes.load(std::memory_order_relaxed), peakBytes.load(std::memory_order_relaxed)};
}

void resetMemoryPeak() noexcept {
  peakBytes.store(heldBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// Every block starts with a header of at least two words: its size and the
// header's own length, so that a release can count what it gives back.
void* alignedAllocate(std::size_t bytes, std::size_t alignment) noexcept {
  // Zero bytes still yield a distinct block, so that nullptr always means failure.
  if (bytes == 0) bytes = alignment;
  if (alignment < 2 * sizeof(std::size_t)) alignment = 2 * sizeof(std::size_t);
  if (bytes > static_cast<std::size_t>(-1) - alignment) return nullptr;
  const std::size_t total = bytes + alignment;
#if defined(_WIN32)
  void* memory = _aligned_malloc(total, alignment);
  if (memory == nullptr) return nullptr;
#else
  void* memory = nullptr;
  if (posix_memalign(&memory, alignment, total) != 0) return nullptr;
#endif
  std::size_t* start = reinterpret_cast<std::size_t*>(static_cast<char*>(memory) + alignment);
  start[-1] = alignment;
  start[-2] = total;
  countAllocation(total);
  return start;
}

void alignedRelease(void* memory) noexcept {
  if (memory == nullptr) return;
  std::size_t* start = static_cast<std::size_t*>(memory);
  const std::size_t alignment = start[-1];
  countRelease(start[-2]);
  void* block = reinterpret_cast<char*>(start) - alignment;
#if defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace zelvora
