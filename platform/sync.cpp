/*
 * A signalled flag guarded by a mutex, with a condition variable for waiters. Set wakes all
 * waiters for manual reset and one for auto reset. A successful Wait on an auto-reset event clears
 * the flag under the lock, so exactly one waiter consumes each signal.
 */
#include "platform/sync.h"

#include <chrono>

namespace platform {

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool Event::Wait(std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return set_; };
  bool ok;
  if (timeoutMs == kInfinite) {
    cv_.wait(lock, ready);
    ok = true;
  } else {
    ok = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  if (ok && !manual_) set_ = false;
  return ok;
}

}  // namespace platform
