/*
 * Drives TExcelAutomation against a real office process and checks the status codes it returns for
 * connecting, opening, writing, renaming, selecting and saving. The OfficeWorkbook suite shares
 * one office started in SetUpTestSuite, and each of its tests works on a fresh copy of the
 * template in its own temporary folder. Saved results are read back through SavedWorkbook, an
 * office of its own, instead of trusting the object under test. The fault tests stop, kill or
 * orphan the office. OfficeHolder is skipped unless another test starts this program as a child
 * with the holder's environment variables.
 */
#include "viewer/calc/excel_automation.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "platform/tick.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/support/stopped_group.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/calc/saved_workbook.h"

namespace {

// K7T_SOURCE_DIR is a compile definition; the template in the source tree is only ever copied,
// never opened directly by the suite's tests.
const std::string kTemplate = std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS";

// One office shared by the tests of a workbook's life; each test opens its own copy of the
// template in it.
class OfficeWorkbook : public ::testing::Test {
 protected:
  // Started once for the whole suite; if the office fails to come up, SetUp fails every test with
  // a message instead of each test failing obscurely.
  static void SetUpTestSuite() {
    excel_ = new TExcelAutomation();
    excel_->SetActive(true);
  }
  static void TearDownTestSuite() {
    // The process id is read before deleting, since afterwards the object is gone; the check then
    // proves the destructor alone ends the office's whole process group.
    pid_t pid = excel_->OfficeProcessId();
    delete excel_;
    excel_ = nullptr;
    EXPECT_FALSE(ProcessGroupExists(pid)) << "destroying a connected object quits its office";
  }
  void SetUp() override {
    ASSERT_TRUE(excel_->Active()) << "the office did not start";
    templatePath_ = dir_.File("K7T_TEMPLATE.XLS");
    // dir_ belongs to each test instance, so the copy lands in a fresh folder and copy_file never
    // meets an existing target.
    std::filesystem::copy_file(kTemplate, templatePath_);
  }

  static TExcelAutomation* excel_;
  TempDir dir_;
  std::string templatePath_;
};
TExcelAutomation* OfficeWorkbook::excel_ = nullptr;

}  // namespace

// With no office, each call fails with its own code: sheet selection and renaming return -1 rather
// than a catalog code, and AddSheet reports the missing workbook.
TEST(Automation, NothingWorksBeforeConnecting) {
  TExcelAutomation excel;
  EXPECT_FALSE(excel.Active());
  EXPECT_EQ(excel.OpenWorkbook("/no/such/file.xls"), kCalcNotActive);
  EXPECT_EQ(excel.SaveWorkbookAs("/tmp/x.xls"), kCalcNotActive);
  EXPECT_EQ(excel.SelectSheet("DADOS", true), -1);
  EXPECT_EQ(excel.AddSheet(), kCalcNoWorkbook);
  EXPECT_EQ(excel.RenameSheet("DADOS"), -1);
  EXPECT_EQ(excel.SetCellValue(1, 1, std::uint8_t{1}), kCalcWriteFailed);
  // Disconnecting an object that never connected leaves the process id at 0.
  excel.SetActive(false);
  EXPECT_EQ(excel.OfficeProcessId(), 0);
}

TEST(Automation, FailedStartLeavesItDisconnectedAndCanBeRetried) {
  TExcelAutomation excel;
  // A program that does not exist and one that exits at once must both fail quickly, leave the
  // object disconnected, and leave it usable for a later start.
  for (const char* program : {"/no/such/office", "/bin/false"}) {
    excel.SetOfficeProgram(program);
    auto started = std::chrono::steady_clock::now();
    excel.SetActive(true);
    EXPECT_FALSE(excel.Active()) << program;
    EXPECT_EQ(excel.OfficeProcessId(), 0) << program;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "an office that is gone at once is not waited for";
    EXPECT_EQ(excel.OpenWorkbook(kTemplate), kCalcNotActive);
  }
  // The same object is then started with the real office, showing that a failed start leaves
  // nothing behind that blocks a retry.
  excel.SetOfficeProgram(DefaultOfficeProgramFolder() + "/soffice");
  excel.SetActive(true);
  ASSERT_TRUE(excel.Active());
  pid_t pid = excel.OfficeProcessId();
  EXPECT_TRUE(ProcessGroupExists(pid));
  // Calling SetActive(true) while connected must not start a second office: the process id stays
  // the same.
  excel.SetActive(true);  // already connected: the same office
  EXPECT_EQ(excel.OfficeProcessId(), pid);
  excel.SetActive(false);
  EXPECT_FALSE(excel.Active());
  EXPECT_FALSE(ProcessGroupExists(pid)) << "disconnecting quits and reaps the office";
}

