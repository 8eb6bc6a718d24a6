#include "extractor/core/data_handover.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/message_box.h"
#include "resources/catalogs.h"
#include "shared/box_operator.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace extractor;
namespace fb = fifobytes;
namespace fs = std::filesystem;

namespace {

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }
  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  std::string data = dir.Path().string() + "/DATA/";
  std::string transfer = dir.Path().string() + "/transfer/";
  ScriptedMessageBox boxes;
  BoxOperator op;  // the boxes of the forms, so the texts and buttons are checked
};

const std::string kHeader = fb::Header(1, 4, {{3, 0, 1}});

struct Memo : LogMemo {
  void AddLine(const std::string& line) override { lines.push_back(line); }
  bool Has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> lines;
};

}  // namespace

TEST_F(HandOverTest, FilesGoToTheTransferFolderAndThenToProcessed) {
  WriteWholeFile(data + "A.DAT", "a");
  WriteWholeFile(data + "B.DAT", "b");
  WriteWholeFile(data + ".hidden", "h");
  EXPECT_TRUE(HasPendingData(data));
  EXPECT_EQ(MoveDataToTransfer(data, transfer, op), 0);
  EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT", "B.DAT"}));
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
  EXPECT_EQ(Listing(data + "PROC"), (std::vector<std::string>{"A.DAT", "B.DAT"}));
  EXPECT_EQ(Listing(data), (std::vector<std::string>{".hidden", "PROC"}));
  EXPECT_FALSE(HasPendingData(data));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HandOverTest, ExistingTargetIsReplacedOrGetsAFreeNumberedName) {
  WriteWholeFile(transfer + "A.DAT", "old");
  WriteWholeFile(transfer + "A0.DAT", "old0");
  WriteWholeFile(data + "A.DAT", "new");
  boxes.Answer(platform::mb::kIdNo);
  boxes.Answer(platform::mb::kIdOk);
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(transfer + "A1.DAT"), "new");
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "old");
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(boxes.Boxes()[0].text.find("File: A.DAT already exists in the transfer directory."), std::string::npos);
  EXPECT_NE(boxes.Boxes()[1].text.find("File will be saved with name A1.DAT"), std::string::npos);

  WriteWholeFile(data + "A.DAT", "newer");
  boxes.Answer(platform::mb::kIdYes);
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "newer");
  EXPECT_EQ(ReadWholeFile(data + "PROC/A.DAT"), "newer");

  // Declining the free name skips the file: it waits in the data folder.
  WriteWholeFile(data + "A.DAT", "latest");
  boxes.Answer(platform::mb::kIdNo);
  boxes.Answer(platform::mb::kIdCancel);
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(data + "A.DAT"), "latest");
  EXPECT_FALSE(fs::exists(transfer + "A2.DAT"));
}

TEST_F(HandOverTest, MissingTransferFolderKeepsEveryFile) {
  fs::remove_all(transfer);
  WriteWholeFile(data + "A.DAT", "a");
  WriteWholeFile(data + "B.DAT", "b");
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  for (const auto& b : boxes.Boxes()) EXPECT_NE(b.text.find("Fail to move file to transfer drive"), std::string::npos);
  EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "B.DAT", "PROC"}));
}

TEST_F(HandOverTest, WithoutATransferFolderNothingIsCopiedOrFiled) {
  // Copies to an empty folder name would land in the working folder.
  const std::string work = dir.Path().string() + "/work";
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  WriteWholeFile(data + "A.DAT", "a");
  const struct {
    HandOverMode mode;
    std::size_t boxes;
  } cases[] = {{HandOverMode::Unattended, 0}, {HandOverMode::Ask, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const std::size_t shown = boxes.Boxes().size();
    Memo memo;
    EXPECT_EQ(MoveDataToTransfer(data, "", op, c.mode, &memo), 40053);
    ASSERT_EQ(memo.lines.size(), 1u);
    EXPECT_NE(memo.lines[0].find("Transfer directory not found."), std::string::npos);
    EXPECT_EQ(boxes.Boxes().size() - shown, c.boxes);
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "PROC"}));
    EXPECT_TRUE(fs::is_empty(data + "PROC"));
  }
  fs::current_path(before);
}

TEST_F(HandOverTest, FileThatCannotBeMovedToProcessedIsNotHandedOverTwice) {
  fs::remove_all(data + "PROC");
  WriteWholeFile(data + "A.DAT", "a");
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Fail to move file to processed files directory."), std::string::npos);
  EXPECT_FALSE(HasPendingData(data));
  // The next hand-over has nothing to do: no question about an existing target.
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT"}));
}

