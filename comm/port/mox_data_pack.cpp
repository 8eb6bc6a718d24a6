#include "comm/port/mox_data_pack.h"

#include <cstring>

void TMoxDataPack::HandOver() {
  std::lock_guard lock(holderLock_);
  holder_ = Holder::Worker;
}

bool TMoxDataPack::Abandon() {
  std::lock_guard lock(holderLock_);
  if (holder_ != Holder::Worker) return false;
  holder_ = Holder::Abandoned;
  return true;
}

bool TMoxDataPack::HeldByWorker() const {
  std::lock_guard lock(holderLock_);
  return holder_ != Holder::Pool;
}

bool TMoxDataPack::SetArgText(const char* text) {
  if (text == nullptr) text = "";
  std::size_t length = std::strlen(text);
  if (length >= argText.size()) return false;
  std::memcpy(argText.data(), text, length + 1);
  return true;
}
