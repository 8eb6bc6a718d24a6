#pragma once
#include <functional>
#include <string_view>

namespace platform {

// Crash tests kill the program at chosen points of its work. When the environment variable
// K7T_FAULT_POINT names this point ("name", or "name:n" for its n-th pass, counted from 1),
// the process ends here at once with SIGKILL, as a power cut or kill -9 would end it. Without
// the variable nothing happens.
void FaultPoint(const char* name);

// Tests stand for a slow disk or a busy worker by holding threads at a chosen point: when the
// environment variable K7T_HOLD_POINT names this point, every pass sleeps K7T_HOLD_MS
// milliseconds there. Without the variable nothing happens.
void HoldPoint(const char* name);

// A test in the process orders its threads by construction: while a gate is set, every thread
// that passes a hold point first calls it with the point's name, and goes on once it returns.
// An empty gate removes it; a thread inside the gate it replaces finishes with that one.
using HoldGate = std::function<void(std::string_view name)>;
void SetHoldGate(HoldGate gate);

}  // namespace platform