TEST_F(HandOverTest, AHandOverKilledAtAnyStepHandsEachFileOverExactlyOnce) {
  const struct {
    const char* faultPoint;
    bool sameNameArrives;  // a new data file of the filed one's name waits when the hand-over runs again
    bool appended;         // records are appended to a data file still waiting before it runs again
    bool folderAway;       // a file stands in the transfer folder's place at the first run again
  } cases[] = {
      {"handover-copied:1", false, false, false},    {"handover-copied:2", false, false, false},
      {"handover-filed:1", false, false, false},     {"handover-filed:2", false, false, false},
      {"handover-published:1", false, false, false}, {"handover-published:2", false, false, false},
      {"handover-filed:1", true, false, false},      {"handover-copied:1", false, true, false},
      {"handover-copied:1", false, true, true},      {"handover-filed:1", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultPoint) + (c.sameNameArrives ? ", then a new file of that name" : "") +
                 (c.appended ? ", then appended to" : "") + (c.folderAway ? ", transfer folder away" : ""));
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
    // The viewer has not collected an older A.DAT: the new one takes a numbered name.
    WriteWholeFile(transfer + "A.DAT", "older");
    WriteWholeFile(data + "A.DAT", "a");
    WriteWholeFile(data + "B.DAT", "b");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("K7T_FAULT_POINT", c.faultPoint, 1);
      MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the hand-over was not cut short";
    // So the hand-over at start runs even when every data file was filed.
    EXPECT_TRUE(HasPendingData(data));
    std::vector<std::string> expected = {"a", "b", "older"};
    if (c.sameNameArrives) {
      const std::vector<std::string> filed = Listing(data + "PROC");
      ASSERT_EQ(filed.size(), 1u);
      WriteWholeFile(data + filed[0], "new");
      expected.push_back("new");
    }
    if (c.appended) {
      ASSERT_TRUE(fs::exists(data + "A.DAT"));
      WriteWholeFile(data + "A.DAT", "a+");
      expected[0] = "a+";
    }
    if (c.folderAway) {
      // Nothing is handed over and nobody is asked; the memo says why. The record of a file
      // still waiting is settled all the same, and none holds a data file back.
      fs::rename(transfer, dir.Path() / "away");
      WriteWholeFile(dir.Path().string() + "/transfer", "a file in the folder's place");
      Memo memo;
      MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo);
      EXPECT_TRUE(memo.Has("Fail to move file to transfer drive: B.DAT: Not a directory"));
      fs::remove(dir.Path() / "transfer");
      fs::rename(dir.Path() / "away", transfer);
    }

    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended);
    std::vector<std::string> handedOver;
    for (const std::string& name : Listing(transfer)) {
      EXPECT_NE(name.front(), '.') << "left staged: " << name;
      handedOver.push_back(ReadWholeFile(transfer + name));
    }
    std::sort(handedOver.begin(), handedOver.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handedOver, expected);
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "older");
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"PROC"}));
    EXPECT_EQ(Listing(data + "PROC"), (std::vector<std::string>{"A.DAT", "B.DAT"}));
    EXPECT_FALSE(HasPendingData(data));
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(CsvCopyPathTest, TheCopyNeverTakesTheDataFilesName) {
  const struct {
    const char* dataFile;
    const char* copy;
  } cases[] = {
      {"/k7t/DATA/LOG.DAT", "/k7t/DATA/LOG.csv"},
      {"/k7t/DATA/LOG", "/k7t/DATA/LOG.csv"},
      {"/k7t.d/DATA/LOG", "/k7t.d/DATA/LOG.csv"},
      {"/k7t/DATA/LOG.csv", "/k7t/DATA/LOG.csv.csv"},
      {"/k7t/DATA/LOG.CSV", "/k7t/DATA/LOG.CSV.csv"},
      {"/k7t/DATA/LOG.csv.DAT", "/k7t/DATA/LOG.csv.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvCopyPath(c.dataFile), c.copy) << c.dataFile;
}

TEST_F(HandOverTest, SeparatedTextCopyHoldsEveryBlockAndSurvivesABadOne) {
  const std::string file = data + "LOG.DAT";
  const std::string csv = data + "LOG.csv";
  auto record = [](std::int32_t v) { return fb::Le32(static_cast<std::uint32_t>(v)); };
  WriteWholeFile(file, fb::Block(kHeader, record(1) + record(2)) + fb::Block(kHeader, record(3)) +
                           fb::Block(kHeader, record(4) + record(5)));
  ASSERT_EQ(ExportCsv(file, csv, ";", op), 0);
  EXPECT_EQ(ReadWholeFile(csv), "1\r\n2\r\n3\r\n4\r\n5\r\n");

  // A middle block without record size: the others are still in the copy, the failure is shown.
  WriteWholeFile(file, fb::Block(kHeader, record(1)) + fb::Block(fb::Header(0, 0, {}), "") +
                           fb::Block(kHeader, record(3)));
  EXPECT_EQ(ExportCsv(file, csv, ";", op), 16497);
  EXPECT_EQ(ReadWholeFile(csv), "1\r\n3\r\n");
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  // No temporary file is left beside the copy.
  EXPECT_EQ(Listing(data), (std::vector<std::string>{"LOG.DAT", "LOG.csv", "PROC"}));
}

TEST_F(HandOverTest, ACopyKilledWhileWrittenLeavesTheFormerCopyUnderItsName) {
  const std::string file = data + "LOG.DAT";
  const std::string csv = data + "LOG.csv";
  auto record = [](std::int32_t v) { return fb::Le32(static_cast<std::uint32_t>(v)); };
  WriteWholeFile(file, fb::Block(kHeader, record(1)) + fb::Block(kHeader, record(2)) + fb::Block(kHeader, record(3)));
  WriteWholeFile(csv, "older copy\r\n");
  // Killed (SIGKILL) once the second block's lines are written.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("K7T_FAULT_POINT", "csv-block-written:2", 1);
    ExportCsv(file, csv, ";", op);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy was not cut short";
  EXPECT_EQ(ReadWholeFile(csv), "older copy\r\n");

  // The next copy is whole; what the killed one left is hidden and never taken for it.
  ASSERT_EQ(ExportCsv(file, csv, ";", op), 0);
  EXPECT_EQ(ReadWholeFile(csv), "1\r\n2\r\n3\r\n");
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "LOG.DAT" || name == "LOG.csv" || name == "PROC" || name.front() == '.') << name;
  }
}
