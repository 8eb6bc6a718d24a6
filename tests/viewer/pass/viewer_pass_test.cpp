/*
 * Runs whole processing passes against the real spreadsheet office, started through a shell
 * wrapper that logs the process id of each start, then checks the saved reports, where each data
 * file was filed and how many offices ran. Two wrappers around the office report writer break the
 * office at a chosen report: one before that report's blocks are written, the other while that
 * report is saved. Reports are numbered from 1 by the calls to OpenTemplate.
 */
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/viewer/calc/saved_workbook.h"
#include "tests/viewer/data_files.h"
#include "tests/viewer/processing_fixture.h"
#include "viewer/calc/calc_status.h"
#include "viewer/calc/office_limits.h"

using namespace viewer;
using namespace viewer_test;
namespace fs = std::filesystem;

namespace {

// The template from the source tree; each test copies it into the program folder, where the
// processing finds it under its template name.
const std::string kTemplate = std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS";

// A whole pass through the real office, which is started through a wrapper that notes the
// process id of every office started.
class OfficePass : public ::testing::Test, public ProcessingFixture {
 protected:
  // The wrapper appends $$ to the starts file and then execs the office, so the logged id is that
  // of the office process itself; the tests use it as a process group id.
  OfficePass() {
    fs::copy_file(kTemplate, env.Dir + "K7T_TEMPLATE.XLS");
    wrapper = root.File("soffice-wrapper");
    WriteWholeFile(wrapper, "#!/bin/sh\necho $$ >> '" + root.File("starts") + "'\nexec '" +
                                DefaultOfficeProgramFolder() + "/soffice' \"$@\"\n");
    ::chmod(wrapper.c_str(), 0700);
    // Four sheet slots, the last starting at B3, which the report checks below rely on.
    env.SheetName = {"DADOS", "S1", "S2", "S3"};
    env.SheetICel = {"A2", "A2", "A2", "B3"};
  }
  // Ids in start order; empty when no office was started, since the file then does not exist.
  std::vector<pid_t> OfficeStarts() {
    std::vector<pid_t> pids;
    std::ifstream in(root.File("starts"));
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
  }

  std::string wrapper;
};

// Passes everything to the office writer; before the blocks of one report it ends the office
// the way a crash would.
class CrashingWriter : public ReportWriter {
 public:
  // crashReport counts from 1 like report_, which each OpenTemplate call raises.
  CrashingWriter(std::unique_ptr<ReportWriter> inner, std::function<void()> crash, int crashReport)
      : inner_(std::move(inner)), crash_(std::move(crash)), crashReport_(crashReport) {}
  StatusCode OpenTemplate(const std::string& path) override {
    ++report_;
    return inner_->OpenTemplate(path);
  }
  StatusCode WriteFifoBlock(const std::string& sheet, const std::string& cell, const std::uint8_t* records,
                            std::uint32_t length, const TFifoRecordHeader& header, bool split) override {
    // The crash runs before each block of the chosen report, not only before the first.
    if (report_ == crashReport_) crash_();
    return inner_->WriteFifoBlock(sheet, cell, records, length, header, split);
  }
  StatusCode SaveReport(const std::string& path) override { return inner_->SaveReport(path); }
  void EndPass() override { inner_->EndPass(); }
  std::string FailureReason() const override { return inner_->FailureReason(); }

