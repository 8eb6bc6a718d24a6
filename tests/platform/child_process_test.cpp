/*
 * Tests of the platform process helpers on a POSIX system. StartChildProcess returns a pid, or a
 * negated errno when the program cannot run. The tests use that pid as a process-group id:
 * EndChildProcess and KillChildProcessGroup end grandchildren too, and GroupGuard ends the group
 * when its holder dies or releases it. RunHandOff runs a program with its output captured away
 * from the terminal and waits a bounded time. The tests also cover bounded waits with reaping, the
 * child's environment, finding a group member by name and watching a process that is not a child.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/tick.h"
#include "tests/support/temp_dir.h"

TEST(ChildProcess, ProgramThatCannotStartReportsItsError) {
  // A missing program gives -ENOENT and an empty argument list gives -EINVAL, so callers can tell
  // both apart from a pid.
  EXPECT_EQ(platform::StartChildProcess({"/no/such/program"}), -ENOENT);
  EXPECT_EQ(platform::StartChildProcess({}), -EINVAL);
}

TEST(ChildProcess, EndingAChildEndsEverythingItStarted) {
  // The child starts a grandchild of its own and both would run for minutes.
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300 & sleep 300"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::ChildIsRunning(pid));
  // The pause gives the shell time to start its background sleep before the group is checked.
  platform::SleepMs(100);
  EXPECT_TRUE(platform::ProcessGroupAlive(pid));
  platform::EndChildProcess(pid);
  EXPECT_FALSE(platform::ChildIsRunning(pid));
  // Both sleeps and the shell are in the child's group, so no member survives EndChildProcess.
  EXPECT_FALSE(platform::ProcessGroupAlive(pid)) << "nothing of the group is left";
}

TEST(ChildProcess, WaitIsBoundedAndReapsAnEndedChild) {
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300"});
  ASSERT_GT(pid, 0);
  std::uint32_t start = platform::TickCount();
  // The child sleeps 300 s, so a 200 ms wait has to time out and return false.
  EXPECT_FALSE(platform::WaitChildExit(pid, 200));
  // The limit is much larger than 200 ms so that only a wait that does not return in time fails on
  // a loaded machine.
  EXPECT_LT(platform::TicksSince(start), 10000u);  // bounded, whatever the load
  platform::KillChildProcessGroup(pid);
  // After the group is killed the wait sees the exit and reaps the child, so ChildIsRunning is
  // false.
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
  // Only the owner's permission bits are set: mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(folder);
}

TEST(ChildProcess, ChildGetsTheGivenEnvironment) {
  TempDir dir;
  const std::string out = dir.File("env");
  setenv("K7T_CHILD_KEPT", "kept", 1);
  setenv("TMPDIR", "/replaced", 1);
  // TMPDIR is passed in the extra list and overrides the parent's value, while K7T_CHILD_KEPT is
  // inherited, so the file reads "kept <dir>".
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "echo \"$K7T_CHILD_KEPT $TMPDIR\" > '" + out + "'"},
                                          {"TMPDIR=" + dir.Path().string()});
  // Both variables are removed once the child has started, so later tests run without them.
  unsetenv("K7T_CHILD_KEPT");
  unsetenv("TMPDIR");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitChildExit(pid, 10000));
  EXPECT_EQ(ReadWholeFile(out), "kept " + dir.Path().string() + "\n");
}

TEST(ChildProcess, AProcessOfTheGroupIsFoundAndWatchedThoughNotAChild) {
  // The shell's own child is the process of interest, as an office's program is its launcher's.
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300 & wait"});
  ASSERT_GT(pid, 0);
  pid_t sleeper = 0;
  // The sleep may start later than the shell, so the search is repeated every 10 ms for up to
  // about 10 s; FindGroupProcess returns 0 while no group member has that name.
  for (int i = 0; i < 1000 && sleeper == 0; ++i) {
    sleeper = platform::FindGroupProcess(pid, "sleep");
    if (sleeper == 0) platform::SleepMs(10);
  }
  ASSERT_GT(sleeper, 0);
  EXPECT_NE(sleeper, pid);
  EXPECT_EQ(platform::FindGroupProcess(pid, "no-such-name"), 0);
  // The sleeper is the shell's child, not this process's, so it cannot be waited for. ProcessWatch
  // still has to report its end.
  platform::ProcessWatch watch(sleeper);
  EXPECT_TRUE(watch.Running());
  EXPECT_TRUE(platform::ProcessRunning(sleeper));
  kill(sleeper, SIGKILL);
  // Seen at once, before the launcher has looked or ended.
  for (int i = 0; i < 1000 && watch.Running(); ++i) platform::SleepMs(5);
  EXPECT_FALSE(watch.Running());
  platform::EndChildProcess(pid);
  // A new watch on a pid that has ended reports it as not running.
  EXPECT_FALSE(platform::ProcessWatch(sleeper).Running());
}

// A group guard keeps its group no longer than the process that holds it, however that ends.
TEST(ChildProcess, GuardedGroupEndsWithItsHolder) {
  // The holder is a forked copy of this test. It starts a group, guards it, sends the group's pid
  // through the pipe and then pauses until it is killed.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300 & sleep 300"});
    platform::GroupGuard guard;
    // _exit ends the forked copy without running the exit handlers it inherited from the test
    // process.
    if (pid <= 0 || !guard.Start(pid)) _exit(1);
    (void)!write(report[1], &pid, sizeof pid);
    for (;;) pause();
  }
  close(report[1]);
  pid_t group = 0;
  // The read blocks until the holder has written the pid, so the group exists before it is
  // checked.
  ASSERT_EQ(read(report[0], &group, sizeof group), static_cast<ssize_t>(sizeof group));
  close(report[0]);
  platform::SleepMs(100);
  EXPECT_TRUE(platform::ProcessGroupAlive(group));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // After SIGKILL the holder cannot clean up, yet the group has to disappear within 10 s.
  EXPECT_TRUE(platform::WaitProcessGroupGone(group, 10000)) << "nothing outlives the holder";
}

TEST(ChildProcess, ReleasedGuardEndsItsGroupAndIsReaped) {
  pid_t pid = platform::StartChildProcess({"/bin/sh", "-c", "sleep 300 & sleep 300"});
  ASSERT_GT(pid, 0);
  platform::GroupGuard guard;
  ASSERT_TRUE(guard.Start(pid));
  // The guard runs as a process of its own, and its pid is kept so that its end can be checked
  // after Release.
  const pid_t guardPid = guard.Pid();
  guard.Release();
  EXPECT_TRUE(platform::WaitChildExit(pid, 10000));
  EXPECT_TRUE(platform::WaitProcessGroupGone(pid, 10000));
  EXPECT_FALSE(platform::ChildIsRunning(guardPid));
  errno = 0;
  // With WNOHANG, waitpid returns -1 when the pid is no longer a child of this process, which
  // shows the guard was already reaped.
  EXPECT_EQ(waitpid(guardPid, nullptr, WNOHANG), -1) << "the guard was reaped";
}

TEST(ChildProcess, HandOffGivesTheVerdictAndOutputButNothingToTheTerminal) {
  struct Case {
    const char* script;
    bool ended;
    int status;
    std::string output;
  } cases[] = {
      {"exit 0", true, 0, ""},
      {"echo 'no method available' >&2; echo more; exit 3", true, 3, "no method available\nmore\n"},
      {"kill -9 $$", true, 128 + SIGKILL, ""},
  };
  // The terminal is a pipe here, so that anything written to it is seen.
  int terminal[2];
  // The read end does not block, so reading the empty pipe returns -1 instead of hanging.
  ASSERT_EQ(pipe2(terminal, O_NONBLOCK), 0);
  // Standard output and error are saved and pointed at the pipe while the hand-offs run, then
  // restored before the pipe is read.
  const int savedOut = dup(1), savedErr = dup(2);
  dup2(terminal[1], 1);
  dup2(terminal[1], 2);
  std::vector<platform::HandOffResult> results;
  // Exit codes pass through, a death by signal reads as 128 plus the signal (137 for SIGKILL), and
  // standard error and output are captured together in the order they were written.
  for (const auto& c : cases) results.push_back(platform::RunHandOff({"/bin/sh", "-c", c.script}, 30000));
  // A program that cannot be started counts as ended with status 127.
  const platform::HandOffResult missing = platform::RunHandOff({"/no/such/opener", "x"}, 30000);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  char buffer[256];
  EXPECT_LE(read(terminal[0], buffer, sizeof buffer), 0) << "nothing reached the terminal";
  close(terminal[0]);
  close(terminal[1]);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].script);
    EXPECT_TRUE(results[i].started);
    EXPECT_EQ(results[i].ended, cases[i].ended);
    EXPECT_EQ(results[i].exitStatus, cases[i].status);
    EXPECT_EQ(results[i].output, cases[i].output);
  }
  EXPECT_TRUE(missing.ended);
  EXPECT_EQ(missing.exitStatus, 127);
}

TEST(ChildProcess, HandOffThatRunsOnIsLeftToRunAndIsNoChild) {
  TempDir dir;
  const std::string pidFile = dir.File("pid");
  std::uint32_t start = platform::TickCount();
  int pumped = 0;
  const platform::HandOffResult result = platform::RunHandOff(
      {"/bin/sh", "-c", "echo $$ > '" + pidFile + "'; echo started; exec sleep 300"}, 500, [&] { ++pumped; });
  EXPECT_LT(platform::TicksSince(start), 20000u);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.ended);
  EXPECT_GT(pumped, 0) << "the caller's windows were painted meanwhile";
  pid_t runner = std::stoi(ReadWholeFile(pidFile));
  EXPECT_TRUE(platform::ProcessRunning(runner)) << "it is not ended";
  // The running program has been detached from this process: no child is left here to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child of this process is left to reap";
  kill(runner, SIGKILL);
}
