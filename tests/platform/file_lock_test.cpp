// The lock that keeps a second copy of a program off its program folder.
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_privileges.h"

// Two FileLock objects in one process still exclude each other.
TEST(FileLock, OneHolderAtATime) {
  TempDir dir;
  const std::string path = dir.File(".K7T_Viewer.lock");
  platform::FileLock first;
  platform::FileLock second;
  ASSERT_EQ(first.TryLock(path), 0);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(second.TryLock(path), EWOULDBLOCK);
  EXPECT_FALSE(second.Held());
  first.Unlock();
  EXPECT_EQ(second.TryLock(path), 0);
  // A lock path in a missing folder fails with ENOENT; no folder is created for it.
  EXPECT_EQ(platform::FileLock().TryLock(dir.File("no/such/folder/lock")), ENOENT);
}

TEST(FileLock, ALockFileThatMayOnlyBeReadStillCarriesTheLock) {
  TempDir dir;
  const std::string path = dir.File(".K7T_Viewer.lock");
  WriteWholeFile(path, "");
  // The lock is tried without privileges, because root would ignore the read-only permission that
  // is being tested.
  RunWithoutPrivileges(dir.Path(), [&] {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    platform::FileLock first;
    platform::FileLock second;
    EXPECT_EQ(first.TryLock(path), 0) << "the program starts";
    EXPECT_EQ(second.TryLock(path), EWOULDBLOCK) << "a second copy does not";
  });
}

// A child started while the lock is held does not keep it after the holder's FileLock is
// destroyed.
TEST(FileLock, ProgramsStartedByTheHolderDoNotKeepIt) {
  TempDir dir;
  const std::string path = dir.File(".K7T_Viewer.lock");
  platform::FileLock second;
  pid_t child = 0;
  {
    platform::FileLock first;
    ASSERT_EQ(first.TryLock(path), 0);
    child = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300"});
    ASSERT_GT(child, 0);
  }
  EXPECT_EQ(second.TryLock(path), 0) << "the office or message window still running holds nothing";
  platform::EndChildProcess(child);
}

// The forked holder sends 'y' or 'n' through the pipe. The parent checks the lock only after that
// byte arrives, so it is never ahead of the holder.
TEST(FileLock, AKilledHolderLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.File(".K7T_Extractor.lock");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    platform::FileLock lock;
    const char taken = lock.TryLock(path) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &taken, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  ASSERT_EQ(taken, 'y');
  platform::FileLock lock;
  EXPECT_EQ(lock.TryLock(path), EWOULDBLOCK);
  kill(holder, SIGKILL);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  // Once the killed holder has been reaped, the lock can be taken again without any cleanup.
  EXPECT_EQ(lock.TryLock(path), 0) << "a kill -9 leaves no stale lock";
}
