#pragma once

namespace platform {

// Crash tests kill the program at chosen points of its work. When the environment variable
// K7T_FAULT_POINT names this point ("name", or "name:n" for its n-th pass, counted from 1),
// the process ends here at once with SIGKILL, as a power cut or kill -9 would end it. Without
// the variable nothing happens.
void FaultPoint(const char* name);

}  // namespace platform
