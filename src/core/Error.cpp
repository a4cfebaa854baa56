#include "core/Error.h"

#include <cstdio>

namespace zelvora {

AllocationFailure::AllocationFailure(const std::string& what, double bytes) {
  char size[64];
  if (bytes >= 1e18) {
    std::snprintf(size, sizeof size, "more than any allocation can hold");
  } else if (bytes >= 1 << 20) {
    std::snprintf(size, sizeof size, "%.4g MB", bytes / (1 << 20));
  } else {
    std::snprintf(size, sizeof size, "%.0f bytes", bytes);
  }
  message = "not enough memory for " + what + " (" + size + ")";
}

}  // namespace zelvora