 private:
  std::unique_ptr<ReportWriter> inner_;
  std::function<void()> crash_;
  int crashReport_;
  int report_ = 0;
};

// Passes everything to the office writer; during the save of one report it kills the office's
// own process (not its launcher).
class KillingSaveWriter : public ReportWriter {
 public:
  KillingSaveWriter(std::unique_ptr<ReportWriter> inner, std::function<pid_t()> group, int killReport)
      : inner_(std::move(inner)), group_(std::move(group)), killReport_(killReport) {}
  StatusCode OpenTemplate(const std::string& path) override {
    ++report_;
    return inner_->OpenTemplate(path);
  }
  StatusCode WriteFifoBlock(const std::string& sheet, const std::string& cell, const std::uint8_t* records,
                            std::uint32_t length, const TFifoRecordHeader& header, bool split) override {
    return inner_->WriteFifoBlock(sheet, cell, records, length, header, split);
  }
  // Only the chosen report's save is watched; the killer lives across the inner save and killed
  // notes whether it struck.
  StatusCode SaveReport(const std::string& path) override {
    if (report_ != killReport_) return inner_->SaveReport(path);
    KillOfficeDuringSave killer(group_(), fs::path(path).parent_path().string());
    StatusCode status = inner_->SaveReport(path);
    killed = killer.Killed();
    return status;
  }
  void EndPass() override { inner_->EndPass(); }
  std::string FailureReason() const override { return inner_->FailureReason(); }

  // Public so the test can check after the pass that the kill really happened.
  bool killed = false;

 private:
  std::unique_ptr<ReportWriter> inner_;
  std::function<pid_t()> group_;
  int killReport_;
  int report_ = 0;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(OfficePass, CollectsReportsAndFilesEveryDataFileWithOneOffice) {
  // Columns are the date-time, three integers and four floats, so each record is one row.
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 5));
  ASSERT_TRUE(WriteDataFile(Collect("B.DAT"), 6, 2));
  WriteWholeFile(Collect("C.DAT"), "not a data file");
  env.DelSearchFile = true;
  // DelSearchFile empties the collect folder; the report writer starts the office through the
  // wrapper so its starts are logged.
  Start(MakeOfficeReportWriter(wrapper));
  RunPass();

  ASSERT_EQ(processing->LastPass().size(), 3u);
  EXPECT_EQ(processing->LastPass()[0].status, 0);
  EXPECT_EQ(processing->LastPass()[1].status, 0);
  EXPECT_NE(processing->LastPass()[2].status, 0) << "a corrupted data file fails";
  // The pass's status is that of its failing file.
  EXPECT_EQ(processing->LastPassStatus(), processing->LastPass()[2].status);
  EXPECT_EQ(OfficeStarts().size(), 1u) << "one office for the whole pass";
  for (pid_t pid : OfficeStarts()) EXPECT_FALSE(ProcessGroupExists(pid)) << "ended after the last file";
  EXPECT_EQ(Files(env.SearchFolder), Names{});
  EXPECT_EQ(Files(env.DataDir), Names{});
  EXPECT_EQ(Files(env.ReportDir), (Names{"A.XLS", "B.XLS"}));
  EXPECT_EQ(Files(env.BackDir), (Names{"A.DAT", "B.DAT"}));
  EXPECT_EQ(Files(env.ErrDir), Names{"C.DAT"});

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(Report("A.XLS")));
  // Columns: date-time, three integers (block * 1000 + r, r % 7, 42), four floats (r / 2, -r, 1.5, block).
  EXPECT_EQ(saved.Cell("DADOS", 2, 1).text, "13/12/2026 08:00:00");
  // DADOS starts at A2, so row 6 is record 4 of block 0: 0 * 1000 + 4, 4 % 7, 42, 4 / 2 and -4;
  // row 7 is empty because there are 5 records.
  EXPECT_EQ(saved.Cell("DADOS", 6, 2).number, 4);
  EXPECT_EQ(saved.Cell("DADOS", 6, 3).number, 4);
  EXPECT_EQ(saved.Cell("DADOS", 6, 4).number, 42);
  EXPECT_EQ(saved.Cell("DADOS", 6, 5).number, 2);
  EXPECT_EQ(saved.Cell("DADOS", 6, 6).number, -4);
  EXPECT_EQ(saved.Cell("DADOS", 7, 2).kind, SavedCell::kEmpty);

  ASSERT_TRUE(saved.Open(Report("B.XLS")));
  EXPECT_EQ(saved.Cell("S1", 2, 2).number, 1000);
  // Blocks 3, 4 and 5 one below the other from B3 on the fourth slot's sheet.
  EXPECT_EQ(saved.Cell("S3", 3, 3).number, 3000);
  EXPECT_EQ(saved.Cell("S3", 4, 3).number, 3001);
  EXPECT_EQ(saved.Cell("S3", 5, 3).number, 4000);
  EXPECT_EQ(saved.Cell("S3", 7, 3).number, 5000);
  EXPECT_EQ(saved.Cell("S3", 8, 3).number, 5001);
  EXPECT_EQ(saved.Cell("S3", 8, 9).number, 5);
  EXPECT_EQ(saved.Cell("S3", 9, 3).kind, SavedCell::kEmpty);
}

