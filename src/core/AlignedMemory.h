#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelvora {

// Memory for vector loads and stores: `bytes` bytes starting on a multiple of
// `alignment` (a power of two, at least the size of a pointer); nullptr when
// the memory cannot be had. Never throws. Counted (see memoryCount).
void* alignedAllocate(std::size_t bytes, std::size_t alignment) noexcept;

// Releases memory from alignedAllocate; nullptr is ignored.
void alignedRelease(void* memory) noexcept;

// Deleter that lets a std::unique_ptr own memory from alignedAllocate.
struct AlignedRelease {
  void operator()(void* memory) const noexcept { alignedRelease(memory); }
};

// The core's large buffers (aligned memory, classes, masks, counters, the
// discretizing threads' work) are counted as they come and go, so that the
// memory a search needs can be measured against its estimate.
struct MemoryCount {
  std::int64_t current;  // bytes held now
  std::int64_t peak;     // most bytes held at once since the last reset
};
MemoryCount memoryCount() noexcept;

// Starts the peak again from the bytes held now.
void resetMemoryPeak() noexcept;

// Notes `bytes` taken or given back.
void countAllocation(std::size_t bytes) noexcept;
void countRelease(std::size_t bytes) noexcept;

// The standard allocator, counted.
template <class T>
struct CountedAllocator {
  using value_type = T;
  CountedAllocator() = default;
  template <class U>
  CountedAllocator(const CountedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    T* memory = std::allocator<T>().allocate(n);
    countAllocation(n * sizeof(T));
    return memory;
  }
  void deallocate(T* memory, std::size_t n) noexcept {
    countRelease(n * sizeof(T));
    std::allocator<T>().deallocate(memory, n);
  }
  template <class U>
  bool operator==(const CountedAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const CountedAllocator<U>&) const noexcept {
    return false;
  }
};

// A vector whose storage is counted: for the core's large buffers.
template <class T>
using CountedVector = std::vector<T, CountedAllocator<T>>;

}  // namespace zelvora
