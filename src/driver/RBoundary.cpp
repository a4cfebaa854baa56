#include "driver/RBoundary.h"

#include <R_ext/GraphicsEngine.h>  // declares Rf_onintr

#include <csetjmp>
#include <cstring>
#include <string>

namespace zelvora {

namespace {

// The innermost open boundary; R calls come only from R's own thread.
rboundary::Frame* current = nullptr;

// Called by R when it leaves the protected code, normally or by a long jump.
// A jump comes back to the C++ frame that started the code, which R has not
// left yet; only R's C frames lie in between.
void stopJump(void* back, Rboolean jump) {
  if (jump) std::longjmp(*static_cast<std::jmp_buf*>(back), 1);
}

// Runs `fn(data)` with its long jumps stopped; false when it jumped.
bool runStopped(SEXP (*fn)(void*), void* data, SEXP* value) {
  std::jmp_buf back;
  // Nothing with a destructor lives in this frame, so coming back here
  // through longjmp skips nothing.
  if (setjmp(back)) {
    current->jumpStopped = true;
    return false;
  }
  *value = R_UnwindProtect(fn, data, stopJump, &back, current->token);
  return true;
}

struct Poll {
  void (*fn)(void*);
  void* data;
};

SEXP runPoll(void* p) {
  const Poll* poll = static_cast<const Poll*>(p);
  poll->fn(poll->data);
  return R_NilValue;
}

}  // namespace

bool insideRBoundary() { return current != nullptr; }

SEXP unwindProtect(SEXP (*fn)(void*), void* data) {
  SEXP value = R_NilValue;
  if (current->jumpStopped || !runStopped(fn, data, &value)) throw RUnwind();
  return value;
}

bool pollUnwindProtect(void (*fn)(void*), void* data) {
  if (current->jumpStopped) return false;
  Poll poll{fn, data};
  SEXP ignored;
  return runStopped(runPoll, &poll, &ignored);
}

namespace rboundary {

void open(Frame& frame) {
  frame.token = PROTECT(R_MakeUnwindCont());
  frame.jumpStopped = false;
  frame.outer = current;
  frame.failure = Frame::kNone;
  frame.message[0] = '\0';
  current = &frame;
}

void close(Frame& frame) {
  current = frame.outer;
  // What R started wins over what the C++ code made of it.
  if (frame.jumpStopped) R_ContinueUnwind(frame.token);
  UNPROTECT(1);
  if (frame.failure == Frame::kMessage) Rf_error("%s", frame.message);
  if (frame.failure == Frame::kInterrupt) {
    Rf_onintr();
    // onintr returns while interrupts are suspended; the call still must not
    // report success.
    Rf_error("zelvora: interrupted by the user");
  }
}

void describe(const SearchRequest& shape, Frame& frame) noexcept {
  frame.failure = Frame::kMessage;
  try {
    const std::string text = describeFailure(shape);
    std::strncpy(frame.message, text.c_str(), sizeof frame.message - 1);
    frame.message[sizeof frame.message - 1] = '\0';
  } catch (...) {
    std::strncpy(frame.message, "zelvora: not enough memory to describe a failure",
                 sizeof frame.message - 1);
  }
}

}  // namespace rboundary

}  // namespace zelvora
