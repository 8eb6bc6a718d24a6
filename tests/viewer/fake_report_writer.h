#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "viewer/core/report_writer.h"

namespace viewer_test {

// A report writer that writes nothing but a small file as the report and records what it was
// asked; it fails or throws where a test says so.
struct FakeOffice {
  struct Block {
    std::string sheet;
    std::string cell;
    std::uint32_t length = 0;  // bytes of records written
  };
  struct Report {
    std::string templatePath;
    std::vector<Block> blocks;
    std::string saved;
  };
  std::vector<Report> reports;
  int endPasses = 0;
  StatusCode openStatus = 0;
  StatusCode saveStatus = 0;
  std::string reason;  // why an operation failed
  // Called for every block; a nonzero result fails it.
  std::function<StatusCode(const std::string& file, std::size_t block)> blockStatus;
  // The data file whose report throws from inside the writer.
  std::string throwFor;
  // Called for every block written (messages the office lets through meanwhile).
  std::function<void()> onWrite;
  // Called before a report is saved, with the path it is saved under.
  std::function<void(const std::string& path)> onSave;
  std::string currentFile;
};

class FakeWriter : public viewer::ReportWriter {
 public:
  explicit FakeWriter(FakeOffice& office) : office_(office) {}
  StatusCode OpenTemplate(const std::string& templatePath) override {
    office_.reports.push_back({templatePath, {}, {}});
    return office_.openStatus;
  }
  StatusCode WriteFifoBlock(const std::string& sheetName, const std::string& startCell, const std::uint8_t*,
                            std::uint32_t length, const TFifoRecordHeader& header, bool) override {
    Report& r = office_.reports.back();
    if (!office_.throwFor.empty() && office_.reports.size() == 1 + index_of_throw()) throw std::runtime_error("office");
    r.blocks.push_back({sheetName, startCell, length});
    if (office_.onWrite) office_.onWrite();
    return office_.blockStatus ? office_.blockStatus(std::to_string(office_.reports.size()), r.blocks.size() - 1)
                               : kStatusOk;
  }
  StatusCode SaveReport(const std::string& reportPath) override {
    if (office_.onSave) office_.onSave(reportPath);
    if (office_.saveStatus != 0) return office_.saveStatus;
    WriteWholeFile(reportPath, "report");
    office_.reports.back().saved = reportPath;
    return kStatusOk;
  }
  void EndPass() override { ++office_.endPasses; }
  std::string FailureReason() const override { return office_.reason; }

 private:
  using Report = FakeOffice::Report;
  std::size_t index_of_throw() const { return static_cast<std::size_t>(std::stoi(office_.throwFor)); }
  FakeOffice& office_;
};

}  // namespace viewer_test
