// The walk through a record's items, on records cut short at every length.
#include "datafile/fifo_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<FifoItem> Walk(const TFifoRecordHeader& header, const std::uint8_t* record, std::size_t size) {
  std::vector<FifoItem> items;
  FifoItemWalker walker(header, record, size);
  for (FifoItem item; walker.Next(item);) items.push_back(item);
  return items;
}

}  // namespace

// Two items of each type and subtype, then a byte: at every cut of the record the items whose
// bytes lie before the cut fit, none after the first that does not, and nothing past the cut is
// read (each record is a heap block of exactly its size, so a sanitizer run sees any overread).
TEST(FifoItems, ARecordCutShortIsNeverReadPastItsEnd) {
  constexpr std::uint8_t kMarker = 7;
  for (std::uint8_t type = 0; type <= kFifoTypeLimit; ++type) {
    for (std::uint8_t subtype = 0; subtype < kFifoSubtypeLimit; ++subtype) {
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(subtype));
      TFifoRecordHeader header;
      header.groupCount = 2;
      header.groups[0] = {type, subtype, 2};
      header.groups[1] = {fftByte, 1, 1};
      const std::size_t width = FifoItemWidth(type, subtype);
      const std::size_t full = 2 * width + 1;
      header.recordSize = static_cast<std::uint16_t>(full);
      for (std::size_t size = 0; size <= full; ++size) {
        SCOPED_TRACE(size);
        auto record = std::make_unique<std::uint8_t[]>(size);
        for (std::size_t i = 0; i < size; ++i) record[i] = i + 1 == full ? kMarker : 0x41;
        const auto items = Walk(header, size == 0 ? nullptr : record.get(), size);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].fits, width <= size);
        EXPECT_EQ(items[1].fits, 2 * width <= size);
        EXPECT_EQ(items[2].fits, size == full);
        EXPECT_EQ(items[2].raw, size == full ? kMarker : 0u);
        for (const FifoItem& item : items) {
          if (item.kind == FifoItemKind::Text && item.fits) {
            EXPECT_EQ(item.text, std::string(49, 'A')) << "the length byte 0x41 is cut to what the item holds";
          }
        }
      }
    }
  }
}
