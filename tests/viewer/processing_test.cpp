/*
 * Tests for TViewerProcessing, run through the fixture's state machine over folders under one
 * temporary folder. Each test lays out collected data files, adjusts `env` and scripts `office`
 * (open, save and block statuses, a throw, or callbacks during writing and saving), then calls
 * Start and drives the machine with RunPass or Steps. Results are read back from the folder
 * contents, the reports the office recorded, the memo lines, the hook calls, the message boxes and
 * the per-state statuses. Settings and office scripting are set before Start, and some tests
 * change them between passes without calling Start again.
 */
#include "viewer/core/processing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "platform/message_box.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scripted_operator.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/data_files.h"
#include "tests/viewer/fake_report_writer.h"
#include "tests/viewer/processing_fixture.h"

using namespace viewer;
using namespace viewer_test;
namespace fs = std::filesystem;

namespace {

// Each test gets its own ProcessingFixture, so its folders, memo, hook calls and boxes start
// empty.
class ProcessingTest : public ::testing::Test, public ProcessingFixture {
 public:
  // The FakeWriter is built over `office`, so whatever `office` is scripted to do decides how each
  // report is opened, written and saved.
  void Start() { ProcessingFixture::Start(std::make_unique<FakeWriter>(office)); }
  // Writes a data file of `blocks` blocks of `records` records each into the collect folder. An
  // ASSERT inside this helper only returns from the helper, so the calling test goes on after a
  // failed write.
  void Collected(const std::string& name, int blocks = 1, int records = 3) {
    ASSERT_TRUE(WriteDataFile(Collect(name), blocks, records));
  }
  FakeOffice office;
};

using Names = std::vector<std::string>;

}  // namespace

// A pass with nothing scripted to fail: every file is reported once, backed up under its own name,
// and nothing is left in the data folder.
TEST_F(ProcessingTest, APassCollectsReportsAndFilesEveryDataFile) {
  Collected("A.DAT");
  Collected("B.DAT", 2);
  Start();
  RunPass();
  // The collected files remain because DelSearchFile is not set here.
  EXPECT_EQ(Files(env.SearchFolder), (Names{"A.DAT", "B.DAT"})) << "collected files stay unless asked";
  EXPECT_EQ(Files(env.DataDir), Names{});
  EXPECT_EQ(Files(env.ReportDir), (Names{"A.XLS", "B.XLS"}));
  EXPECT_EQ(Files(env.BackDir), (Names{"A.DAT", "B.DAT"}));
  ASSERT_EQ(office.reports.size(), 2u);
  // The template is looked for in the program folder.
  EXPECT_EQ(office.reports[0].templatePath, env.Dir + "K7T_TEMPLATE.XLS");
  EXPECT_EQ(office.reports[1].blocks.size(), 2u);
  EXPECT_EQ(office.endPasses, 1) << "one office for the pass, ended after the last file";
  EXPECT_EQ(processing->LastPassStatus(), 0);
  EXPECT_TRUE(memo.Holds("Processing file: A.DAT"));
  EXPECT_TRUE(memo.Holds("Data formating proccess ended."));
  // Only the steps of states 2 and 4 announce themselves, two lines each.
  EXPECT_EQ(calls.steps, (Names{"...Step 02 ...Validating environment", "...Step 02 ...Searching files for processing",
                                "...Step 04 ...Processing collected files",
                                "...Step 04 Processing cycle finished. Waiting..."}));
  EXPECT_EQ(calls.trayImages.back(), 0);
  EXPECT_TRUE(calls.started.empty());
  // All four states of the pass end with status 0.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(machine->StatusOf(s), 0) << s;
  EXPECT_TRUE(boxes.Boxes().empty());
}

