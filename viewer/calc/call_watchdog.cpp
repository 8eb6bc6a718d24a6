#include "viewer/calc/call_watchdog.h"

CallWatchdog::CallWatchdog(std::function<void()> onExpiry) : onExpiry_(std::move(onExpiry)) {}

CallWatchdog::~CallWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CallWatchdog::Arm(unsigned limitMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    fired_ = false;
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
    if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
        std::chrono::steady_clock::now() >= deadline_) {
      armed_ = false;
      fired_ = true;
      onExpiry_();
    }
  }
}
