/*
 * Holds the request in one lock-free atomic flag, so a signal handler can set it; relaxed order is
 * used, as no other data travels with the flag.
 */
#include "platform/end_request.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace

void RequestProcessEnd() noexcept { g_endRequested.store(true, std::memory_order_relaxed); }

bool ProcessEndRequested() noexcept { return g_endRequested.load(std::memory_order_relaxed); }

void ForgetProcessEndRequest() noexcept { g_endRequested.store(false, std::memory_order_relaxed); }

}  // namespace platform
