#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/packed_date_time.h"
#include "datafile/writer/plc_fifo_file_writer.h"

// Data files for the viewer's tests, written with the program's own data-file writer.
namespace viewer_test {

// Records of eight items: a packed date-time, three 16-bit integers and four floats.
inline TFifoRecordHeader EightItemHeader() {
  TFifoRecordHeader h;
  h.groupCount = 3;
  h.recordSize = 4 + 3 * 2 + 4 * 4;
  h.groups[0] = {fftWord, ffsDateTime, 1};
  h.groups[1] = {fftWord, ffsInt16, 3};
  h.groups[2] = {fftFloat, 1, 4};
  return h;
}

// Record r of block `block`: 13/12/2026 08:00 plus r minutes; integers block*1000 + r, r % 7,
// 42; floats r / 2, -r, 1.5, block.
inline std::vector<std::uint8_t> EightItemRecords(int count, int block = 0) {
  std::vector<std::uint8_t> bytes;
  auto put16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(static_cast<std::uint16_t>(v));
    put16(static_cast<std::uint16_t>(v >> 16));
  };
  auto putFloat = [&](float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(v);
  };
  for (int r = 0; r < count; ++r) {
    const int minutes = 8 * 60 + r;
    put32(MakePackedDateTime(2026, 12, 13, (minutes / 60) % 24, minutes % 60, 0));
    put16(static_cast<std::uint16_t>(block * 1000 + r));
    put16(static_cast<std::uint16_t>(r % 7));
    put16(42);
    putFloat(static_cast<float>(r) / 2);
    putFloat(-static_cast<float>(r));
    putFloat(1.5f);
    putFloat(static_cast<float>(block));
  }
  return bytes;
}

// A data file of `blocks` blocks of `records` records each. True when written.
inline bool WriteDataFile(const std::string& path, int blocks, int records) {
  TPlcFifoFile file;
  for (int b = 0; b < blocks; ++b) {
    if (file.AppendFifoHeader(path, EightItemHeader()) != 0) return false;
    std::vector<std::uint8_t> data = EightItemRecords(records, b);
    const std::uint32_t length = static_cast<std::uint32_t>(data.size());
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 24)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (file.AppendFifoData(path, bytes.data(), bytes.size()) != 0) return false;
  }
  return true;
}

}  // namespace viewer_test
