#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

#include "shared/status_code.h"
#include "viewer/calc/calc_status.h"
#include "viewer/calc/cell_batch.h"
#include "viewer/calc/cell_value.h"
#include "viewer/calc/office_limits.h"

// The spreadsheet application as the report writer needs it: start and quit it, open a
// workbook, save it under a new name, select, add and rename a worksheet, put a value into
// a cell. The application is a private, headless office started for this object alone;
// every call into it is bounded in time, and an office that hangs or dies is ended and the
// operation fails with its own id.
//
// References (the application, its workbooks, the workbook opened last, its worksheets, the
// current sheet and its cells) are held until the object goes; disconnecting drops only the
// application. Results are catalog ids, 0 on success, unless stated otherwise.
class TExcelAutomation {
 public:
  TExcelAutomation();
  virtual ~TExcelAutomation();  // disconnects; never throws
  TExcelAutomation(const TExcelAutomation&) = delete;
  TExcelAutomation& operator=(const TExcelAutomation&) = delete;

  // Connect: start a new office and take its workbooks; a failure leaves the object
  // disconnected with nothing running. Disconnect: close the documents without saving, quit
  // and reap the office. Nothing happens when the flag equals the active state.
  void SetActive(bool connect);
  bool Active() const { return active_; }

  // 40222 when not active, 40224 when the file is missing, 40225 when it cannot be opened
  // as a spreadsheet (an empty file among them, which the office would take for a new one). The current sheet becomes the workbook's active sheet.
  // Until the save the office neither updates its view of the workbook nor calculates.
  StatusCode OpenWorkbook(const std::string& path);
  // Closes the workbook opened last without saving; the office keeps running for the next one.
  void CloseWorkbook();
  // 40222 when not active, 40226 without a workbook, 40227 when it cannot be saved (also when
  // the file exists: nothing is ever replaced). The file keeps the format of the opened
  // workbook; its formulas are calculated first when the template calculates automatically. The office saves into a folder of its own, and the finished file is moved to
  // `path`, so nothing of a save that fails or is cut short is left beside the report.
  StatusCode SaveWorkbookAs(const std::string& path);
  // The sheet of that name (case ignored) becomes the current one, and the active one when
  // asked. -1 without a workbook or such a sheet; the previous sheet then stays current.
  StatusCode SelectSheet(const std::string& name, bool activate);
  // A new sheet after the others becomes the current and active sheet. 40226 without a
  // workbook, 40231 when the sheet cannot be added.
  StatusCode AddSheet();
  // Renames the current sheet. -1 without a workbook, or when the name is not allowed
  // (empty, over 31 characters, any of : \ / ? * [ ], taken by another sheet).
  StatusCode RenameSheet(const std::string& newName);
  // Puts one value into (row, column) of the current sheet, both counted from 1; a text is
  // always a text, a date-time gets a date-time display. 40235 on failure.
  StatusCode SetCellValue(int row, int column, const CellValue& value);

  // The name of the current sheet, empty when there is none.
  std::string CurrentSheetName();

  // Removes the private folders and pipes that offices of processes that no longer run have
  // left (once per process).
  static void RemoveLeftoversOfDeadRuns();

  void SetOfficeLimits(const OfficeLimits& limits) { limits_ = limits; }
  void SetOfficeProgram(const std::string& program) { officeProgram_ = program; }
  // The office's process id while connected, else 0.
  pid_t OfficeProcessId() const;
  // True once the office died or stopped answering while connected; cleared by the next
  // connect.
  bool OfficeLost() const { return lost_; }

  // Why an operation failed, as far as it is known: the system's or the office's message, or
  // the limit of the workbook's format that a cell passed. The first reason since the last
  // ClearFailureReason(); empty when none is known.
  const std::string& FailureReason() const { return failureReason_; }
  void ClearFailureReason() { failureReason_.clear(); }

 protected:
  struct SheetRef;  // a worksheet kept across calls
  using SheetHandle = std::shared_ptr<SheetRef>;

  // Writes a rectangle of cells of the current sheet in one call; 40235 when any of them
  // could not be written (those off the sheet), the others are written all the same.
  StatusCode SetRangeValues(const CellRect& rect);
  SheetHandle CurrentSheet() const;
  // Makes a kept sheet the active one. False on failure.
  bool ActivateSheet(const SheetHandle& sheet);
  // Keeps `reason` unless one is kept already.
  void NoteFailure(const std::string& reason);
  // The reason for a row or column beyond the workbook's format, when that is what (row,
  // column) is; else empty.
  std::string LimitReason(int row, int column) const;

 private:
  struct References;
  // Runs an office call under the time limit; a lost office makes the object disconnected.
  template <class F>
  bool Invoke(unsigned limitMs, F&& call);
  void Disconnect();

  bool active_ = false;
  bool lost_ = false;
  std::string failureReason_;
  std::string lastCallError_;  // what the office said when the last call failed
  std::unique_ptr<References> refs_;
  OfficeLimits limits_;
  std::string officeProgram_;
};
