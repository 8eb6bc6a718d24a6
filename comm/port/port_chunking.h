#pragma once
#include <cstdint>

// How the port splits requests that do not fit one frame. The data field of one frame is at
// most MAX_DATA_FRAME_LEN bytes: a read of variables carries that many bytes of items in its
// reply, a write the 3-byte item address and count besides its items, a memory read that many
// bytes. A frame carries at most 249 data bytes.

constexpr int kMaxFrameDataBytes = 249;

// Bytes of one item of a variable type (0 R, 1 M, 2 D, 3 L); 0 for an unknown type.
constexpr int VariableItemSize(int type) {
  constexpr int sizes[] = {1, 2, 4, 4};
  return type >= 0 && type <= 3 ? sizes[type] : 0;
}

// Items per chunk of a variable transfer; 0 when the frame length cannot carry one item or
// lies beyond what a frame carries (the transfer is then refused, never sent in empty chunks).
constexpr int VariableChunkItems(int maxDataFrameLen, int itemSize, bool write) {
  if (maxDataFrameLen < 1 || maxDataFrameLen > kMaxFrameDataBytes || itemSize < 1) return 0;
  int room = write ? maxDataFrameLen - 3 : maxDataFrameLen;
  return room >= itemSize ? room / itemSize : 0;
}

// Bytes per chunk of a memory read; 0 when the frame length is refused.
constexpr int MemoryChunkBytes(int maxDataFrameLen) {
  return maxDataFrameLen >= 1 && maxDataFrameLen <= kMaxFrameDataBytes ? maxDataFrameLen : 0;
}
