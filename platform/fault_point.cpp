#include "platform/fault_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace platform {

namespace {
std::atomic<long> g_passes{0};
}  // namespace

void FaultPoint(const char* name) {
  const char* armed = std::getenv("K7T_FAULT_POINT");
  if (armed == nullptr || *armed == '\0') return;
  const std::string text(armed);
  const std::size_t colon = text.find(':');
  if (text.substr(0, colon) != name) return;
  const long pass = colon == std::string::npos ? 1 : std::atol(text.c_str() + colon + 1);
  if (++g_passes == pass) ::kill(::getpid(), SIGKILL);
}

}  // namespace platform
