#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "datafile/fifo_record_header.h"
#include "viewer/calc/excel_automation.h"
#include "viewer/calc/fifo_item_cell.h"

// One data file turned into one spreadsheet report: the template is opened in the office,
// each block of the data file is written into the sheet configured for it (one row per
// record, one cell per item) and the workbook is saved as the report, in the template's own
// format. The template itself is never written.
//
// Order of use: OpenTemplate; WriteFifoBlock for each enabled block in block order;
// SaveReport; destroy. With KeepOffice set, one object writes many reports: SaveReport then
// closes the workbook and leaves the office running for the next OpenTemplate (which starts
// a new one when it has gone), and SetActive(false) ends it.
//
// When the office dies or stops answering, the operation that met it and every later one
// until the next OpenTemplate return 40243 (the office stopped answering). After a failure,
// FailureReason() tells why, as far as it is known, for the last of the three operations.
class TXlsReport : public TExcelAutomation {
 public:
  TXlsReport() = default;

  void SetKeepOffice(bool keep) { keepOffice_ = keep; }

  // 40240 for an empty path; otherwise connects (when not connected) and opens the template
  // (the ids of OpenWorkbook), closing a workbook left open before. The sheet active in the
  // template is remembered as the template sheet.
  StatusCode OpenTemplate(const std::string& templatePath);

  // Writes one block into the sheet `sheetName` (added and named when the workbook lacks
  // it) from `startCell` ("C5": column letter, row number) on. Record r goes to row start + r
  // and is read from byte r x record size; an item that does not fit in its record shows "?".
  // With `splitDateTime`, a date-time item fills a date cell and a time cell beside it.
  // Returns the status of the last step: 40235 when any cell could not be written, 40242
  // when the last item was a split date-time that could not be decoded, the failure of
  // AddSheet when the sheet could not be made, else 0.
  StatusCode WriteFifoBlock(const std::string& sheetName, const std::string& startCell,
                            const std::uint8_t* records, std::uint32_t length, const TFifoRecordHeader& header,
                            bool splitDateTime);

  // 40241 for an empty path. Activates the template sheet, saves the report (refused with
  // 40227 when the path names the template), and disconnects in every case (with KeepOffice:
  // closes the workbook); returns the save's result.
  StatusCode SaveReport(const std::string& reportPath);

  // --- how items become cells ---

  // One item at `position` into a cell value (FifoItemCell); `end` is the end of its record.
  // Returns where the next item starts. `status` is 0, or kReportBadData with the value "?"
  // when the item has no meaning for the report, does not fit before `end`, or holds an
  // invalid date or number.
  static const std::uint8_t* DecodeFieldValue(const std::uint8_t* position, const std::uint8_t* end,
                                              CellValue& value, int type, int subtype, StatusCode& status);

  // A packed date-time as days since 30/12/1899; nothing when its fields form no valid
  // date or time.
  static std::optional<double> PackedDateTimeToDateTime(std::uint32_t packed) { return PackedDateTimeDays(packed); }

  // The cells of one record (`record`, record size bytes) in row `row` from `startColumn`
  // on. Returns 40242 when its last item was a split date-time that failed, else 0.
  static StatusCode LayOutRecord(const TFifoRecordHeader& header, const std::uint8_t* record, int row,
                                 int startColumn, bool splitDateTime, CellBatch& batch);

 private:
  StatusCode WriteBlock(const std::string& sheetName, const std::string& startCell, const std::uint8_t* records,
                        std::uint32_t length, const TFifoRecordHeader& header, bool splitDateTime);
  // The operation's status, or 40243 when the office was lost meanwhile.
  StatusCode Checked(StatusCode status) const;

  SheetHandle templateSheet_;
  std::string templatePath_;
  bool keepOffice_ = false;
};
