/*
 * Maps an item's type and subtype to what it holds and how many bytes it takes, then decodes one
 * item's bytes into a FifoItem. FifoItemWalker keeps a group, an index and a byte offset across
 * calls, so each Next resumes where the last one stopped. The offset advances by each item's
 * width.
 */
#include "datafile/fifo_item.h"

#include <algorithm>
#include <bit>

#include "platform/codepage.h"

namespace {

FifoItemKind KindOf(std::uint8_t type, std::uint8_t subtype) {
  switch (type) {
    case fftByte: return FifoItemKind::Byte;
    // For fftWord the subtype alone picks the kind. An unknown subtype gives None, and with it
    // width 0.
    case fftWord:
      return subtype == ffsInt16      ? FifoItemKind::Int16
             : subtype == ffsDateTime ? FifoItemKind::DateTime
             : subtype == ffsText     ? FifoItemKind::Text
                                      : FifoItemKind::None;
    case fftFloat: return FifoItemKind::Float;
    case fftInteger: return FifoItemKind::Integer;
    default: return FifoItemKind::None;
  }
}

std::size_t WidthOf(FifoItemKind kind) {
  switch (kind) {
    case FifoItemKind::Byte: return 1;
    case FifoItemKind::Int16: return 2;
    case FifoItemKind::DateTime:
    case FifoItemKind::Float:
    case FifoItemKind::Integer: return 4;
    case FifoItemKind::Text: return kFifoTextItemSize;
    case FifoItemKind::None: break;
  }
  // Reached only for None, whose width 0 leaves the walker's offset where it was.
  return 0;
}

}  // namespace

std::size_t FifoItemWidth(std::uint8_t type, std::uint8_t subtype) { return WidthOf(KindOf(type, subtype)); }

// bit_cast reinterprets raw's four bytes as a float; nothing is converted numerically.
float FifoItem::Float() const { return std::bit_cast<float>(raw); }

void DecodeFifoItem(std::uint8_t type, std::uint8_t subtype, const std::uint8_t* bytes, std::size_t room,
                    FifoItem& item) {
  item.type = type;
  item.subtype = subtype;
  item.kind = KindOf(type, subtype);
  item.width = WidthOf(item.kind);
  item.fits = item.width <= room;
  // Cleared first so that an item reused across calls keeps nothing from the previous decode.
  item.raw = 0;
  item.text.clear();
  // A width-0 item always fits, even in room 0, and returns here without touching `bytes`, which
  // may then be null.
  if (!item.fits || item.width == 0) return;
  switch (item.kind) {
    case FifoItemKind::Byte: item.raw = bytes[0]; break;
    case FifoItemKind::Int16: item.raw = LoadLe16(bytes); break;
    case FifoItemKind::Text: {
      // The length byte is capped so the text never runs past the item's fixed width: a length
      // byte of 255 still reads only kFifoTextItemSize - 1 characters.
      const std::size_t n = std::min<std::size_t>(bytes[0], kFifoTextItemSize - 1);
      const auto* first = reinterpret_cast<const char*>(bytes + 1);
      item.text = platform::Cp1252ToUtf8(std::string(first, std::find(first, first + n, '\0')));
      break;
    }
    // DateTime, Float and Integer all read four little-endian bytes into raw.
    default: item.raw = LoadLe32(bytes); break;
  }
}

bool FifoItemWalker::Next(FifoItem& item) {
  // The count is clamped to the slots there are, so a header with a larger groupCount cannot index
  // past its groups.
  const int groups = std::min<int>(header_.groupCount, kFifoGroupSlots);
  for (; group_ < groups; ++group_, index_ = 0) {
    const auto& group = header_.groups[static_cast<std::size_t>(group_)];
    if (index_ >= group.count) continue;
    // offset_ never passes size_ (it grows only by a width that fit and is otherwise set to
    // size_), so the room never wraps. A null pointer is passed for an empty record to avoid
    // arithmetic on null.
    DecodeFifoItem(group.type, group.subtype, size_ == 0 ? nullptr : record_ + offset_, size_ - offset_, item);
    item.group = group_;
    item.index = index_++;
    item.groupItems = group.count;
    item.offset = offset_;
    // An item that does not fit moves the offset to the end, leaving room 0 for every later item.
    offset_ = item.fits ? offset_ + item.width : size_;
    return true;
  }
  return false;
}
