/*
 * Gathers printed text in one string and keeps one interrupt flag, so a test can raise the flag
 * before a call and read the text after it.
 */
#include "HostStandIn.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/Host.h"

namespace zelvora {

static std::string printed;
static std::atomic<bool> interruptRequested{false};  // set from any thread

void hostPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[512];
  // The first vsnprintf uses up args, so a text of 512 or more characters is formatted again from
  // this copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n >= static_cast<int>(sizeof buffer)) {
    std::string big(n + 1, '\0');
    std::vsnprintf(&big[0], big.size(), format, again);
    printed.append(big.c_str(), n);
  } else if (n > 0) {
    printed.append(buffer, n);
  }
  va_end(again);
  va_end(args);
}

// The exchange clears the flag as it reads it, so one request answers one poll.
bool hostInterruptPending() { return interruptRequested.exchange(false); }

std::string takePrinted() {
  std::string out;
  out.swap(printed);
  return out;
}

void requestInterrupt() { interruptRequested = true; }

}  // namespace zelvora
