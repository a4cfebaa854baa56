#include "driver/RBoundary.h"

#include <R_ext/GraphicsEngine.h>  // declares Rf_onintr

#include <csetjmp>

namespace {

// The continuation of the innermost open boundary; R calls only come from
// R's own thread, so one variable serves.
SEXP currentToken = nullptr;

// Called by R when it leaves `fn`, normally or by a long jump. A jump comes
// back here to the C++ frame that started it, which R has not left yet; only
// R's C frames lie in between.
void stopJump(void* back, Rboolean jump) {
  if (jump) std::longjmp(*static_cast<std::jmp_buf*>(back), 1);
}

}  // namespace

bool insideRBoundary() { return currentToken != nullptr; }

SEXP unwindProtect(SEXP (*fn)(void*), void* data) {
  std::jmp_buf back;
  // Nothing with a destructor lives in this frame, so returning here through
  // longjmp skips nothing; the exception then unwinds the C++ frames above.
  if (setjmp(back)) throw RUnwind();
  return R_UnwindProtect(fn, data, stopJump, &back, currentToken);
}

namespace rboundary {

SEXP current() { return currentToken; }

SEXP open() {
  const SEXP token = PROTECT(R_MakeUnwindCont());
  currentToken = token;
  return token;
}

void close(SEXP token, SEXP previous, const Failure& failure) {
  currentToken = previous;
  switch (failure.kind) {
    case Failure::kNone:
      UNPROTECT(1);
      return;
    case Failure::kUnwind:
      R_ContinueUnwind(token);
    case Failure::kInterrupt:
      UNPROTECT(1);
      Rf_onintr();
      // Interrupts may be suspended, in which case onintr returns; the call
      // still must not report success.
      Rf_error("zelvora: interrupted by the user");
    case Failure::kMessage:
      UNPROTECT(1);
      Rf_error("%s", failure.message);
  }
}

void describe(const SearchRequest& shape, Failure& failure) noexcept {
  failure.kind = Failure::kMessage;
  try {
    const std::string text = describeFailure(shape);
    std::strncpy(failure.message, text.c_str(), sizeof failure.message - 1);
  } catch (...) {
    std::strncpy(failure.message, "zelvora: not enough memory to describe a failure",
                 sizeof failure.message - 1);
  }
}

}  // namespace rboundary
