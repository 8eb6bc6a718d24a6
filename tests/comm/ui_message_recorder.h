#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "comm/port/mpl_com_port.h"
#include "comm/port/ui_poster.h"

// Stands in for the UI thread's message queue: records what the communication stack posts
// (from any thread) and hands it to the port on the test's thread.
class UiMessageRecorder {
 public:
  TUiPoster Poster() {
    return [this](const TUiMessage& message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
      changed_.notify_all();
    };
  }
  // Waits until a message `msg` (with `param`, unless it is -1) has been posted (at most
  // `limitMs`, a bound for a broken run only), then hands every message posted so far to the
  // port, in order. False when none came.
  bool DeliverThrough(std::uint32_t msg, TMplComPort& port, std::int32_t param = -1, int limitMs = 10000) {
    std::vector<TUiMessage> taken;
    {
      std::unique_lock lock(mutex_);
      auto seen = [&] {
        for (const TUiMessage& m : messages_)
          if (m.msg == msg && (param == -1 || m.param == param)) return true;
        return false;
      };
      if (!changed_.wait_for(lock, std::chrono::milliseconds(limitMs), seen)) return false;
      taken.swap(messages_);
    }
    for (const TUiMessage& m : taken) port.HandleUiMessage(m);
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TUiMessage> messages_;
};
