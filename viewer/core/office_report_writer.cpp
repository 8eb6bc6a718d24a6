#include "viewer/calc/xls_report.h"
#include "viewer/core/report_writer.h"

namespace viewer {

namespace {

// One TXlsReport for the whole pass, so the office starts once per pass (and again only
// after it died or hung).
class OfficeReportWriter : public ReportWriter {
 public:
  explicit OfficeReportWriter(const std::string& officeProgram) {
    // What offices of earlier runs that were killed have left goes before this run starts one.
    TExcelAutomation::RemoveLeftoversOfDeadRuns();
    report_.SetKeepOffice(true);
    if (!officeProgram.empty()) report_.SetOfficeProgram(officeProgram);
  }

  StatusCode OpenTemplate(const std::string& templatePath) override { return report_.OpenTemplate(templatePath); }
  StatusCode WriteFifoBlock(const std::string& sheetName, const std::string& startCell, const std::uint8_t* records,
                            std::uint32_t length, const TFifoRecordHeader& header, bool splitDateTime) override {
    return report_.WriteFifoBlock(sheetName, startCell, records, length, header, splitDateTime);
  }
  StatusCode SaveReport(const std::string& reportPath) override { return report_.SaveReport(reportPath); }
  void EndPass() override { report_.SetActive(false); }
  std::string FailureReason() const override { return report_.FailureReason(); }

 private:
  TXlsReport report_;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeOfficeReportWriter(const std::string& officeProgram) {
  return std::make_unique<OfficeReportWriter>(officeProgram);
}

}  // namespace viewer
