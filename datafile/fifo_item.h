#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "datafile/fifo_record_header.h"

// The items of a record: how wide each is and what it holds. Every reader of records (the
// separated-text copy, the report, the record view) walks them here and only formats what it
// gets, so an item type is known in this one place.

// Bytes an item takes in its record: 0 for type fftWord of a subtype without meaning and for a
// type beyond the known ones; the next item then starts at the same byte.
std::size_t FifoItemWidth(std::uint8_t type, std::uint8_t subtype);

// What an item holds, by its type (and for fftWord its subtype). The subtype of the other types
// is kept in the item for the reader to judge.
enum class FifoItemKind : std::uint8_t {
  None,      // no meaning and no bytes
  Byte,      // fftByte
  Int16,     // fftWord ffsInt16
  DateTime,  // fftWord ffsDateTime: a packed date-time
  Text,      // fftWord ffsText
  Float,     // fftFloat: IEEE-754 single precision
  Integer,   // fftInteger: signed 32-bit
};

struct FifoItem {
  std::uint8_t type = 0;
  std::uint8_t subtype = 0;
  FifoItemKind kind = FifoItemKind::None;
  int group = 0;       // its group slot
  int index = 0;       // its place in the group, from 0
  int groupItems = 0;  // the items of its group
  std::size_t offset = 0;  // where it starts in the record
  std::size_t width = 0;
  // Its bytes lie within the record; the value below is read only then.
  bool fits = false;
  // Byte, Int16, DateTime, Float, Integer: the little-endian value of its bytes.
  std::uint32_t raw = 0;
  // Text: the characters after the length byte (at most 49, ending early at a NUL), as UTF-8.
  std::string text;

  std::int16_t Int16() const { return static_cast<std::int16_t>(raw); }
  std::int32_t Integer() const { return static_cast<std::int32_t>(raw); }
  float Float() const;
};

// One item of the given type and subtype at `bytes`, with `room` bytes before the end of its
// record. `bytes` may be null when `room` is 0.
void DecodeFifoItem(std::uint8_t type, std::uint8_t subtype, const std::uint8_t* bytes, std::size_t room,
                    FifoItem& item);

// The items of one record in order: the groups in use (at most five), the items of each. An
// item that does not fit leaves the walk at the end of the record, so every later item with
// bytes fails too; nothing outside the `size` bytes at `record` is read.
class FifoItemWalker {
 public:
  FifoItemWalker(const TFifoRecordHeader& header, const std::uint8_t* record, std::size_t size)
      : header_(header), record_(record), size_(record == nullptr ? 0 : size) {}

  // The next item into `item`; false after the last.
  bool Next(FifoItem& item);

 private:
  const TFifoRecordHeader& header_;
  const std::uint8_t* record_;
  std::size_t size_;
  std::size_t offset_ = 0;
  int group_ = 0;
  int index_ = 0;
};
