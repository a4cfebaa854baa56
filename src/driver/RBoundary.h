#pragma once

// The one boundary between R and the C++ core. An R error long-jumps over C++
// frames without running their destructors, and a C++ exception must never
// reach R, so every entry point runs its C++ work through callFromR: failures
// are caught there, described into plain storage, and raised in R only once
// every C++ object of the work is gone.
#include <R.h>
#include <Rinternals.h>

#include <cstring>
#include <string>

#include "core/Error.h"
#include "driver/Analysis.h"

// An R long jump (an error, an interrupt condition, a restart) that R code
// called from C++ started; it is stopped where it began, carried through the
// C++ frames as this exception, and resumed by callFromR.
struct RUnwind {};

// Runs `fn(data)`, R code that may long-jump, from C++ code inside callFromR:
// returns its value, or throws RUnwind when it long-jumps. The value is not
// protected.
SEXP unwindProtect(SEXP (*fn)(void*), void* data);

// True while a callFromR runs on this (R's) thread, so that unwindProtect
// has a continuation to hand R.
bool insideRBoundary();

namespace rboundary {

// What a failed call leaves for R: only plain storage, safe to keep across a
// long jump.
struct Failure {
  enum Kind { kNone, kMessage, kInterrupt, kUnwind } kind = kNone;
  char message[1024] = "";
};

// Opens a boundary: a fresh continuation token, protected, current until
// close(). Called before any C++ object of the call exists.
SEXP open();

// Closes the boundary and raises the failure in R, if any: R's error for a
// message, R's own interrupt condition for Interrupted, and the stopped long
// jump resumed as it was. Returns only when there is no failure.
void close(SEXP token, SEXP previous, const Failure& failure);

SEXP current();

// Describes the exception being handled into `failure`; never throws.
void describe(const SearchRequest& shape, Failure& failure) noexcept;

}  // namespace rboundary

// Runs `work` (C++ that returns a SEXP, or R_NilValue) with every failure
// raised in R after the C++ objects that `work` created are destroyed.
// `shape` sizes the message of an allocation failure. The caller holds no
// C++ object with a destructor when it calls this.
template <class Work>
SEXP callFromR(const SearchRequest& shape, Work&& work) {
  const SEXP previous = rboundary::current();
  const SEXP token = rboundary::open();
  rboundary::Failure failure;
  SEXP value = R_NilValue;
  try {
    value = work();
  } catch (const RUnwind&) {
    failure.kind = rboundary::Failure::kUnwind;
  } catch (const Interrupted&) {
    failure.kind = rboundary::Failure::kInterrupt;
  } catch (...) {
    rboundary::describe(shape, failure);
  }
  // Only plain values are alive here; `value` needs no protection because
  // nothing allocates before it is returned.
  rboundary::close(token, previous, failure);
  return value;
}
