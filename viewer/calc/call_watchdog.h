#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Bounds the time of a blocking call into another process: while armed, a small thread waits
// for the deadline and, when it passes, runs the expiry action (which ends the other process,
// so that the blocked call returns with a failure). The thread exists only while the object
// does and sleeps while nothing is armed.
class CallWatchdog {
 public:
  explicit CallWatchdog(std::function<void()> onExpiry);
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  void Arm(unsigned limitMs);
  // Ends the armed period. True when the deadline passed during it (the action ran).
  bool Disarm();

 private:
  void Run();

  std::function<void()> onExpiry_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool armed_ = false;
  bool fired_ = false;
  bool stop_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};
