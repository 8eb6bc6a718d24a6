#pragma once
#include <utility>

#include "platform/fault_point.h"

// Sets the gate of the hold points (platform/fault_point.h) for the life of the object, so that a
// test orders its threads at those points by construction. Every thread the gate holds must have
// been let go before the object goes.
class ScopedHoldGate {
 public:
  explicit ScopedHoldGate(platform::HoldGate gate) { platform::SetHoldGate(std::move(gate)); }
  ~ScopedHoldGate() { platform::SetHoldGate({}); }
  ScopedHoldGate(const ScopedHoldGate&) = delete;
  ScopedHoldGate& operator=(const ScopedHoldGate&) = delete;
};
