#include "core/Scheduler.h"

namespace zelvora {

void (*unitProbe)(int thread, int phase, std::int64_t unit) = nullptr;

void noteFailure(FirstFailure& first, std::atomic<bool>& stop) noexcept {
  if (!first.taken.exchange(true)) first.failure = std::current_exception();
  stop.store(true);
}

}  // namespace zelvora
