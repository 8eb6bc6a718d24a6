/*
 * Packs and unpacks the controller's 32-bit date-time. Each field sits at a fixed shift under its
 * own mask, and day, month and year are stored offset, so that all-zero bits read back as 1
 * January 2000, 00:00:00.
 */
#include "datafile/packed_date_time.h"

#include "datafile/fifo_record_header.h"

namespace {
int Field(std::uint32_t packed, int shift, std::uint32_t mask) { return static_cast<int>((packed >> shift) & mask); }
std::uint32_t Put(int value, int shift, std::uint32_t mask) {
  return (static_cast<std::uint32_t>(value) & mask) << shift;
}
}  // namespace

std::uint32_t PackedDateTime(const std::uint8_t* item) { return LoadLe32(item); }

int GetSecond(std::uint32_t packed) { return Field(packed, 0, 0x3F); }
int GetMinute(std::uint32_t packed) { return Field(packed, 6, 0x3F); }
int GetHour(std::uint32_t packed) { return Field(packed, 12, 0x1F); }
int GetDay(std::uint32_t packed) { return Field(packed, 17, 0x1F) + 1; }
int GetMonth(std::uint32_t packed) { return Field(packed, 22, 0x0F) + 1; }
int GetYear(std::uint32_t packed) { return Field(packed, 26, 0x3F) + 2000; }

std::uint32_t MakePackedDateTime(int year, int month, int day, int hour, int minute, int second) {
  // Out-of-range inputs wrap rather than fail: year 2064 stores 64 & 0x3F = 0 and reads back as
  // 2000.
  return Put(second, 0, 0x3F) | Put(minute, 6, 0x3F) | Put(hour, 12, 0x1F) | Put(day - 1, 17, 0x1F) |
         Put(month - 1, 22, 0x0F) | Put(year - 2000, 26, 0x3F);
}
