#pragma once

#include <string>

namespace zelvora {

// The host of the C++ tests: records what the library prints through
// hostPrint, and has a switch for the next interrupt poll.

// Returns everything printed since the last call and forgets it.
std::string takePrinted();

// Makes the next interrupt poll report a pending interrupt.
void requestInterrupt();

}  // namespace zelvora