// One data file of three blocks goes through one pass per row; the row decides the keep setting,
// which office call fails, and where the file and its report must end up.
TEST_F(ProcessingTest, WhereADataFileGoes) {
  const std::string p = kPrefix;
  const struct {
    const char* what;
    bool keep;
    StatusCode open, save, block;
    const char* folder;  // "BACK", "ERR" or "" for deleted
    bool reportSaved;
    std::string reason;            // what the writer knows of a failure
    bool reportNameTaken = false;  // an older A.XLS makes the report take the time-stamp prefix
    bool takenWhileSaved = false;  // another program makes A.XLS while the report is saved
  } cases[] = {
      {"processed and kept", true, 0, 0, 0, "BACK", true, ""},
      {"processed, not kept", false, 0, 0, 0, "", true, ""},
      {"report not saved, not kept", false, 0, 40227, 0, "ERR", false, "Permission denied"},
      {"template not opened, kept", true, 40225, 0, 0, "ERR", false, "not a spreadsheet"},
      {"a block failed, not kept", false, 0, 0, 40235, "ERR", true, "More than 65536 rows"},
      {"processed and kept, report name taken", true, 0, 0, 0, "BACK", true, "", true},
      {"a block failed, kept, report name taken", true, 0, 0, 40235, "ERR", true, "More than 65536 rows", true},
      {"processed and kept, report name taken while saved", true, 0, 0, 0, "BACK", true, "", true, true},
  };
  // Each row starts from empty back-up, error and report folders, so no file left by an earlier
  // row makes a name look taken.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(env.BackDir);
    fs::remove_all(env.ErrDir);
    fs::remove_all(env.ReportDir);
    fs::create_directories(env.BackDir);
    fs::create_directories(env.ErrDir);
    fs::create_directories(env.ReportDir);
    // For the name-taken rows, an older A.XLS already exists before the pass, except in the row
    // where it appears only during the save.
    if (c.reportNameTaken && !c.takenWhileSaved) WriteWholeFile(Report("A.XLS"), "older report");
    office = FakeOffice{};
    // The save callback makes A.XLS after the report name was chosen, so the name was free when
    // picked and taken when saved; the report still ends up under the prefix.
    if (c.takenWhileSaved) office.onSave = [this](const std::string&) { WriteWholeFile(Report("A.XLS"), "other"); };
    office.openStatus = c.open;
    office.saveStatus = c.save;
    office.reason = c.reason;
    // Only the second of the three blocks (index 1) fails. The lambda holds `c` by reference,
    // which lives until the end of this iteration.
    if (c.block != 0) office.blockStatus = [&](const std::string&, std::size_t b) { return b == 1 ? c.block : 0; };
    env.KeepDataFile = c.keep;
    const std::size_t boxesBefore = boxes.Boxes().size();
    // An earlier row may have left A.DAT in the collect folder; it is removed so the file is
    // written afresh with three blocks.
    fs::remove(Collect("A.DAT"));
    Collected("A.DAT", 3);
    Start();
    RunPass();
    // The first non-zero of open, save and block status is expected, e.g. the template row gives
    // its open status 40225 even though its save and block statuses are 0.
    const StatusCode expected = c.open ? c.open : c.save ? c.save : c.block;
    ASSERT_EQ(processing->LastPass().size(), 1u);
    EXPECT_EQ(processing->LastPass()[0].status, expected);
    EXPECT_EQ(processing->LastPassStatus(), expected);
    EXPECT_EQ(Files(env.DataDir), Names{});
    // A back-up takes its report's base name; a failed file keeps its own.
    const std::string backUp = c.reportNameTaken ? p + "A.DAT" : "A.DAT";
    EXPECT_EQ(Files(env.BackDir), std::string(c.folder) == "BACK" ? Names{backUp} : Names{});
    EXPECT_EQ(Files(env.ErrDir), std::string(c.folder) == "ERR" ? Names{"A.DAT"} : Names{});
    Names reports;
    // Files returns sorted names and kPrefix starts with a digit, so the prefixed report sorts
    // before the older A.XLS.
    if (c.reportSaved) reports.push_back(c.reportNameTaken ? p + "A.XLS" : "A.XLS");
    if (c.reportNameTaken) reports.push_back("A.XLS");
    EXPECT_EQ(Files(env.ReportDir), reports);
    if (c.block != 0) {
      // The writer still received all three blocks even though the one at index 1 failed.
      EXPECT_EQ(office.reports[0].blocks.size(), 3u) << "the blocks after a failed one are still written";
    }
    // Outside service mode each failing row adds exactly one box, and a succeeding row adds none.
    EXPECT_EQ(boxes.Boxes().size() - boxesBefore, expected != 0 ? 1u : 0u)
        << "a failed file is shown outside service mode";
    // The failure reason set on the office appears in parentheses in the log line for the file.
    if (!c.reason.empty()) {
      EXPECT_TRUE(memo.Holds(" (" + c.reason + "), - File: A.DAT")) << "the log line says why";
    }
  }
}

