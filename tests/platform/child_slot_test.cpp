// One helper program at a time: the newest replaces the one before.
#include "platform/child_slot.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "platform/child_process.h"
#include "tests/support/temp_dir.h"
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

TEST(ChildSlot, ARecordedOneOfAnEarlierSlotIsFoundAndEndedByTheNext) {
  TempDir dir;
  const std::string record = dir.File(".slot.run");
  pid_t first = 0;
  {
    // The slot of an earlier run of the program: its program keeps running when the slot goes.
    platform::ChildSlot earlier(record);
    ASSERT_TRUE(earlier.Start({"/bin/sh", "-c", "sleep 300", "line 1\nline 2"}));
    first = earlier.Pid();
  }
  platform::ChildSlot slot(record);
  EXPECT_EQ(slot.RunningArguments(), (std::vector<std::string>{"-c", "sleep 300", "line 1\nline 2"}));
  ASSERT_TRUE(slot.Start({"/bin/sh", "-c", "sleep 300"}));
  EXPECT_FALSE(platform::ProcessGroupAlive(first)) << "the earlier one is ended";
  EXPECT_EQ(slot.RunningArguments(), (std::vector<std::string>{"-c", "sleep 300"}));
  platform::WaitChildExit(first, 10000);
  // A record whose process has ended names nothing, also when its id is taken again.
  platform::EndChildProcess(slot.Pid());
  EXPECT_TRUE(platform::ChildSlot(record).RunningArguments().empty());
}
