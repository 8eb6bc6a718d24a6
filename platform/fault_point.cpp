#include "platform/fault_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

void HoldPoint(const char* name) {
  const char* held = std::getenv("K7T_HOLD_POINT");
  if (held == nullptr || std::strcmp(held, name) != 0) return;
  const char* ms = std::getenv("K7T_HOLD_MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms != nullptr ? std::atol(ms) : 0));
}

}  // namespace platform
