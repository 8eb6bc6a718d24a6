#pragma once
#include <cstdint>

// Counters of the link layer's tries, 14 consecutive 32-bit values; the worker hands out the
// block's address when it opens the link.
enum TLinkStatIndex : int {
  kStatReserved0 = 0,
  kStatLastFailure = 1,    // result of the last failed try (catalog id)
  kStatPortResets = 2,     // serial port resets by the fail counter
  kStatTries = 3,          // frames sent
  kStatFailedTries = 4,
  kStatTimeouts = 5,       // kLinkFrameTimeout
  kStatParity = 6,         // kMoxRxParity
  kStatOverrun = 7,        // kMoxRxOverrun
  kStatFraming = 8,        // kMoxRxFraming
  kStatCrc = 9,            // kLinkCrcError
  kStatOther = 10,         // any other result; every failed Ethernet try
  kStatStartByte = 11,     // kLinkStartByteError
  kStatCommandFrame = 12,  // kLinkCommandFrame
  kStatReserved13 = 13,
  kLinkStatCount = 14,
};

struct TLinkStatistics {
  std::int32_t counter[kLinkStatCount];
};
static_assert(sizeof(TLinkStatistics) == 56);
