#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The record description that starts every block of a data file: 24 bytes, little-endian.
//
//   0  file-spec variable (controller text variable naming the file; 255 = none)
//   1  group count (0..5)
//   2  record size in bytes (0..512)
//   4 + 4g  group g: item type (<4), item subtype (<6), item count (16 bits, 0..255)

constexpr std::size_t kFifoRecordHeaderSize = 24;
constexpr std::size_t kFifoGroupSlots = 5;
constexpr std::uint8_t kFifoNoFileSpecVariable = 255;
constexpr std::uint8_t kFifoMaxGroupCount = 5;
constexpr std::uint16_t kFifoMaxRecordSize = 512;
constexpr std::uint8_t kFifoTypeLimit = 4;     // types are below this
constexpr std::uint8_t kFifoSubtypeLimit = 6;  // subtypes are below this
constexpr std::uint16_t kFifoMaxItemCount = 255;

// Item types of a record and, for type fftWord, the subtypes that give it a meaning.
enum FifoFieldType : std::uint8_t {
  fftByte = 0,     // 1 byte: flag or small number (any subtype)
  fftWord = 1,     // meaning by subtype below
  fftFloat = 2,    // 4 bytes: IEEE-754 single precision
  fftInteger = 3,  // 4 bytes: signed 32-bit integer
};
enum FifoFieldSubtype : std::uint8_t {
  ffsInt16 = 1,     // 2 bytes: 16-bit integer
  ffsDateTime = 2,  // 4 bytes: packed date-time
  ffsText = 5,      // 50 bytes: length byte n, then n characters (Windows-1252)
};
constexpr std::size_t kFifoTextItemSize = 50;

struct TFifoRecordHeader {
  struct Group {
    std::uint8_t type = 0;
    std::uint8_t subtype = 0;
    std::uint16_t count = 0;
    bool operator==(const Group&) const = default;
  };
  std::uint8_t fileSpecVar = kFifoNoFileSpecVariable;
  std::uint8_t groupCount = 0;
  std::uint16_t recordSize = 0;
  std::array<Group, kFifoGroupSlots> groups{};

  bool operator==(const TFifoRecordHeader&) const = default;
};

using FifoRecordHeaderBytes = std::array<std::uint8_t, kFifoRecordHeaderSize>;

// The 24 bytes of a header as stored in a data file.
FifoRecordHeaderBytes EncodeFifoRecordHeader(const TFifoRecordHeader& header);

// Reads the little-endian values at `p`.
inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
