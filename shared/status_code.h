#pragma once
#include <cstdint>

// A message-catalog id, which is also the status of almost every routine: 0 is success,
// 1..255 a controller's status, above 255 a host-side failure named by its catalog entry,
// -1 an unspecified failure, any other negative value an errno with bit 31 set.
using StatusCode = std::int32_t;

constexpr StatusCode kStatusOk = 0;
constexpr StatusCode kStatusUnspecified = -1;

// An operating-system error as a status: the code with bit 31 set.
constexpr StatusCode OsErrorStatus(int osError) {
  return static_cast<StatusCode>(static_cast<std::uint32_t>(osError) | 0x80000000u);
}

// True for a status made by OsErrorStatus.
constexpr bool IsOsErrorStatus(StatusCode status) { return status < kStatusUnspecified; }
