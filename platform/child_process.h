#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A helper program run as a child of this process in a process group of its own, so that
// it and everything it starts can be ended together and nothing outlives its owner.

// Starts `argv[0]` (searched in PATH when it holds no '/') with the given arguments, the
// standard input and output connected to /dev/null. The child leads a new process group.
// Returns its process id, or -errno when it could not be started.
pid_t StartChildProcess(const std::vector<std::string>& argv);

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

// Makes writing to a pipe or socket whose reader has gone fail with EPIPE instead of ending
// the process (the default of SIGPIPE).
void IgnoreBrokenPipes();

// Creates a new private folder (mode 0700) under the system's temporary folder; its name
// starts with `prefix`. Empty on failure.
std::string CreatePrivateTempFolder(const std::string& prefix);

}  // namespace platform
