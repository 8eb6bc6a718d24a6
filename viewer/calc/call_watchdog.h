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
// does and sleeps while nothing is armed. While armed it also looks at `closeWaiting` a few
// times a second: once that is true, the call gets at most its closing limit from then on, so
// that a hung call does not hold up the end of the program.
class CallWatchdog {
 public:
  explicit CallWatchdog(std::function<void()> onExpiry, std::function<bool()> closeWaiting = {});
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // `closingLimitMs` bounds the rest of the call once a close waits (when it is shorter).
  void Arm(unsigned limitMs, unsigned closingLimitMs);
  void Arm(unsigned limitMs) { Arm(limitMs, limitMs); }
  // Ends the armed period. True when the deadline passed during it (the action ran).
  bool Disarm();

 private:
  void Run();

  std::function<void()> onExpiry_;
  std::function<bool()> closeWaiting_;
  unsigned closingLimitMs_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool armed_ = false;
  bool fired_ = false;
  bool closing_ = false;  // the close was seen during this armed period
  bool stop_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};
