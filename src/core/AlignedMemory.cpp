#include "core/AlignedMemory.h"

#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace zelvora {

void* alignedAllocate(std::size_t bytes, std::size_t alignment) noexcept {
  // Zero bytes still yield a distinct block, so that nullptr always means failure.
  if (bytes == 0) bytes = alignment;
#if defined(_WIN32)
  return _aligned_malloc(bytes, alignment);
#else
  void* memory = nullptr;
  if (posix_memalign(&memory, alignment, bytes) != 0) return nullptr;
  return memory;
#endif
}

void alignedRelease(void* memory) noexcept {
#if defined(_WIN32)
  _aligned_free(memory);
#else
  std::free(memory);
#endif
}

}  // namespace zelvora
