#include "platform/child_process.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/tick.h"

TEST(ChildProcess, ProgramThatCannotStartReportsItsError) {
  EXPECT_EQ(platform::StartChildProcess({"/no/such/program"}), -ENOENT);
  EXPECT_EQ(platform::StartChildProcess({}), -EINVAL);
}

TEST(ChildProcess, EndingAChildEndsEverythingItStarted) {
  // The child starts a grandchild of its own and both would run for minutes.
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300 & sleep 300"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::ChildIsRunning(pid));
  platform::SleepMs(100);
  EXPECT_TRUE(platform::ProcessGroupAlive(pid));
  platform::EndChildProcess(pid);
  EXPECT_FALSE(platform::ChildIsRunning(pid));
  EXPECT_FALSE(platform::ProcessGroupAlive(pid)) << "nothing of the group is left";
}

TEST(ChildProcess, WaitIsBoundedAndReapsAnEndedChild) {
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300"});
  ASSERT_GT(pid, 0);
  std::uint32_t start = platform::TickCount();
  EXPECT_FALSE(platform::WaitChildExit(pid, 200));
  EXPECT_LT(platform::TicksSince(start), 10000u);  // bounded, whatever the load
  platform::KillChildProcessGroup(pid);
  EXPECT_TRUE(platform::WaitChildExit(pid, 5000));
  EXPECT_FALSE(platform::ChildIsRunning(pid));

  pid_t quick = platform::StartChildProcess({"/bin/true"});
  ASSERT_GT(quick, 0);
  EXPECT_TRUE(platform::WaitChildExit(quick, 5000));
}

TEST(ChildProcess, PrivateTempFolderIsOnlyForItsOwner) {
  std::string folder = platform::CreatePrivateTempFolder("k7t-child-test-");
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(folder);
}
