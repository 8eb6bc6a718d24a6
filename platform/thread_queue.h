#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/tick.h"

namespace platform {

// A numbered thread message, as posted between the system's threads.
struct ThreadMessage {
  std::uint32_t msg = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// The wake-up descriptor of a queue: readable while the queue holds messages.
class WakeDescriptor {
 public:
  WakeDescriptor();
  ~WakeDescriptor();
  WakeDescriptor(const WakeDescriptor&) = delete;
  WakeDescriptor& operator=(const WakeDescriptor&) = delete;
  void Raise();
  void Clear();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The message queue of one thread, carrying messages of type Message. Posting never blocks. A
// thread that waits on descriptors (poll) includes WakeFd(), which is readable while the queue
// holds messages.
template <class Message>
class ThreadQueue {
 public:
  ThreadQueue() = default;
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  void Post(const Message& message) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(message);
      if (queue_.size() == 1) wake_.Raise();
    }
    cv_.notify_one();
  }
  // Takes the oldest message; waits up to timeoutMs (kInfinite: no limit) for one. False on time-out.
  bool Wait(Message& out, std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return !queue_.empty(); };
    if (timeoutMs == kInfinite)
      cv_.wait(lock, ready);
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
      return false;
    PopFront(out);
    return true;
  }
  // Takes the oldest message without waiting (and without a timed wait that ends at once, so a
  // loop that looks after every wake-up costs no system call when the queue is empty).
  bool Take(Message& out) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    PopFront(out);
    return true;
  }
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  int WakeFd() const { return wake_.Fd(); }

 private:
  // Under mutex_.
  void PopFront(Message& out) {
    out = queue_.front();
    queue_.pop_front();
    if (queue_.empty()) wake_.Clear();
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Message> queue_;
  WakeDescriptor wake_;
};

// The queue of numbered messages.
class ThreadMessageQueue : public ThreadQueue<ThreadMessage> {
 public:
  using ThreadQueue<ThreadMessage>::Post;
  void Post(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    Post(ThreadMessage{msg, wParam, lParam});
  }
};

}  // namespace platform
