/*
 * A fixed ring of 32 send blocks: PushSend fills the slot at the write index, and PopSend empties
 * the slot after the read index. One slot always stays unused, so equal indices mean full and at
 * most 31 blocks wait.
 */
#include "comm/net/send_ring.h"

#include <cstring>

void TSendRing::InitSendRing() {
  writeIndex_ = 0;
  // The read index one behind the write index means empty: (31 + 1) % 32 == 0.
  readIndex_ = kSlots - 1;
}

int TSendRing::PushSend(std::int32_t socket, std::int32_t length, const std::uint8_t* data, bool dropInput) {
  if (length < 0 || length > kBlockSize || IsFull()) return -1;
  Slot& slot = slots_[writeIndex_];
  slot.socket = socket;
  // The length was checked to be at most 1024, so 16 bits hold it.
  slot.length = static_cast<std::uint16_t>(length);
  slot.dropInput = dropInput;
  if (length > 0) std::memcpy(slot.data.data(), data, static_cast<std::size_t>(length));
  writeIndex_ = (writeIndex_ + 1) % kSlots;
  return 0;
}

int TSendRing::PopSend(std::int32_t* socket, std::int32_t* length, std::uint8_t* buffer, bool* dropInput) {
  if (IsEmpty()) return -1;
  int index = (readIndex_ + 1) % kSlots;
  const Slot& slot = slots_[index];
  readIndex_ = index;
  std::int32_t capacity = *length;
  *socket = slot.socket;
  *length = slot.length;
  if (dropInput != nullptr) *dropInput = slot.dropInput;
  if (capacity > kBlockSize || capacity < slot.length) return -1;
  std::memcpy(buffer, slot.data.data(), slot.length);
  return 0;
}
