#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "datafile/fifo_record_header.h"
#include "shared/status_code.h"

namespace viewer {

// What the processing needs of the report writer: one template opened, blocks written into
// it, saved as one report, for every data file of a pass; EndPass when the pass is over.
// The office writer keeps one office for the whole pass (started by the first OpenTemplate,
// restarted by the next one after it died or hung) and ends it in EndPass.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  // Opens a fresh copy of the template (a workbook left open by a failed report is closed).
  virtual StatusCode OpenTemplate(const std::string& templatePath) = 0;
  virtual StatusCode WriteFifoBlock(const std::string& sheetName, const std::string& startCell,
                                    const std::uint8_t* records, std::uint32_t length,
                                    const TFifoRecordHeader& header, bool splitDateTime) = 0;
  // Saves the workbook as the report and closes it.
  virtual StatusCode SaveReport(const std::string& reportPath) = 0;
  // Ends what the pass kept running; also called after a pass that found nothing to do.
  virtual void EndPass() = 0;
  // Why the last of the three operations above failed (the system's or the office's message,
  // or a limit of the report's format); empty when it succeeded or nothing more is known.
  virtual std::string FailureReason() const { return {}; }
};

// The report writer over the private office (TXlsReport); `officeProgram` replaces the
// installed office program when given (tests watch its starts through a wrapper).
std::unique_ptr<ReportWriter> MakeOfficeReportWriter(const std::string& officeProgram = std::string());

}  // namespace viewer