// Every destination name is taken in advance; the pass must choose free names and leave each older
// file's content untouched.
TEST_F(ProcessingTest, TakenNamesGetFreeNamesAndNothingIsOverwritten) {
  const std::string p = kPrefix;
  Collected("A.DAT");
  // An older A.DAT already waits in the data folder, so the collected A.DAT has to arrive under a
  // prefixed name.
  ASSERT_TRUE(WriteDataFile(Data("A.DAT"), 2, 5));  // an older one, not processed yet
  const std::string olderData = ReadWholeFile(Data("A.DAT"));
  WriteWholeFile(Report("A.XLS"), "older report");
  WriteWholeFile(Back(p + "A.DAT"), "older back-up");
  WriteWholeFile(Err("A.DAT"), "older failure");
  WriteWholeFile(Err(p + "A.DAT"), "older failure too");
  env.DelSearchFile = true;
  // The collected file arrives as <prefix>A.DAT and is processed first; the older A.DAT fails.
  office.blockStatus = [](const std::string& report, std::size_t) { return report == "2" ? 40235 : 0; };
  Start();
  RunPass();
  EXPECT_EQ(Files(env.SearchFolder), Names{}) << "deleted once its copy was safe";
  EXPECT_EQ(Files(env.DataDir), Names{});
  // A.XLS and kPrefix + "A.XLS" are both taken by the time the older file is reported, so its
  // report gets kPrefix + "2_A.XLS".
  EXPECT_EQ(Files(env.ReportDir), (Names{p + "2_A.XLS", p + "A.XLS", "A.XLS"}));
  EXPECT_EQ(ReadWholeFile(Report("A.XLS")), "older report");
  // The new back-up follows its report kPrefix + "A.XLS"; since kPrefix + "A.DAT" is already
  // taken, it gets a second prefix.
  EXPECT_EQ(Files(env.BackDir), (Names{p + p + "A.DAT", p + "A.DAT"})) << "the back-up takes its report's name";
  EXPECT_EQ(ReadWholeFile(Back(p + "A.DAT")), "older back-up");
  // The failed older A.DAT finds A.DAT and kPrefix + "A.DAT" taken in the error folder, so it
  // becomes kPrefix + "2_A.DAT" and keeps its original bytes.
  EXPECT_EQ(Files(env.ErrDir), (Names{p + "2_A.DAT", p + "A.DAT", "A.DAT"}));
  EXPECT_EQ(ReadWholeFile(Err("A.DAT")), "older failure");
  EXPECT_EQ(ReadWholeFile(Err(p + "A.DAT")), "older failure too");
  EXPECT_EQ(ReadWholeFile(Err(p + "2_A.DAT")), olderData);
}

// Only regular, non-hidden files whose extension matches the file type are transferred; "b.dat"
// passes, so the extension match ignores case.
TEST_F(ProcessingTest, OnlyPlainFilesOfTheFileTypeAreCollected) {
  Collected("A.DAT");
  Collected("b.dat");
  Collected("C.TXT");
  Collected(".hidden.DAT");
  fs::create_directories(Collect("FOLDER.DAT"));
  Start();
  // A successful transfer returns 0; a collect folder that does not exist returns kIdNoFiles
  // instead.
  EXPECT_EQ(processing->TransferCollectedFiles(env.SearchFolder, env.FileType, env.DataDir), 0);
  EXPECT_EQ(Files(env.DataDir), (Names{"A.DAT", "b.dat"}));
  EXPECT_EQ(processing->TransferCollectedFiles(root.File("nowhere"), env.FileType, env.DataDir),
            TViewerProcessing::kIdNoFiles);
}

