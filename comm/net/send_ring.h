#pragma once
#include <array>
#include <cstdint>

// Blocks waiting to be sent by a socket thread, oldest first. 32 slots; the slot after the
// read index is the next to send, so at most 31 blocks wait. Not locked: the owner locks.
class TSendRing {
 public:
  static constexpr int kSlots = 32;
  static constexpr int kBlockSize = 1024;

  TSendRing() { InitSendRing(); }

  void InitSendRing();
  // 0, or -1 when the block is longer than a slot or the ring is full. `dropInput` travels with
  // the block (see TMplSocket::DropInputAndSend).
  int PushSend(std::int32_t socket, std::int32_t length, const std::uint8_t* data, bool dropInput = false);
  // Takes the oldest block: its socket, and its length through `length` (the buffer's capacity
  // on entry). -1 when the ring is empty, or when the block does not fit the buffer, in which
  // case the block is still taken (dropped) and its socket and length are returned.
  int PopSend(std::int32_t* socket, std::int32_t* length, std::uint8_t* buffer, bool* dropInput = nullptr);
  bool IsEmpty() const { return (readIndex_ + 1) % kSlots == writeIndex_; }
  bool IsFull() const { return writeIndex_ == readIndex_; }

 private:
  struct Slot {
    std::int32_t socket = 0;
    std::uint16_t length = 0;
    bool dropInput = false;
    std::array<std::uint8_t, kBlockSize> data{};
  };
  int writeIndex_ = 0;
  int readIndex_ = kSlots - 1;  // the slot read last
  std::array<Slot, kSlots> slots_{};
};
