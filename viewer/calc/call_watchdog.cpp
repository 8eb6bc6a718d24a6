/*
 * Bounds a blocking call with a deadline kept by one background thread. The first Arm starts that
 * thread, which sleeps on the condition variable until something is armed and then waits for the
 * deadline. If the call is still armed when the deadline passes, the thread disarms it, records
 * that it fired and runs the expiry action; Disarm reports that flag. While a close-waiting
 * callback exists and no close has been seen yet, the thread wakes at least every 100 ms to ask
 * it. The destructor sets stop, wakes the thread and joins it.
 */
#include "viewer/calc/call_watchdog.h"

#include <algorithm>

namespace {
// How often an armed watchdog looks whether a close waits.
constexpr auto kClosePoll = std::chrono::milliseconds(100);
}  // namespace

CallWatchdog::CallWatchdog(std::function<void()> onExpiry, std::function<bool()> closeWaiting)
    : onExpiry_(std::move(onExpiry)), closeWaiting_(std::move(closeWaiting)) {}

CallWatchdog::~CallWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Each Arm starts a fresh period: a flag that fired or a close that was seen in an earlier period
// is cleared.
void CallWatchdog::Arm(unsigned limitMs, unsigned closingLimitMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    fired_ = false;
    closing_ = false;
    // The closing limit can only shorten the call. For example, Arm(5000, 20000) still ends the
    // call within 5000 ms.
    closingLimitMs_ = std::min(limitMs, closingLimitMs);
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    if (!thread_.joinable()) thread_ = std::thread(&CallWatchdog::Run, this);
  }
  cv_.notify_all();
}

bool CallWatchdog::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  return fired_;
}

void CallWatchdog::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!armed_) {
      cv_.wait(lock);
      continue;
    }
    auto wake = deadline_;
    if (closeWaiting_ && !closing_) {
      const auto now = std::chrono::steady_clock::now();
      if (closeWaiting_()) {
        // Counted from the first look that saw the close.
        closing_ = true;
        deadline_ = std::min(deadline_, now + std::chrono::milliseconds(closingLimitMs_));
        wake = deadline_;
      } else {
        wake = std::min(wake, now + kClosePoll);
      }
    }
    // The deadline is checked again after a timeout because Disarm or a new Arm may have run in
    // between. Without that check, a re-armed call could fire on its old deadline.
    if (cv_.wait_until(lock, wake) == std::cv_status::timeout && armed_ &&
        std::chrono::steady_clock::now() >= deadline_) {
      armed_ = false;
      fired_ = true;
      onExpiry_();
    }
  }
}
