#pragma once

#include <cstddef>

namespace zelvora {

// Memory for vector loads and stores: `bytes` bytes starting on a multiple of
// `alignment` (a power of two, at least the size of a pointer); nullptr when
// the memory cannot be had. Never throws.
void* alignedAllocate(std::size_t bytes, std::size_t alignment) noexcept;

// Releases memory from alignedAllocate; nullptr is ignored.
void alignedRelease(void* memory) noexcept;

// Deleter that lets a std::unique_ptr own memory from alignedAllocate.
struct AlignedRelease {
  void operator()(void* memory) const noexcept { alignedRelease(memory); }
};

}  // namespace zelvora
