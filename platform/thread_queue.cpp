#include "platform/thread_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace platform {

ThreadMessageQueue::ThreadMessageQueue() { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

ThreadMessageQueue::~ThreadMessageQueue() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ThreadMessageQueue::Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({msg, wParam, lParam});
    if (queue_.size() == 1 && wakeFd_ >= 0) {
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
    }
  }
  cv_.notify_one();
}

bool ThreadMessageQueue::Wait(ThreadMessage& out, std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !queue_.empty(); };
  if (timeoutMs == kInfinite)
    cv_.wait(lock, ready);
  else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return false;
  out = queue_.front();
  queue_.pop_front();
  if (queue_.empty() && wakeFd_ >= 0) {
    std::uint64_t drained;
    [[maybe_unused]] auto n = read(wakeFd_, &drained, sizeof drained);
  }
  return true;
}

std::size_t ThreadMessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace platform
