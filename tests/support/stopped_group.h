#pragma once
#include <sys/types.h>

// Stops every process of a process group with SIGSTOP and waits until the stop is in effect.
// kill() returns once the signal is queued: the kernel wakes one thread to act on it, and the
// other threads of the process go on until that one has run, so on a busy machine a stopped
// office can still answer calls for a while. True once every thread of every process of the
// group shows the stopped state; false when the group is gone or the stop is not in effect
// within `timeoutMs`.
bool StopProcessGroup(pid_t pgid, unsigned timeoutMs = 60000);
