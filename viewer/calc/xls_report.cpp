#include "viewer/calc/xls_report.h"

#include <climits>
#include <cmath>
#include <filesystem>

#include "viewer/calc/start_cell.h"

namespace {

// Rows written per office call: large enough to make the call count small, small enough to
// keep each call well inside its time limit.
constexpr int kRowsPerWrite = 2048;
// No workbook has more rows than this; rows beyond it are not laid out at all.
constexpr std::int64_t kRowLimit = 1 << 24;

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

const std::uint8_t* TXlsReport::DecodeFieldValue(const std::uint8_t* position, const std::uint8_t* end,
                                                 CellValue& value, int type, int subtype, StatusCode& status) {
  if (position == nullptr || end < position) {
    value = kUnknownCell;
    status = kReportBadData;
    return end;  // past its record: nothing is read
  }
  // A type or subtype beyond a byte is none the data file knows.
  const auto known = [](int v) { return static_cast<std::uint8_t>(v < 0 || v > 0xFF ? 0xFF : v); };
  FifoItem item;
  DecodeFifoItem(known(type), known(subtype), position, static_cast<std::size_t>(end - position), item);
  value = FifoItemCell(item, status);
  return item.fits ? position + item.width : end;
}

StatusCode TXlsReport::LayOutRecord(const TFifoRecordHeader& header, const std::uint8_t* record, int row,
                                    int startColumn, bool splitDateTime, CellBatch& batch) {
  FifoItemWalker items(header, record, header.recordSize);
  FifoItem item;
  int column = startColumn;
  StatusCode last = kStatusOk;
  while (items.Next(item)) {
    StatusCode status = kStatusOk;
    CellValue value = FifoItemCell(item, status);
    // The texts of a group appear right to left: item k in the group's column n - 1 - k.
    const int offset = item.subtype == ffsText ? item.groupItems - 1 - 2 * item.index : 0;
    if (item.subtype == ffsDateTime && splitDateTime) {
      if (status == kStatusOk) {
        const double when = std::get<CellDateTime>(value).days;
        const double date = std::floor(when);
        const double time = std::round((when - date) * 86400.0) / 86400.0;
        batch.Put(row, column, CellDateTime{date, DateDisplay::DateOnly});
        batch.Put(row, column + 1, CellDateTime{time, DateDisplay::TimeOnly});
        last = kStatusOk;
      } else {
        batch.Put(row, column, kUnknownCell);
        batch.Put(row, column + 1, kUnknownCell);
        last = kReportBadData;
      }
      ++column;
    } else {
      batch.Put(row, column + offset, std::move(value));
      last = kStatusOk;
    }
    ++column;
  }
  return last;
}