TEST_F(OfficePass, AnOfficeThatDiesFailsItsFileWithItsOwnIdAndTheNextFileGetsANewOne) {
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 2, 5));
  ASSERT_TRUE(WriteDataFile(Collect("B.DAT"), 1, 5));
  env.KeepDataFile = false;
  // Kills the whole process group of the latest office start; before any start it does nothing.
  auto crash = [this] {
    const std::vector<pid_t> starts = OfficeStarts();
    if (!starts.empty()) kill(-starts.back(), SIGKILL);
  };
  // Breaks report 1, A.DAT; B.DAT must then run on a second office.
  Start(std::make_unique<CrashingWriter>(MakeOfficeReportWriter(wrapper), crash, 1));
  RunPass();

  ASSERT_EQ(processing->LastPass().size(), 2u);
  EXPECT_EQ(processing->LastPass()[0].status, kCalcOfficeStopped);
  EXPECT_EQ(processing->LastPass()[1].status, 0);
  EXPECT_TRUE(memo.Holds("The spreadsheet application stopped answering"));
  // KeepDataFile is false, yet the failed file is kept in the error folder.
  EXPECT_EQ(Files(env.ErrDir), Names{"A.DAT"}) << "its data is kept";
  EXPECT_EQ(Files(env.ReportDir), Names{"B.XLS"});
  EXPECT_EQ(OfficeStarts().size(), 2u);
  EXPECT_FALSE(machine->Busy());
  EXPECT_EQ(machine->Current(), 3);
}

TEST_F(OfficePass, AnOfficeKilledDuringASaveIsReplacedAndLeavesNothingInTheReportFolder) {
  // A.DAT gets 20000 records, so its save is the one watched for the kill.
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 20000));
  ASSERT_TRUE(WriteDataFile(Collect("B.DAT"), 1, 5));
  env.KeepDataFile = false;
  auto killing = std::make_unique<KillingSaveWriter>(
      MakeOfficeReportWriter(wrapper), [this] { return OfficeStarts().empty() ? 0 : OfficeStarts().back(); }, 1);
  KillingSaveWriter& writer = *killing;
  Start(std::move(killing));
  RunPass();

  ASSERT_TRUE(writer.killed);
  ASSERT_EQ(processing->LastPass().size(), 2u);
  EXPECT_EQ(processing->LastPass()[0].status, kCalcOfficeStopped);
  EXPECT_EQ(processing->LastPass()[1].status, 0) << "the next file gets a new office";
  EXPECT_EQ(OfficeStarts().size(), 2u);
  // Only the second file's report is in the report folder.
  EXPECT_EQ(Files(env.ReportDir), Names{"B.XLS"}) << "no temporary workbook of the office, no partial report";
  EXPECT_EQ(Files(env.ErrDir), Names{"A.DAT"});
  for (pid_t pid : OfficeStarts()) EXPECT_FALSE(ProcessGroupExists(pid));

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(Report("B.XLS")));
  EXPECT_EQ(saved.Cell("DADOS", 3, 2).number, 1);
}
