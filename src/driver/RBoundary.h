#pragma once

// The one boundary between R and the C++ core. An R error long-jumps over C++
// frames without running their destructors, and a C++ exception must never
// reach R, so every entry point runs its C++ work through callFromR: failures
// are caught there, described into plain storage, and raised in R only once
// every C++ object of the work is gone. R code that the work calls (polls for
// an interrupt, building the result) runs through unwindProtect or
// pollUnwindProtect: a long jump it starts (R's interrupt condition, an error
// such as a time limit's) is stopped, recorded, and resumed by callFromR as
// it was.
#include <R.h>
#include <Rinternals.h>

#include "core/Error.h"
#include "driver/Analysis.h"

namespace zelvora {

// Thrown by unwindProtect when the R code long-jumped.
struct RUnwind {};

// Runs `fn(data)`, R code that may long-jump, from the work of a callFromR:
// returns its value (not protected), or throws RUnwind after recording the
// jump.
SEXP unwindProtect(SEXP (*fn)(void*), void* data);

// As unwindProtect, for code that cannot throw: returns false when `fn`
// long-jumped, or when an earlier call of this boundary did (R is not called
// again then).
bool pollUnwindProtect(void (*fn)(void*), void* data);

// True while a callFromR runs.
bool insideRBoundary();

namespace rboundary {

// One open boundary; plain storage that may live across a long jump.
struct Frame {
  SEXP token;        // continuation of a stopped jump, protected
  bool jumpStopped;  // an R long jump waits to be resumed
  Frame* outer;      // the boundary this one runs inside, if any
  enum Failure { kNone, kMessage, kInterrupt } failure;
  char message[1024];
};

// Opens `frame` before any C++ object of the call exists.
void open(Frame& frame);

// Closes `frame` and raises its outcome in R: a stopped long jump resumed as
// it was, else R's error for a message, else R's own interrupt condition.
// Returns only when the call succeeded.
void close(Frame& frame);

// Describes the exception being handled into `frame`; never throws.
void describe(const SearchRequest& shape, Frame& frame) noexcept;

}  // namespace rboundary

// Runs `work` (C++ that returns a SEXP, or R_NilValue) with every failure
// raised in R after the C++ objects that `work` created are destroyed.
// `shape` sizes the message of an allocation failure. The caller holds no
// C++ object with a destructor when it calls this.
template <class Work>
SEXP callFromR(const SearchRequest& shape, Work&& work) {
  rboundary::Frame frame;
  rboundary::open(frame);
  SEXP value = R_NilValue;
  try {
    value = work();
  } catch (const RUnwind&) {
    // recorded in `frame`
  } catch (const Interrupted&) {
    frame.failure = rboundary::Frame::kInterrupt;
  } catch (...) {
    rboundary::describe(shape, frame);
  }
  // Only plain values are alive here; `value` needs no protection because
  // nothing allocates before it is returned.
  rboundary::close(frame);
  return value;
}

}  // namespace zelvora
