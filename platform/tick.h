#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Milliseconds since an arbitrary start, wrapping at 2^32 like the tick counter it replaces.
std::uint32_t TickCount();

// Milliseconds from `since` to now, correct across one wrap of the counter.
inline std::uint32_t TicksSince(std::uint32_t since) { return TickCount() - since; }

void SleepMs(std::uint32_t ms);

}  // namespace platform