TEST(Automation, OfficeStartsWithoutTheWorkOfAFreshProfile) {
  // A fresh profile has the office check its graphics output before it answers and look for a
  // Java runtime; the private profile spares both. The office's own files show what it did.
  TExcelAutomation excel;
  excel.SetActive(true);
  ASSERT_TRUE(excel.Active());
  // The profile folder is taken from the launcher's command line; its user subfolder holds the
  // office's own record of what it did at start.
  const std::filesystem::path user = std::filesystem::path(OfficeProfileFolder(excel.OfficeProcessId())) / "user";
  ASSERT_TRUE(std::filesystem::is_directory(user)) << user;
  EXPECT_FALSE(std::filesystem::exists(user / "GraphicsRenderTests.log")) << "the graphics checks ran";
  int javaSettings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(user / "config")) {
    // rfind with position 0 only matches at the start of the name, so this is a prefix test for
    // javasettings_.
    if (entry.path().filename().string().rfind("javasettings_", 0) != 0) continue;
    ++javaSettings;
    // A javaInfo element not marked nil would mean the office found and recorded a Java runtime.
    EXPECT_EQ(ReadWholeFile(entry.path().string()).find("<javaInfo xsi:nil=\"false\""), std::string::npos)
        << "a Java runtime was looked for";
  }
  // Exactly one such settings file is expected, so the loop above cannot pass simply because it
  // found nothing.
  EXPECT_EQ(javaSettings, 1);
  excel.SetActive(false);
}

TEST_F(OfficeWorkbook, OpenFailuresLeaveTheConnectionOpen) {
  TempDir other;
  std::string text = other.File("notes.xls");
  WriteWholeFile(text, std::string("\x01\x02 not a workbook \xff\xfe", 21));
  std::string writerDoc = other.File("letter.txt");
  WriteWholeFile(writerDoc, "Dear operator,\nthis is a letter.\n");
  struct Case {
    std::string path;
    StatusCode expected;
  } cases[] = {
      {dir_.File("missing.xls"), kCalcFileNotFound},
      {other.Path().string(), kCalcFileNotFound},  // a folder is no workbook file
      {text, kCalcOpenFailed},
      {writerDoc, kCalcOpenFailed},
  };
  // No failure may end the connection: the final open of the template must still succeed on the
  // same office.
  for (const auto& c : cases) {
    EXPECT_EQ(excel_->OpenWorkbook(c.path), c.expected) << c.path;
    EXPECT_TRUE(excel_->Active()) << c.path;
  }
  EXPECT_EQ(excel_->OpenWorkbook(templatePath_), kStatusOk);
}

