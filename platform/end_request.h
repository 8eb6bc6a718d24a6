#pragma once

namespace platform {

// Whether this process has been asked to end: a termination signal, the end of the session or
// the program's own close. Work that runs long without the event loop (a processing pass, a
// wait on another process) looks at it between its steps. Async-signal-safe: set from a signal
// handler or any thread, read from anywhere; once set it stays set.
void RequestProcessEnd() noexcept;
bool ProcessEndRequested() noexcept;
// Clears the request once what it ended is gone (a test process runs several programs' forms).
void ForgetProcessEndRequest() noexcept;

}  // namespace platform
