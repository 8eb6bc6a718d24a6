#include "viewer/calc/xls_report.h"

#include <bit>
#include <charconv>
#include <climits>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "datafile/packed_date_time.h"
#include "platform/codepage.h"

namespace {

// Rows written per office call: large enough to make the call count small, small enough to
// keep each call well inside its time limit.
constexpr int kRowsPerWrite = 2048;
// No workbook has more rows than this; rows beyond it are not laid out at all.
constexpr std::int64_t kRowLimit = 1 << 24;

const CellValue kUnknown = std::string("?");

// Item widths in bytes; 0 for an item that takes no room.
std::size_t ItemWidth(int type, int subtype) {
  switch (type) {
    case fftByte: return 1;
    case fftWord:
      return subtype == ffsInt16 ? 2 : subtype == ffsDateTime ? 4 : subtype == ffsText ? kFifoTextItemSize : 0;
    case fftFloat: return 4;
    case fftInteger: return 4;  // shown as "?", but its bytes are its own
    default: return 0;
  }
}

// The double nearest the shortest decimal text that reads back as `number`: a float item
// that the controller got from 20.1 is 20.1 in the report, not 20.1000003814697.
double ShortestDecimalValue(float number) {
  char text[32];
  auto written = std::to_chars(text, text + sizeof text, number);
  double value = static_cast<double>(number);
  if (written.ec == std::errc()) std::from_chars(text, written.ptr, value);
  return value;
}

bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

StatusCode TXlsReport::OpenTemplate(const std::string& templatePath) {
  ClearFailureReason();
  if (templatePath.empty()) return kReportNoTemplate;
  CloseWorkbook();
  templateSheet_.reset();
  templatePath_.clear();
  SetActive(true);
  StatusCode status = OpenWorkbook(templatePath);
  if (status != kStatusOk && OfficeLost()) {
    // The office kept from the report before has died or hung since: start a new one.
    SetActive(true);
    status = OpenWorkbook(templatePath);
  }
  if (status == kStatusOk) {
    templateSheet_ = CurrentSheet();
    templatePath_ = templatePath;
  }
  return Checked(status);
}

StatusCode TXlsReport::Checked(StatusCode status) const {
  return status != kStatusOk && OfficeLost() ? kCalcOfficeStopped : status;
}

StatusCode TXlsReport::SaveReport(const std::string& reportPath) {
  ClearFailureReason();
  if (reportPath.empty()) return kReportNoReportFile;
  // The template sheet is active again in the report; a failure here costs only that.
  if (templateSheet_) ActivateSheet(templateSheet_);
  StatusCode status = !templatePath_.empty() && SameFile(reportPath, templatePath_) ? kCalcSaveFailed
                                                                                      : SaveWorkbookAs(reportPath);
  status = Checked(status);
  if (keepOffice_) {
    CloseWorkbook();
  } else {
    SetActive(false);
  }
  return status;
}

StatusCode TXlsReport::WriteFifoBlock(const std::string& sheetName, const std::string& startCell,
                                      const std::uint8_t* records, std::uint32_t length,
                                      const TFifoRecordHeader& header, bool splitDateTime) {
  ClearFailureReason();
  return Checked(WriteBlock(sheetName, startCell, records, length, header, splitDateTime));
}

StatusCode TXlsReport::WriteBlock(const std::string& sheetName, const std::string& startCell,
                                  const std::uint8_t* records, std::uint32_t length, const TFifoRecordHeader& header,
                                  bool splitDateTime) {
  StatusCode status = SelectSheet(sheetName, true);
  if (status != kStatusOk) {
    status = AddSheet();
    if (status != kStatusOk) return status;
    RenameSheet(sheetName);  // a refused name leaves the new sheet the name it got
  }
  const StartCell start = ParseStartCell(startCell);
  if (header.recordSize == 0) return length > 0 ? kReportBadData : status;  // no records to find
  const std::uint32_t count = records == nullptr ? 0 : length / header.recordSize;
  if (count == 0) return status;

  StatusCode writeStatus = kStatusOk;
  StatusCode lastItem = kStatusOk;
  CellBatch batch;
  auto flush = [&] {
    for (const CellRect& rect : batch.TakeRects()) {
      if (StatusCode s = SetRangeValues(rect); s != kStatusOk) writeStatus = s;
    }
  };
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::int64_t row = static_cast<std::int64_t>(start.row) + r;
    if (row > kRowLimit) {
      writeStatus = kCalcWriteFailed;  // beyond any sheet: these records cannot be shown
      NoteFailure(LimitReason(INT_MAX, start.column));
      break;
    }
    lastItem = LayOutRecord(header, records + static_cast<std::size_t>(r) * header.recordSize,
                            static_cast<int>(row), start.column, splitDateTime, batch);
    if (batch.RowCount() >= kRowsPerWrite) flush();
  }
  flush();
  return writeStatus != kStatusOk ? writeStatus : lastItem;
}

