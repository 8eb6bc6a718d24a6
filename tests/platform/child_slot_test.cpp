// One helper program at a time: the newest replaces the one before.
#include "platform/child_slot.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "platform/child_process.h"
#include "platform/tick.h"

namespace {
bool Exists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }
}  // namespace

TEST(ChildSlot, StartingTheNextEndsTheOneBefore) {
  platform::ChildSlot slot;
  EXPECT_EQ(slot.Pid(), 0);
  ASSERT_TRUE(slot.Start({"/bin/sh", "-c", "sleep 300 & sleep 300"}));
  const pid_t first = slot.Pid();
  ASSERT_GT(first, 0);
  platform::SleepMs(50);
  ASSERT_TRUE(slot.Start({"/bin/sh", "-c", "sleep 300"}));
  const pid_t second = slot.Pid();
  EXPECT_NE(second, first);
  EXPECT_FALSE(Exists(first)) << "ended and reaped";
  EXPECT_FALSE(platform::ProcessGroupAlive(first)) << "with what it started";
  EXPECT_TRUE(platform::ChildIsRunning(second));
  platform::EndChildProcess(second);
}

TEST(ChildSlot, OneThatEndedByItselfIsReapedAndAFailedStartLeavesNone) {
  platform::ChildSlot slot;
  ASSERT_TRUE(slot.Start({"/bin/true"}));
  const pid_t first = slot.Pid();
  const std::uint32_t start = platform::TickCount();
  while (platform::ChildIsRunning(first) && platform::TicksSince(start) < 10000) platform::SleepMs(10);
  EXPECT_FALSE(slot.Start({"/no/such/program"}));
  EXPECT_EQ(slot.Pid(), 0);
  EXPECT_FALSE(Exists(first)) << "no zombie is left";
}