TEST_F(OfficeWorkbook, WritesEveryKindOfValueAndSavesInTheTemplatesFormat) {
  const std::string before = ReadWholeFile(templatePath_);
  // What a viewer killed during a save left in the report folder goes at the first save there.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  // Two leftover name patterns are planted; the directory check after SaveWorkbookAs expects both
  // of them to be gone.
  WriteWholeFile(dir_.File(".~A.XLS." + std::to_string(ended) + ".part"), "left by an older version");
  WriteWholeFile(dir_.File(".B.XLS." + std::to_string(ended) + "-0.part"), "left on the way in");
  ASSERT_EQ(excel_->OpenWorkbook(templatePath_), kStatusOk);
  EXPECT_EQ(excel_->CurrentSheetName(), "DADOS");
  // The lowercase name still finds DADOS.
  ASSERT_EQ(excel_->SelectSheet("dados", true), kStatusOk) << "names are found whatever their case";

  // 07/03/2014 16:05:09 as days since 30/12/1899.
  const double time = (16 * 3600 + 5 * 60 + 9) / 86400.0;
  // 16 h 5 min 9 s is 57909 s, and 57909 / 86400 ≈ 0.670243, so when ≈ 41705.670243.
  const double when = 41705.0 + time;
  struct Case {
    int row, column;
    // Each case stores one kind of value: byte, word, single float, date with a display choice, or
    // text.
    CellValue value;
  } cases[] = {
      {1, 1, std::uint8_t{255}},
      {1, 2, std::uint16_t{65534}},
      {1, 3, 0.1f},
      {1, 4, CellDateTime{when, DateDisplay::DateAndTime}},
      {1, 5, CellDateTime{41705.0, DateDisplay::DateOnly}},
      {1, 6, CellDateTime{time, DateDisplay::TimeOnly}},
      {1, 7, std::string("=1+1")},
      {1, 8, std::string("Pressão ºC")},
      {2, 1, std::string("?")},
  };
  // All of these go to DADOS, the sheet the template opens on.
  for (const auto& c : cases) EXPECT_EQ(excel_->SetCellValue(c.row, c.column, c.value), kStatusOk);

  // AddSheet makes the new sheet current, so the rename and the write at (3,2) act on it, as the
  // read-back of Produção confirms.
  ASSERT_EQ(excel_->AddSheet(), kStatusOk);
  ASSERT_EQ(excel_->RenameSheet("Produção"), kStatusOk);
  EXPECT_EQ(excel_->SetCellValue(3, 2, std::uint8_t{7}), kStatusOk);
  // Case-insensitive lookup also has to cover accented letters: PRODUÇÃO finds Produção.
  EXPECT_EQ(excel_->SelectSheet("PRODUÇÃO", false), kStatusOk);

  const std::string report = dir_.File("report.xls");
  ASSERT_EQ(excel_->SaveWorkbookAs(report), kStatusOk);
  // Saving under a new name must leave the template's bytes untouched.
  EXPECT_EQ(ReadWholeFile(templatePath_), before) << "the template is never changed";
  // Only the template and the report may remain: the planted .part files and anything the save
  // wrote on the way are gone.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "K7T_TEMPLATE.XLS" || name == "report.xls") << "left behind: " << name;
  }

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(report));
  // The report keeps the template's binary .xls format.
  EXPECT_EQ(saved.FilterName(), "MS Excel 97");
  EXPECT_EQ(saved.SheetNames(), (std::vector<std::string>{"DADOS", "Produção"}))
      << "a new sheet goes after those of the template";

  SavedCell c = saved.Cell("DADOS", 1, 1);
  EXPECT_EQ(c.kind, SavedCell::kNumber);
  EXPECT_EQ(c.number, 255);
  EXPECT_EQ(saved.Cell("DADOS", 1, 2).number, 65534);
  // 0.1f widened to double is not 0.1, so an exact match proves the float was stored without being
  // rounded through text.
  EXPECT_EQ(saved.Cell("DADOS", 1, 3).number, static_cast<double>(0.1f)) << "the single value, widened";
  c = saved.Cell("DADOS", 1, 4);
  EXPECT_EQ(c.kind, SavedCell::kNumber);
  // The day fraction is compared within 1e-9, while the shown text checks the format chosen by
  // each DateDisplay.
  EXPECT_NEAR(c.number, when, 1e-9);
  EXPECT_EQ(c.text, "07/03/2014 16:05:09");
  EXPECT_EQ(saved.Cell("DADOS", 1, 5).text, "07/03/2014");
  EXPECT_EQ(saved.Cell("DADOS", 1, 6).text, "16:05:09");
  c = saved.Cell("DADOS", 1, 7);
  // A string beginning with '=' is stored as plain text, never evaluated.
  EXPECT_EQ(c.kind, SavedCell::kText) << "a text is never taken for a formula";
  EXPECT_EQ(c.text, "=1+1");
  EXPECT_EQ(saved.Cell("DADOS", 1, 8).text, "Pressão ºC");
  EXPECT_EQ(saved.Cell("DADOS", 2, 1).text, "?");
  EXPECT_EQ(saved.Cell("Produção", 3, 2).number, 7);
}

