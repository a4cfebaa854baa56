/*
 * Formats an allocation failure into the exception's own fixed buffer, so reporting it needs no
 * string on the heap.
 */
#include "core/Error.h"

#include <cstdio>

namespace zelvora {

AllocationFailure::AllocationFailure(const char* what, double bytes) {
  if (bytes >= 1e18) {
    std::snprintf(message, sizeof message,
                  "not enough memory for %s (more than any allocation can hold)", what);
  } else if (bytes >= 1 << 20) {
    // 1572864 bytes print as 1.5 MB; snprintf cuts a long text to fit.
    std::snprintf(message, sizeof message, "not enough memory for %s (%.4g MB)", what,
                  bytes / (1 << 20));
  } else {
    std::snprintf(message, sizeof message, "not enough memory for %s (%.0f bytes)", what, bytes);
  }
}

}  // namespace zelvora
