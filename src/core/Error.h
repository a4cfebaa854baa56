#pragma once

#include <stdexcept>

namespace zelvora {

// A call that the library refuses; the message says what to fix.
struct ZelvoraError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown on the calling thread when the user interrupts a search.
struct Interrupted {};

}  // namespace zelvora