TXlsReport::StartCell TXlsReport::ParseStartCell(const std::string& text) {
  StartCell cell;
  if (text.empty()) return cell;
  unsigned char letter = static_cast<unsigned char>(text[0]);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
  cell.column = letter - 64;
  const char* first = text.data() + 1;
  const char* last = text.data() + text.size();
  int row = 0;
  auto [end, ec] = std::from_chars(first, last, row);
  cell.row = (ec == std::errc() && end == last && first != last) ? row : 1;
  return cell;
}

std::optional<double> TXlsReport::PackedDateTimeToDateTime(std::uint32_t packed) {
  using namespace std::chrono;
  const year_month_day date{year(GetYear(packed)), month(static_cast<unsigned>(GetMonth(packed))),
                            day(static_cast<unsigned>(GetDay(packed)))};
  const int hour = GetHour(packed), minute = GetMinute(packed), second = GetSecond(packed);
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const sys_days base = year_month_day{year(1899), month(12), day(30)};
  const double days = static_cast<double>((sys_days(date) - base).count());
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

const std::uint8_t* TXlsReport::DecodeFieldValue(const std::uint8_t* position, const std::uint8_t* end,
                                                 CellValue& value, int type, int subtype, StatusCode& status) {
  value = kUnknown;
  status = kReportBadData;
  const std::size_t width = ItemWidth(type, subtype);
  if (position == nullptr || end < position || static_cast<std::size_t>(end - position) < width) {
    return end;  // past its record: nothing is read
  }
  if (type == fftByte && subtype == 1) {
    value = std::uint8_t{position[0]};
    status = kStatusOk;
  } else if (type == fftWord && subtype == ffsInt16) {
    value = LoadLe16(position);
    status = kStatusOk;
  } else if (type == fftWord && subtype == ffsDateTime) {
    if (auto when = PackedDateTimeToDateTime(PackedDateTime(position))) {
      value = CellDateTime{*when, DateDisplay::DateAndTime};
      status = kStatusOk;
    }
  } else if (type == fftWord && subtype == ffsText) {
    std::size_t n = std::min<std::size_t>(position[0], kFifoTextItemSize - 1);
    std::string text(reinterpret_cast<const char*>(position + 1), n);
    text.resize(text.find('\0') == std::string::npos ? n : text.find('\0'));
    value = platform::Cp1252ToUtf8(text);
    status = kStatusOk;
  } else if (type == fftFloat && subtype == 1) {
    const float number = std::bit_cast<float>(LoadLe32(position));
    if (std::isfinite(number)) {  // no cell can show a NaN or an infinity
      value = ShortestDecimalValue(number);
      status = kStatusOk;
    }
  }
  return position + width;
}

StatusCode TXlsReport::LayOutRecord(const TFifoRecordHeader& header, const std::uint8_t* record, int row,
                                    int startColumn, bool splitDateTime, CellBatch& batch) {
  const std::uint8_t* position = record;
  const std::uint8_t* end = record + header.recordSize;
  int column = startColumn;
  StatusCode last = kStatusOk;
  const int groups = std::min<int>(header.groupCount, kFifoGroupSlots);
  for (int g = 0; g < groups; ++g) {
    const auto& group = header.groups[static_cast<std::size_t>(g)];
    const int n = group.count;
    for (int k = 0; k < n; ++k) {
      CellValue value;
      StatusCode status = kStatusOk;
      position = DecodeFieldValue(position, end, value, group.type, group.subtype, status);
      // The texts of a group appear right to left: item k in the group's column n - 1 - k.
      const int offset = group.subtype == ffsText ? n - 1 - 2 * k : 0;
      if (group.subtype == ffsDateTime && splitDateTime) {
        if (status == kStatusOk) {
          const double when = std::get<CellDateTime>(value).days;
          const double date = std::floor(when);
          const double time = std::round((when - date) * 86400.0) / 86400.0;
          batch.Put(row, column, CellDateTime{date, DateDisplay::DateOnly});
          batch.Put(row, column + 1, CellDateTime{time, DateDisplay::TimeOnly});
          last = kStatusOk;
        } else {
          batch.Put(row, column, kUnknown);
          batch.Put(row, column + 1, kUnknown);
          last = kReportBadData;
        }
        ++column;
      } else {
        batch.Put(row, column + offset, std::move(value));
        last = kStatusOk;
      }
      ++column;
    }
  }
  return last;
}
