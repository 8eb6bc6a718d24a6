/*
 * Two test hooks read the environment at each call: FaultPoint kills the process on a chosen pass
 * of a named point, and HoldPoint runs the gate a test set, then sleeps where asked.
 */
#include "platform/fault_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {
std::atomic<long> g_passes{0};

std::mutex g_gateLock;
std::shared_ptr<const HoldGate> g_gate;

std::shared_ptr<const HoldGate> CurrentGate() {
  std::lock_guard lock(g_gateLock);
  return g_gate;
}
}  // namespace

void FaultPoint(const char* name) {
  const char* armed = std::getenv("K7T_FAULT_POINT");
  if (armed == nullptr || *armed == '\0') return;
  const std::string text(armed);
  const std::size_t colon = text.find(':');
  if (text.substr(0, colon) != name) return;
  // Only calls naming the armed point reach the shared counter; without ":n" the first pass kills.
  const long pass = colon == std::string::npos ? 1 : std::atol(text.c_str() + colon + 1);
  if (++g_passes == pass) ::kill(::getpid(), SIGKILL);
}

void SetHoldGate(HoldGate gate) {
  std::lock_guard lock(g_gateLock);
  g_gate = gate ? std::make_shared<const HoldGate>(std::move(gate)) : nullptr;
}

void HoldPoint(const char* name) {
  // The gate is copied out under the lock and called outside it, so a gate that blocks never holds
  // up SetHoldGate.
  if (const std::shared_ptr<const HoldGate> gate = CurrentGate()) (*gate)(name);
  const char* held = std::getenv("K7T_HOLD_POINT");
  if (held == nullptr || std::strcmp(held, name) != 0) return;
  const char* ms = std::getenv("K7T_HOLD_MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms != nullptr ? std::atol(ms) : 0));
}

}  // namespace platform
