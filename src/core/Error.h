#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

namespace zelvora {

// A call that the library refuses; the message says what to fix.
struct ZelvoraError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why a search that was asked to refuse missing values stopped: its host
// checks for them only then, and names them itself.
constexpr const char* kMissingValuesMessage = "zelvora: 'data' has missing values (NA, NaN)";

// Memory that could not be had, saying what it was for: "not enough memory
// for <what> (<size>)".
struct AllocationFailure : std::bad_alloc {
  char message[192];
  AllocationFailure(const char* what, double bytes);
  const char* what() const noexcept override { return message; }
};

// Runs `allocate`; a std::bad_alloc from it becomes an AllocationFailure
// for `what` of `bytes` bytes.
template <class Allocate>
void allocating(const char* what, double bytes, Allocate&& allocate) {
  try {
    allocate();
  } catch (const AllocationFailure&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw AllocationFailure(what, bytes);
  }
}

// Thrown on the calling thread when the user interrupts a search.
struct Interrupted {};

}  // namespace zelvora
