#pragma once
#include <cstdint>

namespace platform {

// A millisecond clock that can be replaced: code whose waits a test must steer (pauses,
// deadlines of loops that read a line) takes its time from a Clock instead of the tick counter.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32 like TickCount.
  virtual std::uint32_t Now() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;

  // Milliseconds from `since` to now, correct across one wrap of the counter.
  std::uint32_t Since(std::uint32_t since) { return Now() - since; }
};

// The tick counter and a real sleep; lives as long as the program.
Clock& SystemClock();

}  // namespace platform