// The data folder is too small for B.DAT, so its transfer fails while A.DAT's succeeds.
TEST_F(ProcessingTest, ACollectedFileWhoseCopyFailsStaysWhereItIs) {
  // Within one file system a collected file is moved, which needs no room; elsewhere it is
  // claimed and copied, and without deleting it is copied.
  const bool otherFileSystem = CollectOnAnotherFileSystem();
  env.DelSearchFile = otherFileSystem;
  Collected("A.DAT");
  Collected("B.DAT", 4, 200);
  const std::string big = ReadWholeFile(Collect("B.DAT"));
  // Precondition: A.DAT fits under half of B.DAT's size, so the limit below admits A.DAT only.
  ASSERT_LT(ReadWholeFile(Collect("A.DAT")).size(), big.size() / 2);
  Start();
  {
    // The size limit holds only inside this block and is lifted before the checks.
    FileSizeLimit full(big.size() / 2);  // the data folder has room for A.DAT only
    EXPECT_EQ(processing->TransferCollectedFiles(env.SearchFolder, env.FileType, env.DataDir), 0);
  }
  // With deleting on, only A.DAT, whose copy completed, is removed; the failed B.DAT stays.
  // Without deleting, both stay.
  EXPECT_EQ(Files(env.SearchFolder), otherFileSystem ? Names{"B.DAT"} : (Names{"A.DAT", "B.DAT"}))
      << "only a file whose copy is safe is deleted";
  EXPECT_EQ(ReadWholeFile(Collect("B.DAT")), big);
  // No partial copy of B.DAT is left in the data folder.
  EXPECT_EQ(Files(env.DataDir), Names{"A.DAT"}) << "nothing of the failed copy is left";
  EXPECT_TRUE(memo.Holds("Fail to copy file B.DAT from collect folder"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Fail to copy file B.DAT from collect folder.\nPress Ok to continue");
}

// In service mode with the message program present, one failed file among two decides the pass
// status, and the message program gets the failure text.
TEST_F(ProcessingTest, ThePassStatusIsTheWorstOfItsFilesAndTheMessageWindowSaysSo) {
  env.ServiceMode = true;
  env.DelSearchFile = true;
  WriteWholeFile(env.Dir + "K7TMessager", "");
  Collected("A.DAT");
  Collected("B.DAT");
  // Only the report keyed "1" fails its blocks, which the expectations below attribute to A.DAT.
  office.blockStatus = [](const std::string& report, std::size_t) { return report == "1" ? 40235 : 0; };
  Start();
  RunPass();
  ASSERT_EQ(processing->LastPass().size(), 2u);
  EXPECT_EQ(processing->LastPass()[0].status, 40235);
  EXPECT_EQ(processing->LastPass()[1].status, 0);
  EXPECT_EQ(processing->LastPassStatus(), 40235) << "an earlier failure is not hidden by a later success";
  // State 2 carries the pass status.
  EXPECT_EQ(machine->StatusOf(2), 40235);
  ASSERT_EQ(calls.started.size(), 1u);
  // The message program is started with its own path, the argument "M" and the text to show.
  EXPECT_EQ(calls.started[0],
            (Names{env.Dir + "K7TMessager", "M",
                   "Fail on data formating proccess.\nFor more information, check on environment log screen"}));
  EXPECT_TRUE(memo.Holds("Spreadsheet application fail when writing data, - File: A.DAT"));
  EXPECT_TRUE(memo.Holds("1 of 2 data files failed"));
  EXPECT_TRUE(boxes.Boxes().empty()) << "service mode runs unattended";
}

// The office throws while writing the first report; only that file fails, and the pass goes on to
// the next file and to its end.
TEST_F(ProcessingTest, AFailureInsideTheOfficeFailsOneFileAndThePassGoesOn) {
  Collected("A.DAT");
  Collected("B.DAT");
  office.throwFor = "0";  // the first report
  env.KeepDataFile = false;
  Start();
  RunPass();
  EXPECT_FALSE(machine->Busy());
  ASSERT_EQ(processing->LastPass().size(), 2u);
  // A throw from inside the office is recorded as the file's status kIdStepFailed.
  EXPECT_EQ(processing->LastPass()[0].status, TStateMachine::kIdStepFailed);
  EXPECT_EQ(processing->LastPass()[1].status, 0);
  EXPECT_EQ(Files(env.ErrDir), Names{"A.DAT"}) << "failed data is kept whatever KeepDataFile says";
  EXPECT_EQ(machine->Current(), 3) << "the machine went on to the end of the pass";
  EXPECT_EQ(office.endPasses, 1);
}

// Seven blocks of three records against four sheet slots: blocks 1 to 4 go to the four slots'
// start cells, and later blocks continue under the fourth.
TEST_F(ProcessingTest, BlocksFromTheFifthOnContinueBelowTheFourthOnItsSheet) {
  Collected("A.DAT", 7, 3);
  env.SheetName = {"S0", "S1", "S2", "S3"};
  env.SheetICel = {"A1", "B2", "C3", "D10"};
  Start();
  RunPass();
  ASSERT_EQ(office.reports.size(), 1u);
  std::vector<std::string> written;
  for (const auto& b : office.reports[0].blocks) written.push_back(b.sheet + "!" + b.cell);
  // Each block takes three rows, so block 5 starts at D10 + 3 = D13, block 6 at D16 and block 7 at
  // D19.
  EXPECT_EQ(written, (Names{"S0!A1", "S1!B2", "S2!C3", "S3!D10", "S3!D13", "S3!D16", "S3!D19"}));
  EXPECT_TRUE(memo.Holds("Block 5 continues on sheet S3 from cell D13"));
  EXPECT_TRUE(memo.Holds("Block 7 continues on sheet S3 from cell D19"));

  // With the fourth slot switched off, the blocks that follow it are not written either.
  office = FakeOffice{};
  // With slot 3 off, B.DAT's six blocks give only the three written to slots 0 to 2. The pass runs
  // without Start, on the processing already built.
  env.EnaSheet[3] = false;
  fs::remove(Collect("A.DAT"));
  Collected("B.DAT", 6, 3);
  RunPass();
  ASSERT_EQ(office.reports.size(), 1u);
  EXPECT_EQ(office.reports[0].blocks.size(), 3u);
}

TEST_F(ProcessingTest, AnEmptyFolderSettingStopsProcessingBeforeAnyFileIsTouched) {
  // Pointers to the five folder settings, so one loop can blank each in turn.
  std::string TGlobEnv::*folders[] = {&TGlobEnv::SearchFolder, &TGlobEnv::DataDir, &TGlobEnv::ReportDir,
                                      &TGlobEnv::ErrDir, &TGlobEnv::BackDir};
  Collected("A.DAT");
  // The current folder holds a data file, which must never be taken for a missing setting.
  TempDir current;
  WriteWholeFile(current.File("HERE.DAT"), "not ours");
  const fs::path before = fs::current_path();
  fs::current_path(current.Path());
  for (auto folder : folders) {
    // Only one setting is blank per pass; the rest are restored from the copy afterwards.
    TGlobEnv saved = env;
    env.*folder = "";
    Start();
    RunPass();
    // States 0 and 1 both report kIdFolderNotSet, and no file moves.
    EXPECT_EQ(machine->StatusOf(0), TViewerProcessing::kIdFolderNotSet);
    EXPECT_EQ(machine->StatusOf(1), TViewerProcessing::kIdFolderNotSet);
    env = saved;
  }
  // The working folder is restored before the checks so later path handling is not affected.
  fs::current_path(before);
  EXPECT_TRUE(office.reports.empty());
  EXPECT_EQ(Files(current.Path().string()), Names{"HERE.DAT"});
  EXPECT_EQ(Files(env.SearchFolder), Names{"A.DAT"});
  EXPECT_EQ(Files(env.DataDir), Names{});
  // One box for each of the five blank settings, in the order of `folders`.
  ASSERT_EQ(boxes.Boxes().size(), 5u);
  EXPECT_NE(boxes.Boxes()[0].text.find("The folder setting SEARCH_FOLDER is empty"), std::string::npos);
  EXPECT_TRUE(memo.Holds("The folder setting BACK_DIR is empty"));
}

// A missing collect folder is logged and the pass continues: state 0 reports kIdCollectDirMissing,
// and state 1 reports kIdNoFiles.
TEST_F(ProcessingTest, AMissingCollectFolderIsSaidAndThePassGoesOn) {
  fs::remove_all(env.SearchFolder);
  Start();
  RunPass();
  EXPECT_EQ(machine->StatusOf(0), TViewerProcessing::kIdCollectDirMissing);
  EXPECT_EQ(machine->StatusOf(1), TViewerProcessing::kIdNoFiles);
  EXPECT_TRUE(memo.Holds("Data collect folder not found"));
  std::vector<std::string> report;
  // StatusReport gives one line per state; index 1 is STATE_01's line.
  machine->StatusReport(report);
  EXPECT_EQ(report[1], "STATE_01: No files for processing");
}

// The data folder disappears between the search and the processing step; the application is ended
// both in and outside service mode.
TEST_F(ProcessingTest, AMissingDataFolderEndsTheProgram) {
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service);
    env.ServiceMode = service;
    // The previous iteration removed the data folder, so it is created again before Start.
    fs::create_directories(env.DataDir);
    calls = HookCalls{};
    const std::size_t boxesBefore = boxes.Boxes().size();
    Start();
    // Reset followed by two steps runs states 0 and 1; the third step then finds no data folder.
    machine->Reset();
    Steps(2);
    fs::remove_all(env.DataDir);
    Steps(1);
    EXPECT_EQ(calls.endApplication, 1);
    if (service) {
      EXPECT_EQ(boxes.Boxes().size(), boxesBefore) << "nobody is there to answer";
      EXPECT_TRUE(memo.Holds("Data processing directory not found"));
    } else {
      ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
      EXPECT_NE(boxes.Boxes().back().text.find("Data processing directory not found"), std::string::npos);
    }
  }
}

