/*
 * Tracks who holds a pooled pack, changing state only under holderLock_. HandOver marks it Queued,
 * and Start turns it Running or sends a withdrawn pack back to Pool. GiveUp withdraws a queued
 * pack or abandons a running one, and HeldByWorker is true for any state but Pool.
 */
#include "comm/port/mox_data_pack.h"

#include <cstring>

void TMoxDataPack::HandOver() {
  std::lock_guard lock(holderLock_);
  holder_ = Holder::Queued;
}

bool TMoxDataPack::Start() {
  std::lock_guard lock(holderLock_);
  if (holder_ == Holder::Withdrawn) {
    holder_ = Holder::Pool;
    return false;
  }
  holder_ = Holder::Running;
  return true;
}

TMoxDataPack::GivenUp TMoxDataPack::GiveUp(bool waitWhileRunning) {
  std::lock_guard lock(holderLock_);
  switch (holder_) {
    case Holder::Queued:
      holder_ = Holder::Withdrawn;
      return GivenUp::Withdrawn;
    case Holder::Running:
      // The state stays Running, so Finish still replies to the caller that keeps waiting.
      if (waitWhileRunning) return GivenUp::Running;
      holder_ = Holder::Abandoned;
      return GivenUp::Abandoned;
    default:
      return GivenUp::Finished;
  }
}

bool TMoxDataPack::HeldByWorker() const {
  std::lock_guard lock(holderLock_);
  return holder_ != Holder::Pool;
}

bool TMoxDataPack::SetArgText(const char* text) {
  if (text == nullptr) text = "";
  std::size_t length = std::strlen(text);
  // The copy includes the terminating NUL, so at most 4095 characters fit.
  if (length >= argText.size()) return false;
  std::memcpy(argText.data(), text, length + 1);
  return true;
}
