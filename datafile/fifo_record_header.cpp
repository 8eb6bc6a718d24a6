/*
 * Writes a record header as its 24 stored bytes, all five group slots included, the inverse of
 * ParseFifoRecordHeader; no field is range-checked here.
 */
#include "datafile/fifo_record_header.h"

FifoRecordHeaderBytes EncodeFifoRecordHeader(const TFifoRecordHeader& header) {
  FifoRecordHeaderBytes raw{};
  raw[0] = header.fileSpecVar;
  raw[1] = header.groupCount;
  // Low byte first: a record size of 300 (0x012C) stores 0x2C, then 0x01.
  raw[2] = static_cast<std::uint8_t>(header.recordSize);
  raw[3] = static_cast<std::uint8_t>(header.recordSize >> 8);
  for (std::size_t g = 0; g < kFifoGroupSlots; ++g) {
    const auto& group = header.groups[g];
    raw[4 + 4 * g] = group.type;
    raw[5 + 4 * g] = group.subtype;
    raw[6 + 4 * g] = static_cast<std::uint8_t>(group.count);
    raw[7 + 4 * g] = static_cast<std::uint8_t>(group.count >> 8);
  }
  return raw;
}