// Both saved reports are opened even though opening fails. The message program is present but not
// started, and the failed opening fails nothing.
TEST_F(ProcessingTest, ReportsOpenAsTheyAreSavedWhenAskedAndNoMessageFollows) {
  env.SheetAutoOpen = true;
  env.ServiceMode = true;
  WriteWholeFile(env.Dir + "K7TMessager", "");
  Collected("A.DAT");
  Collected("B.DAT");
  calls.openSucceeds = false;
  Start();
  RunPass();
  EXPECT_EQ(calls.opened, (Names{Report("A.XLS"), Report("B.XLS")}));
  EXPECT_TRUE(calls.started.empty());
  EXPECT_TRUE(memo.Holds("Spreadsheet application not found"));
  EXPECT_EQ(processing->LastPassStatus(), 0) << "a report that does not open fails nothing";
}

// Outside service mode a failed opening gets an error-icon box of its own with caption "K7T"; the
// pass status stays 0.
TEST_F(ProcessingTest, AReportThatDoesNotOpenIsSaidInAnErrorBoxOfItsOwn) {
  env.SheetAutoOpen = true;
  Collected("A.DAT");
  calls.openSucceeds = false;
  Start();
  RunPass();
  EXPECT_EQ(calls.opened, Names{Report("A.XLS")});
  EXPECT_TRUE(memo.Holds("Spreadsheet application not found"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Spreadsheet application not found");
  EXPECT_EQ(boxes.Boxes()[0].caption, "K7T");
  // Only the icon bits of the style are compared.
  EXPECT_EQ(boxes.Boxes()[0].style & platform::mb::kIconMask, platform::mb::kIconError);
  EXPECT_EQ(processing->LastPassStatus(), 0);
}

// Without the message program file nothing is started; once the file exists, a successful pass
// starts it with the success text.
TEST_F(ProcessingTest, TheMessageWindowIsStartedOnlyWhenItIsThere) {
  env.ServiceMode = true;
  Collected("A.DAT");
  Start();
  RunPass();
  EXPECT_TRUE(calls.started.empty()) << "no program file: nothing is started";
  WriteWholeFile(env.Dir + "K7TMessager", "");
  Collected("B.DAT");
  RunPass();
  ASSERT_EQ(calls.started.size(), 1u);
  EXPECT_EQ(calls.started[0][2], "Formating data process finished successfuly");

  // A failure the window up still shows is kept above the success that replaces it, once.
  const std::string failed = "Fail on data formating proccess.\nFor more information, check on environment log screen";
  // Whether the window shows the failure alone or the failure already followed by the success, the
  // new text is the failure followed once by the success.
  for (const std::string& shown : {failed, failed + "\nFormating data process finished successfuly"}) {
    calls.shownMessage = shown;
    Collected("C.DAT");
    RunPass();
    EXPECT_EQ(calls.started.back()[2], failed + "\nFormating data process finished successfuly");
  }
  // One start for B.DAT's pass and one for each of the two loop passes.
  EXPECT_EQ(calls.started.size(), 3u);
}

// The message pump resets the machine while the processing step runs; the step still completes its
// file, and the machine is then at state 0, entered and not busy.
TEST_F(ProcessingTest, ANewCycleAskedForDuringTheProcessingStepStartsAfterIt) {
  Collected("A.DAT");
  Start();
  calls.onPump = [&] { machine->Reset(); };
  machine->Reset();
  // Runs states 0 to 2 only.
  Steps(3);
  EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"}) << "the step finished its work";
  EXPECT_EQ(machine->Current(), 0);
  EXPECT_TRUE(machine->Entered());
  EXPECT_FALSE(machine->Busy());
}

// In debug mode only the first data file is handed to the viewer; no report is made and all files
// stay in the data folder.
TEST_F(ProcessingTest, DebugModeShowsTheFirstDataFileAndLeavesAllInPlace) {
  env.DebugMode = true;
  Collected("A.DAT");
  Collected("B.DAT");
  Collected("C.DAT");
  Start();
  RunPass();
  EXPECT_EQ(calls.debugViewed, Names{Data("A.DAT")});
  EXPECT_EQ(Files(env.DataDir), (Names{"A.DAT", "B.DAT", "C.DAT"}));
  EXPECT_TRUE(office.reports.empty());
}

// In service mode the pass returns to the search state, which runs again only after its period:
// 140 steps are not enough, and 160 steps are.
TEST_F(ProcessingTest, ServiceModeSearchesAgainOnceThePeriodHasRunOut) {
  env.ServiceMode = true;
  env.DelSearchFile = true;
  Collected("A.DAT");
  Start();
  RunPass();
  EXPECT_EQ(machine->Current(), 1) << "the end of a pass leads back to the search";
  Collected("B.DAT");
  Steps(140);
  EXPECT_EQ(Files(env.SearchFolder), Names{"B.DAT"}) << "the search waits for its period";
  Steps(20);
  EXPECT_EQ(Files(env.SearchFolder), Names{});
  EXPECT_EQ(Files(env.BackDir), (Names{"A.DAT", "B.DAT"}));
}

// A plain file in place of the error folder makes filing the failed A.DAT fail.
TEST_F(ProcessingTest, ADataFileThatCannotBeFiledStaysInTheDataFolder) {
  Collected("A.DAT");
  office.saveStatus = 40227;
  fs::remove_all(env.ErrDir);
  WriteWholeFile(env.ErrDir, "a file where the error folder should be");
  Start();
  RunPass();
  ASSERT_EQ(processing->LastPass().size(), 1u);
  EXPECT_TRUE(processing->LastPass()[0].filingFailed);
  // The file stays in the data folder next to a ".A.DAT.reported" marker, which sorts first
  // because '.' precedes 'A'.
  EXPECT_EQ(Files(env.DataDir), (Names{".A.DAT.reported", "A.DAT"}))
      << "never deleted while its data is nowhere else; its record says it had its report";
  EXPECT_TRUE(memo.Holds("Fail to file A.DAT into " + env.ErrDir));
}

// The back-up folder is blocked by a plain file, so A.DAT is reported but cannot be filed: its own
// status is 0, but the pass fails.
TEST_F(ProcessingTest, ADataFileThatCannotBeFiledFailsThePassAndIsNeverReportedAgain) {
  env.ServiceMode = true;
  env.DelSearchFile = true;
  WriteWholeFile(env.Dir + "K7TMessager", "");
  fs::remove_all(env.BackDir);
  WriteWholeFile(env.BackDir, "a file where the back-up folder should be");
  Collected("A.DAT");
  Start();
  RunPass();
  ASSERT_EQ(processing->LastPass().size(), 1u);
  EXPECT_EQ(processing->LastPass()[0].status, 0) << "its report was made";
  EXPECT_TRUE(processing->LastPass()[0].filingFailed);
  EXPECT_NE(processing->LastPassStatus(), 0) << "but the pass failed";
  EXPECT_NE(machine->StatusOf(2), 0);
  EXPECT_TRUE(memo.Holds("Fail to file A.DAT into " + env.BackDir));
  EXPECT_TRUE(memo.Holds("1 of 1 data files failed"));
  ASSERT_EQ(calls.started.size(), 1u);
  EXPECT_EQ(calls.started[0][2],
            "Fail on data formating proccess.\nFor more information, check on environment log screen");
  EXPECT_EQ(Files(env.DataDir), (Names{".A.DAT.reported", "A.DAT"}));

  // The passes that follow, also after a restart, neither report it again nor say anything
  // about it.
  const std::size_t memoLines = memo.lines.size();
  RunPass();
  // Start rebuilds the processing to act as a restart; the marker file still keeps A.DAT from
  // being reported again.
  Start();
  RunPass();
  EXPECT_EQ(office.reports.size(), 1u);
  EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
  EXPECT_EQ(calls.started.size(), 1u);
  // State 2 keeps failing while the unfiled file stays in the data folder.
  EXPECT_NE(machine->StatusOf(2), 0) << "still a failure while it stays";
  EXPECT_FALSE(memo.Holds("Formating data process finished successfuly"));
  for (std::size_t i = memoLines; i < memo.lines.size(); ++i) {
    EXPECT_EQ(memo.lines[i].find("A.DAT"), std::string::npos) << memo.lines[i];
  }

  // A new data file is processed as usual beside it; once the folder is there, it is filed
  // under its report's name, still without a report of its own.
  fs::remove(env.BackDir);
  fs::create_directories(env.BackDir);
  Collected("B.DAT");
  RunPass();
  EXPECT_EQ(office.reports.size(), 2u);
  EXPECT_EQ(Files(env.ReportDir), (Names{"A.XLS", "B.XLS"}));
  // A.DAT is now filed under its report's name A.XLS, so it becomes A.DAT in the back-up folder.
  EXPECT_EQ(Files(env.BackDir), (Names{"A.DAT", "B.DAT"}));
  EXPECT_EQ(Files(env.DataDir), Names{});
  // Only B.DAT counts in this pass.
  ASSERT_EQ(processing->LastPass().size(), 1u);
  EXPECT_EQ(processing->LastPass()[0].name, "B.DAT");
  EXPECT_EQ(processing->LastPassStatus(), 0);
  ASSERT_EQ(calls.started.size(), 2u);
  EXPECT_EQ(calls.started[1][2], "Formating data process finished successfuly");
}

// Blocking the back-up folder leaves A.DAT unfiled with its marker.
TEST_F(ProcessingTest, ANewFileUnderTheNameOfAnUnfiledOneIsReported) {
  env.DelSearchFile = true;
  fs::remove_all(env.BackDir);
  WriteWholeFile(env.BackDir, "a file where the back-up folder should be");
  Collected("A.DAT", 1, 3);
  Start();
  RunPass();
  ASSERT_EQ(Files(env.DataDir), (Names{".A.DAT.reported", "A.DAT"}));
  // Another data file of the same size takes its place (by hand, a second later): it is no
  // left-over.
  std::string other = ReadWholeFile(Data("A.DAT"));
  // Flipping the low bit of the last byte keeps the size but changes the content.
  other.back() ^= 1;
  // The replacement gets a modification time one second later than the old file's, as a file
  // written by hand would.
  const auto changed = fs::last_write_time(Data("A.DAT")) + std::chrono::seconds(1);
  fs::remove(Data("A.DAT"));
  WriteWholeFile(Data("A.DAT"), other);
  fs::last_write_time(Data("A.DAT"), changed);
  RunPass();
  // The different file under the same name is reported despite the marker.
  EXPECT_EQ(office.reports.size(), 2u);
}

TEST_F(ProcessingTest, AnIncompleteRecordIsKeptWithoutAskingInServiceMode) {
  using namespace fifobytes;
  // A block of 100 bytes that do not divide into whole records: 90 bytes form whole records, and
  // 10 are left over.
  const std::string bytes = Block(Header(1, 30, {{0, 0, 30}}), std::string(100, '\x01'));
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service);
    env.ServiceMode = service;
    office = FakeOffice{};
    const std::size_t boxesBefore = boxes.Boxes().size();
    WriteWholeFile(Collect("A.DAT"), bytes);
    // The person at the screen drops the bytes over.
    boxes.Answer(platform::mb::kIdYes);
    Start();
    RunPass();
    ASSERT_EQ(processing->LastPass().size(), 1u);
    EXPECT_EQ(processing->LastPass()[0].status, 0);
    ASSERT_EQ(office.reports.size(), 1u);
    ASSERT_EQ(office.reports[0].blocks.size(), 1u);
    EXPECT_EQ(office.reports[0].blocks[0].length, service ? 100u : 90u);
    if (service) {
      EXPECT_EQ(boxes.Boxes().size(), boxesBefore) << "nobody is there to answer";
      EXPECT_TRUE(memo.Holds("Block 1 of A.DAT: 10 bytes make no whole record; all data was kept"));
    } else {
      ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
      EXPECT_NE(boxes.Boxes().back().text.find("uncomplete record"), std::string::npos);
    }
    // Cleared so the next iteration writes A.DAT again.
    fs::remove(Collect("A.DAT"));
  }
}

