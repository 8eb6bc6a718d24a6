#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/tick.h"

namespace platform {

using CriticalSection = std::recursive_mutex;

// An event object: manual reset stays signalled until Reset; auto reset releases one waiter.
class Event {
 public:
  explicit Event(bool manualReset, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within timeoutMs (kInfinite waits for ever).
  bool Wait(std::uint32_t timeoutMs);
  bool IsSet() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  const bool manual_;
  bool set_;
};

}  // namespace platform
