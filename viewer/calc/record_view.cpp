/*
 * Builds the record debug view's texts and moves for one block of data-file records. Each item is
 * decoded through FifoItemCell, as the report decodes it, and then formatted with the user's
 * locale. The move functions keep a position only where a whole record lies inside the block.
 */
#include "viewer/calc/record_view.h"

#include <algorithm>

#include "datafile/fifo_item.h"
#include "datafile/fifo_item_text.h"
#include "viewer/calc/fifo_item_cell.h"

namespace viewer {

namespace {

std::string ValueText(const CellValue& value, const FifoItem& item, const platform::LocaleFormat& locale) {
  if (const auto* byte = std::get_if<std::uint8_t>(&value)) return std::to_string(*byte);
  if (const auto* word = std::get_if<std::uint16_t>(&value)) return std::to_string(*word);
  // Only Float items produce a double, so this formats a single-precision number in general form
  // with the locale's decimal separator.
  if (const auto* number = std::get_if<double>(&value)) return FormatGeneralFloat(*number, locale.decimalSeparator);
  // Formats the packed raw value itself, not the day count that the cell holds.
  if (std::holds_alternative<CellDateTime>(value)) return FormatPackedDateTime(item.raw, locale);
  return std::get<std::string>(value);
}

bool WithinBlock(std::int64_t position, std::uint16_t recordSize, std::uint32_t length) {
  // With length 100 and recordSize 20, position 80 is accepted (80 + 20 = 100) while 90 is
  // rejected (90 + 20 = 110).
  return position >= 0 && recordSize > 0 && position + recordSize <= static_cast<std::int64_t>(length);
}

}  // namespace

int RecordItemCount(const TFifoRecordHeader& header) {
  int count = 0;
  // groupCount is clamped to the number of slots, so a larger count in the header never indexes
  // past the groups array.
  const int groups = std::min<int>(header.groupCount, kFifoGroupSlots);
  for (int g = 0; g < groups; ++g) count += header.groups[static_cast<std::size_t>(g)].count;
  return count;
}

std::vector<std::string> RecordItemTexts(const TFifoRecordHeader& header, const std::uint8_t* records,
                                         std::uint32_t length, std::int64_t offset) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(RecordItemCount(header)));
  const platform::LocaleFormat locale = platform::UserLocaleFormat();
  // The record runs for its size from the offset, cut at the end of the block's data; an
  // offset outside the block leaves it empty.
  const std::uint8_t* record = nullptr;
  std::size_t size = 0;
  if (records != nullptr && offset >= 0 && offset <= static_cast<std::int64_t>(length)) {
    record = records + offset;
    // Offset 90 with recordSize 20 and length 100 gives a size of 10. Offset 100 gives 0, so the
    // walker sees no bytes.
    size = static_cast<std::size_t>(std::min<std::int64_t>(offset + header.recordSize, length) - offset);
  }
  FifoItemWalker items(header, record, size);
  FifoItem item;
  while (items.Next(item)) {
    StatusCode status = kStatusOk;
    const CellValue value = FifoItemCell(item, status);
    // A failed item still takes its own place in the list, so the texts keep one entry per item,
    // in the walker's order.
    texts.push_back(status == kStatusOk ? ValueText(value, item, locale) : kFailToConvert);
  }
  return texts;
}

std::int64_t NextRecordPosition(std::int64_t position, std::int64_t step, std::uint16_t recordSize,
                                std::uint32_t length) {
  const std::int64_t candidate = position + step * recordSize;
  // From position 40, step 2 and recordSize 20 in a 100-byte block, the candidate 80 is taken;
  // step 3 would give 100, which leaves no whole record, so the position stays at 40.
  return WithinBlock(candidate, recordSize, length) ? candidate : position;
}

std::int64_t PreviousRecordPosition(std::int64_t position, std::int64_t step, std::uint16_t recordSize,
                                    std::uint32_t length) {
  const std::int64_t candidate = position - step * recordSize;
  return WithinBlock(candidate, recordSize, length) ? candidate : position;
}

}  // namespace viewer
