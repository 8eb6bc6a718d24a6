#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <condition_variable>

#include "platform/tick.h"

namespace platform {

// A numbered thread message, as posted between the system's threads.
struct ThreadMessage {
  std::uint32_t msg = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// The message queue of one worker thread. Posting never blocks. A thread that waits on
// descriptors (poll) includes WakeFd(), which is readable while the queue holds messages.
class ThreadMessageQueue {
 public:
  ThreadMessageQueue();
  ~ThreadMessageQueue();
  ThreadMessageQueue(const ThreadMessageQueue&) = delete;
  ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

  void Post(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
  // Takes the oldest message; waits up to timeoutMs for one. False on time-out.
  bool Wait(ThreadMessage& out, std::uint32_t timeoutMs);
  // Takes the oldest message without waiting.
  bool Take(ThreadMessage& out) { return Wait(out, 0); }
  std::size_t Size() const;
  int WakeFd() const { return wakeFd_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ThreadMessage> queue_;
  int wakeFd_ = -1;
};

}  // namespace platform
