#include "viewer/calc/call_watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr unsigned kHourMs = 3600000;

// Waits (up to a generous bound) until `done`.
template <class F>
bool WaitUntil(F done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

}  // namespace

TEST(CallWatchdogTest, AHungCallIsGivenUpAtItsClosingLimitOnceACloseWaits) {
  std::atomic<bool> closeWaits{false};
  std::atomic<int> expired{0};
  CallWatchdog watchdog([&] { ++expired; }, [&] { return closeWaits.load(); });
  // A call bounded by an hour, at most 50 ms once a close waits: nothing happens without one.
  watchdog.Arm(kHourMs, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(expired, 0);
  closeWaits = true;
  EXPECT_TRUE(WaitUntil([&] { return expired == 1; })) << "the hung call was not given up for the close";
  EXPECT_TRUE(watchdog.Disarm());
  // A call that returns in time is not given up, also while the close waits.
  watchdog.Arm(kHourMs, kHourMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(watchdog.Disarm());
  EXPECT_EQ(expired, 1);
}
