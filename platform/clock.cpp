/*
 * SystemClock hands out one TickClock, made on first use, whose time and sleeps come straight from
 * TickCount and SleepMs.
 */
#include "platform/clock.h"

#include "platform/tick.h"

namespace platform {

namespace {

class TickClock final : public Clock {
 public:
  std::uint32_t Now() override { return TickCount(); }
  void Sleep(std::uint32_t ms) override { SleepMs(ms); }
};

}  // namespace

Clock& SystemClock() {
  static TickClock clock;
  return clock;
}

}  // namespace platform
