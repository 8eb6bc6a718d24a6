/*
 * Turns a decoded data-file item into the cell value the report writes, together with a status
 * that says whether the item had a value. FifoItemCell picks the conversion by the item's kind and
 * subtype. Date-times go through PackedDateTimeDays, which gives a serial day count. Floats go
 * through ShortestDecimalValue.
 */
#include "viewer/calc/fifo_item_cell.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "datafile/packed_date_time.h"
#include "viewer/calc/calc_status.h"

namespace {

// The double nearest the shortest decimal text that reads back as `number`: a float item
// that the controller got from 20.1 is 20.1 in the report, not 20.1000003814697.
double ShortestDecimalValue(float number) {
  char text[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float. When
  // that fails, the plain widening from the line below stays as the result.
  auto written = std::to_chars(text, text + sizeof text, number);
  double value = static_cast<double>(number);
  if (written.ec == std::errc()) std::from_chars(text, written.ptr, value);
  return value;
}

}  // namespace

std::optional<double> PackedDateTimeDays(std::uint32_t packed) {
  using namespace std::chrono;
  const year_month_day date{year(GetYear(packed)), month(static_cast<unsigned>(GetMonth(packed))),
                            day(static_cast<unsigned>(GetDay(packed)))};
  const int hour = GetHour(packed), minute = GetMinute(packed), second = GetSecond(packed);
  // date.ok() rejects days that no month has, such as 31 February, so such a packed value gives
  // nothing instead of rolling over into the next month.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const sys_days base = year_month_day{year(1899), month(12), day(30)};
  // 1 January 1900 lies 2 days after the base, so it gives 2.0; at 12:00:00 the next line adds
  // 43200 / 86400 = 0.5, giving 2.5.
  const double days = static_cast<double>((sys_days(date) - base).count());
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

CellValue FifoItemCell(const FifoItem& item, StatusCode& status) {
  // The status starts as bad data so that every return of kUnknownCell reports it. Only the
  // branches that accept the item set kStatusOk.
  status = kReportBadData;
  if (!item.fits) return kUnknownCell;
  switch (item.kind) {
    case FifoItemKind::Byte:
      if (item.subtype != 1) return kUnknownCell;
      status = kStatusOk;
      return static_cast<std::uint8_t>(item.raw);
    case FifoItemKind::Int16:
      status = kStatusOk;
      // Narrows raw to an unsigned 16-bit value, so the cell never holds a negative number.
      return static_cast<std::uint16_t>(item.raw);
    case FifoItemKind::DateTime:
      if (auto when = PackedDateTimeDays(item.raw)) {
        status = kStatusOk;
        return CellDateTime{*when, DateDisplay::DateAndTime};
      }
      return kUnknownCell;
    case FifoItemKind::Text:
      status = kStatusOk;
      return item.text;
    case FifoItemKind::Float:
      // No cell can show a NaN or an infinity.
      if (item.subtype != 1 || !std::isfinite(item.Float())) return kUnknownCell;
      status = kStatusOk;
      return ShortestDecimalValue(item.Float());
    case FifoItemKind::Integer:
    // Integer and None kinds have no cell; they leave the switch and end as unknown with bad data.
    case FifoItemKind::None: break;
  }
  return kUnknownCell;
}