TEST_F(OfficeWorkbook, RenameRefusesNamesAWorkbookCannotHold) {
  ASSERT_EQ(excel_->OpenWorkbook(templatePath_), kStatusOk);
  ASSERT_EQ(excel_->AddSheet(), kStatusOk);
  const std::string added = excel_->CurrentSheetName();
  for (const std::string& bad : {std::string(32, 'x'), std::string(""), std::string("a:b"), std::string("a\\b"),
                                std::string("a/b"), std::string("a?b"), std::string("a*b"), std::string("a[b"),
                                std::string("a]b"), std::string("'ab"), std::string("ab'"), std::string("dados")}) {
    // A refusal returns -1 and leaves the sheet's current name unchanged.
    EXPECT_EQ(excel_->RenameSheet(bad), -1) << bad;
    EXPECT_EQ(excel_->CurrentSheetName(), added) << bad;
  }
  // Exactly 31 characters is accepted, as is an apostrophe inside the name.
  EXPECT_EQ(excel_->RenameSheet(std::string(31, 'y')), kStatusOk);
  EXPECT_EQ(excel_->RenameSheet("it's fine"), kStatusOk);
  ASSERT_EQ(excel_->SelectSheet("DADOS", false), kStatusOk);
  // The duplicate check leaves out the sheet being renamed, so DADOS may become Dados.
  EXPECT_EQ(excel_->RenameSheet("Dados"), kStatusOk) << "a sheet may change the case of its own name";
  EXPECT_EQ(excel_->CurrentSheetName(), "Dados");
}

TEST_F(OfficeWorkbook, MissingSheetKeepsTheCurrentOne) {
  ASSERT_EQ(excel_->OpenWorkbook(templatePath_), kStatusOk);
  // A failed selection keeps DADOS current, so the following write still goes somewhere valid.
  EXPECT_EQ(excel_->SelectSheet("NOPE", true), -1);
  EXPECT_EQ(excel_->CurrentSheetName(), "DADOS");
  EXPECT_EQ(excel_->SetCellValue(2, 2, std::uint8_t{1}), kStatusOk);
}

TEST_F(OfficeWorkbook, CellsOutsideTheSheetFail) {
  InstallMessageCatalog(ViewerCatalog());
  // Language 1 is English, matching the reasons expected below.
  SetMessageLanguage(1);
  ASSERT_EQ(excel_->OpenWorkbook(templatePath_), kStatusOk);
  // Zero or negative coordinates fail without a reason, while coordinates past the .xls limits
  // fail with one that explains it.
  const struct {
    int row, column;
    std::string reason;
  } cases[] = {
      {0, 1, ""},
      {1, 0, ""},
      {-3, 2, ""},
      {65537, 1, "More than 65536 rows: the report's format holds no more"},
      {1, 257, "More than 256 columns: the report's format holds no more"},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so a reason left from an earlier case cannot make this one pass.
    excel_->ClearFailureReason();
    EXPECT_EQ(excel_->SetCellValue(c.row, c.column, std::uint8_t{1}), kCalcWriteFailed) << c.row << "," << c.column;
    EXPECT_EQ(excel_->FailureReason(), c.reason) << c.row << "," << c.column;
  }
  // Row 65536 and column 256 are the very edge of what the format holds, and they are accepted.
  EXPECT_EQ(excel_->SetCellValue(65536, 256, std::uint8_t{1}), kStatusOk) << "the last cell an .xls holds";
}

