#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A helper program run as a child of this process in a process group of its own, so that
// it and everything it starts can be ended together and nothing outlives its owner.

// Starts `argv[0]` (searched in PATH when it holds no '/') with the given arguments, the
// standard input and output connected to /dev/null. The child leads a new process group.
// `environment` holds "NAME=value" settings that it gets besides (or in place of) this
// process's own. Returns its process id, or -errno when it could not be started.
pid_t StartChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// True while the child has not ended (it is not reaped here).
bool ChildIsRunning(pid_t pid);

// Sends SIGKILL to the child's whole process group.
void KillChildProcessGroup(pid_t pid);

// Waits up to timeoutMs for the child to end and reaps it. True when it has ended.
bool WaitChildExit(pid_t pid, unsigned timeoutMs);

// True while a process of the group is still running (one that has ended but waits to be
// reaped by its parent does not count).
bool ProcessGroupAlive(pid_t pgid);

// Waits up to timeoutMs until no process of the group runs any more (children of the child end
// up with init, which reaps them). True when none is left.
bool WaitProcessGroupGone(pid_t pgid, unsigned timeoutMs);

// Ends a child for good: SIGKILL to its group, reap it, wait for the group to empty.
void EndChildProcess(pid_t pid);

// A running process of the group whose program name (as the system shows it, at most 15
// characters) is `name`; 0 when there is none.
pid_t FindGroupProcess(pid_t pgid, const std::string& name);

// True while a process of that id exists and has not ended (of any owner; a child that has
// ended but is not reaped does not count).
bool ProcessRunning(pid_t pid);

// When the process started (in clock ticks since the system started), 0 when it is not there
// or has ended. With its id it names one process for good: a later process that gets the same
// id started later.
unsigned long long ProcessStartTime(pid_t pid);

// Watches a process that need not be a child of this one. Its end is seen at once, and a
// later process that happens to get the same id is never taken for it.
class ProcessWatch {
 public:
  ProcessWatch() = default;
  explicit ProcessWatch(pid_t pid);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  ProcessWatch(ProcessWatch&& other) noexcept;
  ProcessWatch& operator=(ProcessWatch&& other) noexcept;

  pid_t Pid() const { return pid_; }
  // False once the process has ended (also when it was gone before the watch began).
  bool Running() const;

 private:
  pid_t pid_ = 0;
  int fd_ = -1;
};

// Ends a process group when this process ends, however it ends (even by SIGKILL): a small
// process that joins the group waits for the end of a pipe that only this process holds, and
// then kills the whole group. While it is in the group, the group's id cannot pass to others.
class GroupGuard {
 public:
  GroupGuard() = default;
  ~GroupGuard() { Release(); }
  GroupGuard(const GroupGuard&) = delete;
  GroupGuard& operator=(const GroupGuard&) = delete;

  // False when the guard could not be started (the group then lives on without it).
  bool Start(pid_t pgid);
  // Ends the guard, which kills the group as it goes; the guard is reaped.
  void Release();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  int fd_ = -1;
};

// How a program that hands work on to another one (a desktop's document opener) ended.
struct HandOffResult {
  bool started = false;
  bool ended = false;  // it ended within the wait: exitStatus holds how
  int exitStatus = 0;  // its exit code, or 128 + the signal that ended it
  std::string output;  // what it wrote to its standard output and error (the last 4 KB)
};

// Runs argv (stdin /dev/null) with its output going to a pipe of its own, never to this
// process's terminal, and waits up to timeoutMs for it to end, calling `pump` (when given)
// about every 50 ms meanwhile. One that is still running then is left to run and to end on its
// own: it is not a child of this process, and what it writes later is read and thrown away.
HandOffResult RunHandOff(const std::vector<std::string>& argv, unsigned timeoutMs,
                         const std::function<void()>& pump = {});

// Makes writing to a pipe or socket whose reader has gone fail with EPIPE instead of ending
// the process (the default of SIGPIPE).
void IgnoreBrokenPipes();

// Creates a new private folder (mode 0700) under the system's temporary folder; its name
// starts with `prefix`. Empty on failure.
std::string CreatePrivateTempFolder(const std::string& prefix);

}  // namespace platform