TEST_F(ProcessingTest, WhatThePassAsksAndTellsReachesTheOperatorOnlyOutsideServiceMode) {
  using Call = ScriptedOperator::Call;
  const std::string incomplete =
      fifobytes::Block(fifobytes::Header(1, 30, {{0, 0, 30}}), std::string(100, '\x01'));
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service);
    ScriptedOperator op;
    // Start hands `attended` to the processing, so the scripted operator receives all questions
    // and messages instead of the fixture's BoxOperator.
    attended = &op;
    env.ServiceMode = service;
    env.SheetAutoOpen = true;
    env.DelSearchFile = true;
    calls = HookCalls{};
    calls.openSucceeds = false;
    office = FakeOffice{};
    office.blockStatus = [](const std::string& report, std::size_t) { return report == "2" ? 40235 : 0; };
    // A previous iteration removed the data folder.
    fs::create_directories(env.DataDir);
    Collected("A.DAT");
    Collected("B.DAT");
    WriteWholeFile(Collect("C.DAT"), incomplete);
    Start();
    RunPass();  // A opens nowhere, B fails, C holds an incomplete record and opens nowhere
    const std::string backDir = env.BackDir;
    env.BackDir.clear();
    RunPass();  // a folder setting is empty
    env.BackDir = backDir;
    fs::remove_all(env.DataDir);
    machine->Reset();
    Steps(3);  // the data folder is gone
    EXPECT_EQ(calls.endApplication, 1);
    if (service) {
      EXPECT_TRUE(op.Calls().empty()) << "nobody is there to answer";
      EXPECT_TRUE(memo.Holds("Block 1 of C.DAT: 10 bytes make no whole record; all data was kept"));
      EXPECT_TRUE(memo.Holds("Data processing directory not found"));
      continue;
    }
    // The six calls follow the order of the events above: A's unopened report, B's failure, the
    // question about C, C's unopened report, the empty setting, and the missing data folder.
    EXPECT_EQ(op.Ids(), (std::vector<int>{45255, 40235, 16499, 45255, 45240, 45237}));
    ASSERT_EQ(op.Calls().size(), 6u);
    EXPECT_EQ(op.Calls()[0].call, Call::TellApart);
    EXPECT_EQ(op.Calls()[0].caption, "K7T");
    EXPECT_EQ(op.Calls()[1].call, Call::Tell);
    EXPECT_EQ(op.Calls()[2].call, Call::Ask);
    // The question names the block number, the file and the count of left-over bytes.
    EXPECT_EQ(op.Calls()[2].args, (Names{"1", "C.DAT", "10"}));
    EXPECT_EQ(op.Calls()[4].call, Call::Tell);
    EXPECT_EQ(op.Calls()[5].call, Call::Tell);
  }
  // Neither iteration reached the box-based operator.
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ProcessingTest, AnEndAskedForDuringAPassEndsItAfterTheFileInProgress) {
  // How the close reaches a pass while the office works on A.DAT: the form's close (Close
  // Application, heard while the pass handles messages), a termination signal, which the pass
  // sees without the message pump, and a signal for which the office's save of A.DAT was given up.
  const struct Case {
    const char* name;
    std::function<void(ProcessingTest&)> close;
    bool officeGivenUp;
  } cases[] = {
      {"close", [](ProcessingTest& t) { t.processing->EndAfterCurrentFile(); }, false},
      {"signal", [](ProcessingTest& t) { t.calls.closeRequested = true; }, false},
      {"signal, office given up", [](ProcessingTest& t) { t.calls.closeRequested = true; }, true},
  };
  // A fresh program folder for each case.
  struct Pass : ProcessingTest {
    void TestBody() override {}
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass t;
    t.env.ServiceMode = true;
    t.env.DelSearchFile = true;
    WriteWholeFile(t.env.Dir + "K7TMessager", "");
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) t.Collected(name);
    // Called while the office writes A.DAT, the first report, so the close arrives in the middle
    // of that file.
    t.office.onWrite = [&t, &c] {
      c.close(t);
      // kIdOfficeStopped as A.DAT's save status makes the save look given up because of the close.
      if (c.officeGivenUp) t.office.saveStatus = TViewerProcessing::kIdOfficeStopped;
    };
    t.Start();
    t.RunPass();
    EXPECT_EQ(t.office.reports.size(), 1u);
    if (c.officeGivenUp) {
      // With the save given up, A.DAT is neither filed nor failed and waits with the others.
      EXPECT_EQ(Files(t.env.DataDir), (Names{"A.DAT", "B.DAT", "C.DAT"})) << "all wait for the next start";
      EXPECT_EQ(Files(t.env.ErrDir), Names{}) << "a file whose office was given up for the close is not failed";
      EXPECT_TRUE(t.memo.Holds("The application is ending: A.DAT stays in the data folder for the next run"));
    } else {
      EXPECT_EQ(Files(t.env.BackDir), Names{"A.DAT"}) << "the file in progress is finished and filed";
      EXPECT_EQ(Files(t.env.DataDir), (Names{"B.DAT", "C.DAT"})) << "the others wait for the next start";
    }
    EXPECT_EQ(t.office.endPasses, 1);
    EXPECT_TRUE(t.calls.started.empty()) << "no message window for a pass cut short";
    // A further pass processes nothing once the end was asked for.
    t.RunPass();
    EXPECT_EQ(t.office.reports.size(), 1u) << "nothing more is processed while the program ends";
  }
}