TEST_F(OfficeWorkbook, SaveFailuresSayWhyAndLeaveNoFileBehind) {
  ASSERT_EQ(excel_->OpenWorkbook(templatePath_), kStatusOk);
  // taken.xls is a folder, report.xls an existing file, and file a regular file that the second
  // case tries to use as a folder.
  std::filesystem::create_directory(dir_.File("taken.xls"));
  const std::string report = dir_.File("report.xls");
  WriteWholeFile(report, "an older report");
  WriteWholeFile(dir_.File("file"), "");
  const struct {
    std::string target;
    std::string reason;
  } cases[] = {
      {dir_.File("no/such/folder/report.xls"), platform::SystemErrorText(ENOENT)},
      {dir_.File("file/report.xls"), platform::SystemErrorText(ENOTDIR)},
      {dir_.File("taken.xls"), platform::SystemErrorText(EEXIST)},
      {report, platform::SystemErrorText(EEXIST)},
      {"/proc/report.xls", "(the system's)"},
  };
  for (const auto& c : cases) {
    excel_->ClearFailureReason();
    EXPECT_EQ(excel_->SaveWorkbookAs(c.target), kCalcSaveFailed) << c.target;
    if (c.reason == "(the system's)") {
      EXPECT_FALSE(excel_->FailureReason().empty()) << c.target;
    } else {
      EXPECT_EQ(excel_->FailureReason(), c.reason) << c.target;
    }
  }
  // An existing target gives EEXIST; the older report keeps its content.
  EXPECT_EQ(ReadWholeFile(report), "an older report") << "an existing report is never replaced";
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "K7T_TEMPLATE.XLS" || name == "taken.xls" || name == "report.xls" || name == "file")
        << "left behind: " << name;
  }
  // Save failures leave the connection open, so a save to a free name still succeeds.
  EXPECT_TRUE(excel_->Active());
  EXPECT_EQ(excel_->SaveWorkbookAs(dir_.File("new.xls")), kStatusOk);
}

