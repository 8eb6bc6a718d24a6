/*
 * Reads the monotonic clock in milliseconds truncated to 32 bits, so the count wraps after about
 * 49.7 days and the unsigned subtraction in TicksSince stays correct across the wrap.
 */
#include "platform/tick.h"

#include <chrono>
#include <thread>

namespace platform {

std::uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
