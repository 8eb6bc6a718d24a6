#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/fifo_record_header.h"

namespace viewer {

// The record debug view's side of a data-file block: the texts of one record's items, decoded
// as the report decodes them (viewer/calc/fifo_item_cell.h), and the moves between records.

// What an item that cannot be decoded shows.
inline constexpr const char* kFailToConvert = "Fail to convert data";

// Items of a record: the item counts of the groups in use.
int RecordItemCount(const TFifoRecordHeader& header);

// One text per item of the record that starts `offset` bytes into a block's records (`length`
// bytes at `records`): a byte in decimal, a 16-bit value in decimal, a date-time as
// "dd/mm/yyyy hh:mm:ss" with the locale's separators, a text, a single-precision number in
// general form. An item that the report shows as unknown, or that does not lie within the
// record and the block's data, reads kFailToConvert; the next item is decoded where the report
// would decode it. Nothing outside the block is read, whatever the offset.
std::vector<std::string> RecordItemTexts(const TFifoRecordHeader& header, const std::uint8_t* records,
                                         std::uint32_t length, std::int64_t offset);

// Where Next and Previous move from `position` (bytes from the block's start) by `step`
// records of `recordSize` bytes; the position stays when the move would leave the block's
// whole records.
std::int64_t NextRecordPosition(std::int64_t position, std::int64_t step, std::uint16_t recordSize,
                                std::uint32_t length);
std::int64_t PreviousRecordPosition(std::int64_t position, std::int64_t step, std::uint16_t recordSize,
                                    std::uint32_t length);

}  // namespace viewer