TEST(AutomationFaults, HungOfficeIsEndedWithinTheLimit) {
  TExcelAutomation excel;
  OfficeLimits limits;
  // quitMs is set before starting; the call limits are only shortened once the office is stopped.
  limits.quitMs = 1500;
  excel.SetOfficeLimits(limits);
  excel.SetActive(true);
  ASSERT_TRUE(excel.Active());
  TempDir dir;
  std::string templatePath = dir.File("t.xls");
  std::filesystem::copy_file(kTemplate, templatePath);
  ASSERT_EQ(excel.OpenWorkbook(templatePath), kStatusOk);
  pid_t pid = excel.OfficeProcessId();

  // Short limits only once the office is stopped, so a working office on a busy machine is
  // never taken for a hung one, and no call meets a hung office under the long limit.
  ASSERT_TRUE(StopProcessGroup(pid)) << "the office stops answering";
  limits.callMs = 1500;
  limits.longCallMs = 1500;
  excel.SetOfficeLimits(limits);
  auto started = std::chrono::steady_clock::now();
  // The call hits its limit, so the object disconnects and ends the office; 15 s leaves room for
  // the call limit plus the quit limit.
  EXPECT_EQ(excel.SetCellValue(1, 1, std::uint8_t{1}), kCalcWriteFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_FALSE(excel.Active());
  EXPECT_FALSE(ProcessGroupExists(pid)) << "the hung office is ended, nothing is left";
  // Once disconnected, a save fails as not active and writes no file.
  EXPECT_EQ(excel.SaveWorkbookAs(dir.File("r.xls")), kCalcNotActive);
  EXPECT_FALSE(std::filesystem::exists(dir.File("r.xls")));
}

TEST(AutomationFaults, CrashedOfficeFailsTheOperation) {
  TExcelAutomation excel;
  excel.SetActive(true);
  ASSERT_TRUE(excel.Active());
  TempDir dir;
  std::string templatePath = dir.File("t.xls");
  std::filesystem::copy_file(kTemplate, templatePath);
  ASSERT_EQ(excel.OpenWorkbook(templatePath), kStatusOk);
  pid_t pid = excel.OfficeProcessId();

  // A negative pid sends SIGKILL to the whole process group of the office.
  kill(-pid, SIGKILL);
  auto started = std::chrono::steady_clock::now();
  // The object was still connected when the save began, so the failure is kCalcSaveFailed; the
  // dead office is only noticed during the call.
  EXPECT_EQ(excel.SaveWorkbookAs(dir.File("r.xls")), kCalcSaveFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(excel.Active());
  EXPECT_FALSE(ProcessGroupExists(pid));
  EXPECT_FALSE(std::filesystem::exists(dir.File("r.xls")));
  // After the crash, calls fail at once without waiting for any limit.
  EXPECT_EQ(excel.SelectSheet("DADOS", true), -1) << "the dead workbook fails at once";
  excel.SetActive(false);
}

// Stands in for a viewer when run by TheOfficeEndsWithTheProgramThatStartedIt: starts an office
// with its private folder in the given folder, notes the office's process group and its own
// process there, and waits to be killed.
TEST(OfficeHolder, StandsInForAViewer) {
  // Both variables are set only by TheOfficeEndsWithTheProgramThatStartedIt, so a normal run of
  // the suite skips this test.
  const char* note = std::getenv("K7T_OFFICE_HOLDER_NOTE");
  const char* temp = std::getenv("K7T_OFFICE_HOLDER_TEMP");
  if (note == nullptr || temp == nullptr) GTEST_SKIP() << "only run as a stand-in";
  // TMPDIR points the office's private folder into the parent's temp folder, where the parent
  // counts what is left behind.
  setenv("TMPDIR", temp, 1);
  TExcelAutomation excel;
  excel.SetActive(true);
  // Exiting without a note lets the parent's wait loop end early, because ChildIsRunning becomes
  // false.
  if (!excel.Active()) std::_Exit(1);
  const pid_t group = excel.OfficeProcessId();
  const std::string text = std::to_string(group) + " " +
                           std::to_string(platform::FindGroupProcess(group, "soffice.bin"));
  // The note is written atomically, and the parent only polls for the file to exist, so it never
  // reads a half-written note.
  if (platform::WriteFileAtomically(note, text) != 0) std::_Exit(1);
  // Blocks until the parent's SIGKILL, keeping the office attached to a live starter until then.
  for (;;) pause();
}

TEST(AutomationFaults, TheOfficeEndsWithTheProgramThatStartedIt) {
  TempDir dir;
  const std::string note = dir.File("office");
  const std::string temp = dir.File("tmp");
  std::filesystem::create_directory(temp);
  // Starts this same test program, filtered to OfficeHolder, with the two variables it needs.
  const pid_t holder = platform::StartChildProcess({platform::ProgramPath(), "--gtest_filter=OfficeHolder.*"},
                                                   {"K7T_OFFICE_HOLDER_NOTE=" + note, "K7T_OFFICE_HOLDER_TEMP=" + temp});
  ASSERT_GT(holder, 0);
  const std::uint32_t start = platform::TickCount();
  // Polls every 50 ms for up to 180000 ms (three minutes), stopping early if the holder exits.
  while (!platform::FileExists(note) && platform::ChildIsRunning(holder) && platform::TicksSince(start) < 180000) {
    platform::SleepMs(50);
  }
  ASSERT_TRUE(platform::FileExists(note)) << "the stand-in did not start its office";
  std::istringstream in(ReadWholeFile(note));
  pid_t group = 0, office = 0;
  in >> group >> office;
  ASSERT_GT(office, 0);
  EXPECT_TRUE(platform::ProcessRunning(office));

  // SIGKILL runs no destructor, so only the office's own link to its starter can end it.
  kill(holder, SIGKILL);  // no chance to end its office
  EXPECT_TRUE(platform::WaitChildExit(holder, 10000));
  // The whole office group must vanish within 30 s after its starter dies.
  EXPECT_TRUE(platform::WaitProcessGroupGone(group, 30000)) << "no office is left as an orphan";
  EXPECT_FALSE(platform::ProcessRunning(office));

  // What it left behind goes when the next program starts.
  const std::string left = "k7t-office-" + std::to_string(holder) + "-";
  auto leftovers = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp))
      count += entry.path().filename().string().rfind(left, 0) == 0;
    return count;
  };
  // Exactly one folder is left, so the cleanup below has something real to remove.
  EXPECT_EQ(leftovers(), 1);
  const char* before = std::getenv("TMPDIR");
  const std::string previous = before != nullptr ? before : "";
  // RemoveLeftoversOfDeadRuns scans the folder named by TMPDIR, so it is pointed at temp for the
  // call and restored afterwards.
  setenv("TMPDIR", temp.c_str(), 1);
  TExcelAutomation::RemoveLeftoversOfDeadRuns();
  setenv("TMPDIR", previous.c_str(), 1);
  EXPECT_EQ(leftovers(), 0);
}
