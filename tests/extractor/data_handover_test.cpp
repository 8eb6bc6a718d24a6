/*
 * Tests the hand-over of a data folder's .DAT files, with their .csv copies when asked for, to a
 * transfer folder, and their filing into the data folder's PROC folder, each test in a fresh
 * temporary tree. The fixture installs the extractor's message catalog so box and memo texts can
 * be matched; ScriptedMessageBox takes queued answers and keeps the boxes shown, and Memo keeps
 * the lines an unattended run logs. Failures are forced in two ways: a FileSeam armed for a file
 * operation on a path ending, which lasts for its scope, and a forked child whose K7T_FAULT_POINT
 * must make it die by SIGKILL at a named step. After such a kill, the parent runs the hand-over
 * again and checks that every file arrived exactly once.
 */
#include "extractor/core/data_handover.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/file_faults.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "resources/catalogs.h"
#include "shared/box_operator.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/file_seam.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace extractor;
namespace fb = fifobytes;
namespace fs = std::filesystem;

namespace {

// Every test gets its own TempDir holding DATA/PROC and transfer; both folder strings end in '/',
// so paths are built by plain concatenation.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Language 1 with the extractor catalog yields the texts the tests search for; TearDown puts
    // back an empty catalog and language 0 so later tests start without them.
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
    // Sorted so lists compare regardless of directory order; hidden names are listed too, so a
    // staged leftover would show up in a comparison.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  // Initialised after dir because members are initialised in declaration order, so dir.Path()
  // already exists here.
  std::string data = dir.Path().string() + "/DATA/";
  std::string transfer = dir.Path().string() + "/transfer/";
  ScriptedMessageBox boxes;
  // Passed to every hand-over and export so that their boxes go through the scripted boxes.
  BoxOperator op;  // the boxes of the forms, so the texts and buttons are checked
};

// Head of every block the tests build; each record after it is one 4-byte little-endian number,
// and the .csv copy writes each as its own line, e.g. fb::Le32(7) becomes "7\r\n".
const std::string kHeader = fb::Header(1, 4, {{3, 0, 1}});

ino_t Inode(const std::string& path) {
  // Gives zero when stat fails, so a missing file never matches a real inode.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Collects the lines a hand-over logs; Has matches any line containing the text, so a message with
// a system reason appended still matches.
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
  // Hidden names are not handed over: .hidden stays in DATA, while A.DAT and B.DAT are copied to
  // transfer and moved into PROC.
  WriteWholeFile(data + ".hidden", "h");
  EXPECT_TRUE(HasPendingData(data));
  EXPECT_EQ(MoveDataToTransfer(data, transfer, op), 0);
  EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT", "B.DAT"}));
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
  EXPECT_EQ(Listing(data + "PROC"), (std::vector<std::string>{"A.DAT", "B.DAT"}));
  EXPECT_EQ(Listing(data), (std::vector<std::string>{".hidden", "PROC"}));
  EXPECT_FALSE(HasPendingData(data));
  // The three-argument call asks in boxes, yet a clean hand-over shows none.
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HandOverTest, ExistingTargetIsReplacedOrGetsAFreeNumberedName) {
  WriteWholeFile(transfer + "A.DAT", "old");
  WriteWholeFile(transfer + "A0.DAT", "old0");
  WriteWholeFile(data + "A.DAT", "new");
  // Answers are used in order: No to replacing transfer/A.DAT, then OK to the notice of the free
  // name. A0.DAT is taken, so the first free name is A1.DAT.
  boxes.Answer(platform::mb::kIdNo);
  boxes.Answer(platform::mb::kIdOk);
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(transfer + "A1.DAT"), "new");
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "old");
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(boxes.Boxes()[0].text.find("File: A.DAT already exists in the transfer directory."), std::string::npos);
  EXPECT_NE(boxes.Boxes()[1].text.find("File will be saved with name A1.DAT"), std::string::npos);

  WriteWholeFile(data + "A.DAT", "newer");
  // Yes replaces the transfer copy, and the file is also filed over the earlier PROC/A.DAT.
  boxes.Answer(platform::mb::kIdYes);
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "newer");
  EXPECT_EQ(ReadWholeFile(data + "PROC/A.DAT"), "newer");

  // Declining the free name skips the file: it waits in the data folder.
  WriteWholeFile(data + "A.DAT", "latest");
  // No, then Cancel on the free-name notice: nothing is copied and A.DAT stays pending.
  boxes.Answer(platform::mb::kIdNo);
  boxes.Answer(platform::mb::kIdCancel);
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(data + "A.DAT"), "latest");
  EXPECT_FALSE(fs::exists(transfer + "A2.DAT"));
}

TEST_F(HandOverTest, NoSeparatedTextCopyIsEverReplacedAndEachKeepsItsDataFilesName) {
  // The viewer takes the data files and leaves the copies: each hand-over of PROC5.DAT finds
  // the copies of the earlier ones there, and takes a name whose copy's name is free as well.
  auto write = [&](std::uint32_t first) {
    WriteWholeFile(data + "PROC5.DAT", fb::Block(kHeader, fb::Le32(first) + fb::Le32(first + 1)));
    ASSERT_EQ(ExportCsv(data + "PROC5.DAT", data + "PROC5.csv", ";", op), 0);
  };
  std::map<std::string, std::string> copies;  // a handed-over data file's name → its records' lines
  // Round 0 hands over PROC5.DAT with PROC5.csv. Round 1 finds PROC5.csv still there, so both
  // files take PROC50, and round 2 takes PROC51, which is why the memo check below uses round-1.
  for (std::uint32_t round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(write(10 * round));
    Memo memo;
    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo);
    for (const std::string& name : Listing(transfer)) {
      if (fs::path(name).extension() != ".DAT") continue;
      copies[name] = std::to_string(10 * round) + "\r\n" + std::to_string(10 * round + 1) + "\r\n";
      // Only the data file is collected, as the viewer would do, leaving its copy in transfer.
      fs::remove(transfer + name);
    }
    if (round > 0) {
      EXPECT_TRUE(memo.Has("File will be saved with name PROC5" + std::to_string(round - 1) + ".DAT"));
    }
  }
  EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"PROC5.csv", "PROC50.csv", "PROC51.csv"}));
  // Each copy still holds the records of the round whose data file took its name.
  for (const auto& [name, lines] : copies) EXPECT_EQ(ReadWholeFile(CsvCopyPath(transfer + name)), lines) << name;

  // Asked from the menu, a data file whose copy's name is taken is not asked about: it takes
  // the numbered name, told.
  WriteWholeFile(transfer + "PROC5.DAT", "not collected yet");
  ASSERT_NO_FATAL_FAILURE(write(100));
  MoveDataToTransfer(data, transfer, op);
  // PROC5.csv, PROC50.csv and PROC51.csv are taken, so PROC52 is the first name free for both
  // files, and the only box is the notice.
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"File will be saved with name PROC52.DAT"}));
  EXPECT_EQ(ReadWholeFile(transfer + "PROC5.csv"), copies["PROC5.DAT"]);
  EXPECT_EQ(ReadWholeFile(transfer + "PROC52.csv"), "100\r\n101\r\n");
}

TEST_F(HandOverTest, MissingTransferFolderKeepsEveryFile) {
  fs::remove_all(transfer);
  WriteWholeFile(data + "A.DAT", "a");
  WriteWholeFile(data + "B.DAT", "b");
  MoveDataToTransfer(data, transfer, op);
  // One failure box per file, and both files stay in DATA.
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  for (const auto& b : boxes.Boxes()) EXPECT_NE(b.text.find("Fail to move file to transfer drive"), std::string::npos);
  EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "B.DAT", "PROC"}));
}

TEST_F(HandOverTest, WithoutATransferFolderNothingIsCopiedOrFiled) {
  // Copies to an empty folder name would land in the working folder.
  const std::string work = dir.Path().string() + "/work";
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  // With this empty folder current, any copy made to the empty transfer name would appear in it.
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
    // Both modes give the same result and one memo line; only Ask also shows a box. Nothing is
    // copied or filed, so the same A.DAT serves the second case.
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
  // Without PROC, the copy reaches transfer but the filing fails.
  fs::remove_all(data + "PROC");
  WriteWholeFile(data + "A.DAT", "a");
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Fail to move file to processed files directory."), std::string::npos);
  // The file no longer counts as pending, so the next run neither copies it again nor asks about
  // the existing transfer/A.DAT.
  EXPECT_FALSE(HasPendingData(data));
  // The next hand-over has nothing to do: no question about an existing target.
  MoveDataToTransfer(data, transfer, op);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT"}));
}

TEST_F(HandOverTest, AnOlderFileInProcessedThatStaysIsToldAndTheFileIsFiledBesideIt) {
  const struct {
    HandOverMode mode;
    bool box;  // told in a box, else in the memo with the reason
  } cases[] = {{HandOverMode::Unattended, false}, {HandOverMode::Ask, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box ? "asked from the menu" : "unattended");
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(transfer);
    // The older A.DAT in "PROC/" cannot be removed: a folder with a file in it.
    fs::create_directories(data + "PROC/A.DAT");
    WriteWholeFile(data + "PROC/A.DAT/in the way", "");
    WriteWholeFile(data + "A.DAT", "a");
    const std::size_t shown = boxes.Boxes().size();
    Memo memo;
    MoveDataToTransfer(data, transfer, op, c.mode, &memo);
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
    EXPECT_EQ(ReadWholeFile(data + "PROC/A0.DAT"), "a");
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"PROC"}));
    const std::string told = "The older file " + data +
                             "PROC/A.DAT could not be removed from the processed files directory: the file is filed "
                             "there as A0.DAT";
    std::vector<std::string> texts = boxes.Texts();
    // Drops the boxes of earlier cases so that only this case's texts are compared.
    texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(shown));
    if (c.box) {
      EXPECT_EQ(texts, (std::vector<std::string>{told}));
    } else {
      EXPECT_TRUE(texts.empty());
      // Unattended, the memo line carries the system reason after the text.
      EXPECT_TRUE(memo.Has(told + ": Directory not empty"));
    }
    // The file is filed under the other name, so no move failure is reported.
    EXPECT_FALSE(memo.Has("Fail to move file to processed files directory"));
  }
}

TEST_F(HandOverTest, WithTheCopiesOnEachDataFileGoesWithACopyMadeFromItAsItIsNow) {
  auto record = [](std::uint32_t v) { return fb::Le32(v); };
  const std::string threeRecords = fb::Block(kHeader, record(1) + record(2)) + fb::Block(kHeader, record(3));
  // Each case sets what A.DAT holds and what lies beside it, and names the copy that must reach
  // both transfer and PROC.
  const struct {
    const char* what;
    std::string dataFile;
    const char* besideIt;  // the copy the hand-over finds beside the data file; null: none
    bool fresh;            // made in this run from the data file as it is now
    HandOverMode mode;
    const char* copy;      // the copy handed over
    std::vector<std::string> told;  // in the memo
    std::size_t boxes;
  } cases[] = {
      {"a kill came before its copy", threeRecords, nullptr, false, HandOverMode::Unattended, "1\r\n2\r\n3\r\n", {}, 0},
      {"a kill came before its last block's rows", threeRecords, "1\r\n2\r\n", false, HandOverMode::Unattended,
       "1\r\n2\r\n3\r\n", {}, 0},
      {"its copy made in this run", threeRecords, nullptr, true, HandOverMode::Unattended, "1\r\n2\r\n3\r\n", {}, 0},
      {"a block that is no whole number of records", fb::Block(kHeader, record(1)) +
       fb::Block(kHeader, record(2) + "xy") + fb::Block(kHeader, record(3)), "1\r\n", false,
       HandOverMode::Unattended, "1\r\n3\r\n", {"uncomplete record", "Invalid FIFO data file"}, 0},
      {"the same, from the menu", fb::Block(kHeader, record(1)) + fb::Block(kHeader, record(2) + "xy"), nullptr, false,
       HandOverMode::Ask, "1\r\n", {}, 2},
      {"no block that can be read", fb::Block(kHeader, record(1)) + "+", "1\r\n", false, HandOverMode::Unattended, "",
       {"Invalid FIFO data file"}, 0},
  };
  // A missing or partial copy beside the data file is replaced by one made from A.DAT as it is
  // now. A block that is no whole number of records is left out and the others kept: records 1,
  // bad, 3 give "1\r\n3\r\n". A file with no readable block still gets an empty copy.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
    WriteWholeFile(data + "A.DAT", c.dataFile);
    // Registry of the data files that already got a copy in this run, and with which separator.
    TFreshCsvCopies fresh;
    ino_t madeInThisRun = 0;
    if (c.fresh) {
      ASSERT_EQ(ExportCsv(data + "A.DAT", data + "A.csv", ";", op), 0);
      // Marks A.csv as made from A.DAT as it is now, with ';', so the hand-over files it instead
      // of writing it again.
      fresh.Made(data + "A.DAT", ";");
      madeInThisRun = Inode(data + "A.csv");
    }
    if (c.besideIt != nullptr) WriteWholeFile(data + "A.csv", c.besideIt);
    const std::size_t shown = boxes.Boxes().size();
    // Asked about the block from the menu, the operator keeps the data as it is.
    if (c.mode == HandOverMode::Ask) boxes.Answer(platform::mb::kIdNo);
    Memo memo;
    // Copies are wanted with ';' between fields, together with the registry of this run's copies.
    MoveDataToTransfer(data, transfer, op, c.mode, &memo, HandOverCsv{true, ";", &fresh});
    EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT", "A.csv"}));
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), c.dataFile);
    EXPECT_EQ(ReadWholeFile(transfer + "A.csv"), c.copy);
    EXPECT_EQ(ReadWholeFile(data + "PROC/A.csv"), c.copy);
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"PROC"}));
    // The copy made in this run is the one filed: not written a second time.
    if (c.fresh) {
      // The same inode shows that the copy was moved, not rewritten.
      EXPECT_EQ(Inode(data + "PROC/A.csv"), madeInThisRun);
    }
    for (const std::string& text : c.told) EXPECT_TRUE(memo.Has(text)) << text;
    // From the menu the bad block is reported in two boxes; unattended, it goes only to the memo.
    EXPECT_EQ(boxes.Boxes().size() - shown, c.boxes);
    EXPECT_FALSE(fresh.Fresh(data + "A.DAT", ";")) << "a data file handed over is forgotten";
  }
}

TEST_F(HandOverTest, ADataFileWhoseCopyCannotBeWrittenWaitsForTheNextHandOver) {
  const std::string dataFile = fb::Block(kHeader, fb::Le32(7));
  const struct {
    HandOverMode mode;
    bool box;  // told in a box, else in the memo
  } cases[] = {{HandOverMode::Unattended, false}, {HandOverMode::Ask, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box ? "asked from the menu" : "unattended");
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
    WriteWholeFile(data + "A.DAT", dataFile);
    // A folder in the copy's place: the copy cannot take its name.
    fs::create_directories(data + "A.csv");
    WriteWholeFile(data + "A.csv/in the way", "");
    const std::size_t shown = boxes.Boxes().size();
    Memo memo;
    TFreshCsvCopies fresh;
    // Tried twice: the operator who asks is told each time, the memo once.
    for (int i = 0; i < 2; ++i) MoveDataToTransfer(data, transfer, op, c.mode, &memo, HandOverCsv{true, ";", &fresh});
    // Neither file is handed over while its copy cannot be made.
    EXPECT_TRUE(fs::is_empty(transfer));
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "A.csv", "PROC"}));
    EXPECT_TRUE(fs::is_empty(data + "PROC"));
    const std::string told =
        "The .CSV copy of A.DAT could not be made (Fail write file data): the data file waits for the next transfer";
    std::vector<std::string> texts = boxes.Texts();
    texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(shown));
    // With Ask, the text is boxed on each of the two runs and never logged; unattended, it is
    // logged once, not once per run.
    const std::vector<std::string> boxed = c.box ? std::vector<std::string>{told, told} : std::vector<std::string>{};
    EXPECT_EQ(texts, boxed);
    EXPECT_EQ(std::count_if(memo.lines.begin(), memo.lines.end(),
                            [&](const std::string& l) { return l.find(told) != std::string::npos; }),
              c.box ? 0 : 1);

    // Once the copy can be written, the two go together.
    fs::remove_all(data + "A.csv");
    // A null memo is accepted here.
    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, nullptr, HandOverCsv{true, ";", &fresh});
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), dataFile);
    EXPECT_EQ(ReadWholeFile(transfer + "A.csv"), "7\r\n");
    // Once the copy exists, both files are filed together.
    EXPECT_EQ(Listing(data + "PROC"), (std::vector<std::string>{"A.DAT", "A.csv"}));
  }
}

TEST_F(HandOverTest, AReadThatFailsPartWayHandsNothingOverAndTheFileWaitsWhole) {
  std::string records;
  // 400 records make 1600 bytes, and the block head brings the file to 1628.
  for (std::uint32_t n = 0; n < 400; ++n) records += fb::Le32(n);
  const std::string dataFile = fb::Block(kHeader, records);
  ASSERT_EQ(dataFile.size(), 1628u);
  for (const char* failing : {"A.DAT", "A.csv"}) {
    SCOPED_TRACE(failing);
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
    WriteWholeFile(data + "A.DAT", dataFile);
    ASSERT_EQ(ExportCsv(data + "A.DAT", data + "A.csv", ";", op), 0);
    const std::string csv = ReadWholeFile(data + "A.csv");
    // The read failure at 300 bytes must fall inside either file, which both size checks ensure.
    ASSERT_GT(csv.size(), 300u);
    Memo memo;
    {
      // The seam fails reads only within this scope, so the run below reads normally.
      FileSeam seam;
      // A read of the named file fails with EIO part way; failing either the data file or its copy
      // must hold back the pair.
      seam.Arm({platform::FileOp::Read, "/DATA/" + std::string(failing), EIO, false, 1, 300});
      MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo);
    }
    EXPECT_TRUE(fs::is_empty(transfer)) << "no cut copy, staged or published";
    // Both files stay in DATA, unfiled.
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "A.csv", "PROC"}));
    EXPECT_TRUE(fs::is_empty(data + "PROC"));
    EXPECT_TRUE(memo.Has("Fail to move file to transfer drive: A.DAT: " + platform::SystemErrorText(EIO)));

    // The next hand-over takes both whole, once.
    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo);
    EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT", "A.csv"}));
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), dataFile);
    EXPECT_EQ(ReadWholeFile(transfer + "A.csv"), csv);
    EXPECT_EQ(Listing(data + "PROC"), (std::vector<std::string>{"A.DAT", "A.csv"}));
  }
}

TEST_F(HandOverTest, AHandOverKilledAtAnyStepHandsEachFileOverExactlyOnce) {
  // How the data file A.DAT, still waiting, grows before the hand-over runs again: bytes put
  // after its end, or records written by the data-file writer, joining its last block (which
  // rewrites that block's length near the start of the file) or in a block of their own.
  enum Growth { kKept, kBytesAtEnd, kJoined, kNewBlock };
  // A new data file of the filed one's name waits when the hand-over runs again, or another
  // data folder hands one over to the same transfer folder first.
  enum Arrival { kNone, kHere, kElsewhere };
  // Each case picks the kill point, what happens before the rerun, and the mode of the killed run;
  // the rerun itself is always unattended.
  const struct {
    const char* faultPoint;
    Arrival sameNameArrives;
    Growth growth;
    bool folderAway;       // a file stands in the transfer folder's place at the first run again
    HandOverMode mode;     // of the hand-over killed ("Move data" asks)
    bool csv;              // the data files have separated-text copies
  } cases[] = {
      {"handover-copied:1", kNone, kKept, false, HandOverMode::Unattended, false},
      {"handover-copied:2", kNone, kKept, false, HandOverMode::Unattended, false},
      {"handover-filed:1", kNone, kKept, false, HandOverMode::Unattended, false},
      {"handover-filed:2", kNone, kKept, false, HandOverMode::Unattended, false},
      {"handover-published:1", kNone, kKept, false, HandOverMode::Unattended, false},
      {"handover-published:2", kNone, kKept, false, HandOverMode::Unattended, false},
      {"handover-filed:1", kHere, kKept, false, HandOverMode::Unattended, false},
      {"handover-filed:1", kElsewhere, kKept, false, HandOverMode::Unattended, false},
      {"handover-copied:1", kNone, kBytesAtEnd, false, HandOverMode::Unattended, false},
      {"handover-copied:1", kNone, kBytesAtEnd, true, HandOverMode::Unattended, false},
      {"handover-filed:1", kHere, kKept, true, HandOverMode::Unattended, false},
      {"handover-copied:1", kNone, kJoined, false, HandOverMode::Unattended, false},
      {"handover-copied:1", kNone, kNewBlock, false, HandOverMode::Unattended, false},
      {"handover-copied:1", kNone, kJoined, true, HandOverMode::Unattended, false},
      {"handover-copied:1", kNone, kJoined, false, HandOverMode::Ask, false},
      {"handover-copied:1", kNone, kJoined, false, HandOverMode::Unattended, true},
      {"handover-filed:1", kHere, kKept, false, HandOverMode::Unattended, true},
      {"handover-published:1", kNone, kKept, false, HandOverMode::Unattended, true},
      {"handover-published:2", kNone, kKept, false, HandOverMode::Unattended, true},
  };
  // Parses kHeader so that records written by the data-file writer carry the same head as the fb
  // blocks.
  TFifoRecordHeader header;
  ASSERT_EQ(TPlcFifoFileReader::ParseFifoRecordHeader(reinterpret_cast<const std::uint8_t*>(kHeader.data()), header), 0);
  // Records by the data-file writer: 4-byte numbers from `first` on.
  auto write = [&](const std::string& path, std::int32_t first, int count, FifoBlockPlacement placement) {
    std::string records;
    for (int i = 0; i < count; ++i) records += fb::Le32(static_cast<std::uint32_t>(first + i));
    TPlcFifoFile file;
    // The placement chooses between replacing the file, joining its last block and starting a new
    // block.
    return file.WriteFifoBlock(path, header, records.data(), static_cast<std::uint32_t>(records.size()), placement);
  };
  for (const auto& c : cases) {
    static const char* const kGrowth[] = {"", ", then bytes added at its end", ", then an append joined to its last block",
                                          ", then an append in a block of its own"};
    static const char* const kArrival[] = {"", ", then a new file of that name", ", then one of that name from elsewhere"};
    SCOPED_TRACE(std::string(c.faultPoint) + kArrival[c.sameNameArrives] +
                 kGrowth[c.growth] + (c.folderAway ? ", transfer folder away" : "") +
                 (c.mode == HandOverMode::Ask ? ", asked from the menu" : "") + (c.csv ? ", with .csv copies" : ""));
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
    // The viewer has not collected an older A.DAT: the new one takes a numbered name.
    WriteWholeFile(transfer + "A.DAT", "older");
    // With copies, A0.csv is taken too, so A.DAT must take a name free for both files, and this
    // copy must stay.
    if (c.csv) WriteWholeFile(transfer + "A0.csv", "older copy");
    ASSERT_EQ(write(data + "A.DAT", 1, 3, FifoBlockPlacement::Replace), 0);
    ASSERT_EQ(write(data + "B.DAT", 100, 2, FifoBlockPlacement::Replace), 0);
    std::map<std::string, std::string> copies;  // a data file's bytes → its separated-text copy
    if (c.csv) {
      for (const char* name : {"A", "B"}) {
        ASSERT_EQ(ExportCsv(data + name + ".DAT", data + name + ".csv", ";", op), 0);
        copies[ReadWholeFile(data + name + ".DAT")] = ReadWholeFile(data + name + ".csv");
      }
    }
    // Only the values are compared: the bytes each handed-over data file must have, in any order.
    std::map<std::string, std::string> expected = {
        {"A.DAT", ReadWholeFile(data + "A.DAT")}, {"B.DAT", ReadWholeFile(data + "B.DAT")}, {"older", "older"}};
    // The child works on its own copy of the fixture, so its answers and boxes never reach the
    // parent's boxes, which the test's last check relies on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("K7T_FAULT_POINT", c.faultPoint, 1);
      // Asked about the older A.DAT: not replaced, the numbered name taken.
      boxes.Answer(platform::mb::kIdNo);
      boxes.Answer(platform::mb::kIdOk);
      // _exit is reached only if the fault point never fired, which the parent's SIGKILL check
      // then reports.
      MoveDataToTransfer(data, transfer, op, c.mode);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the hand-over was not cut short";
    // So the hand-over at start runs even when every data file was filed.
    EXPECT_TRUE(HasPendingData(data));
    if (c.sameNameArrives != kNone) {
      std::vector<std::string> filed = Listing(data + "PROC");
      // Sorted, filed[0] is always the data file and never its .csv, because 'D' sorts before 'c'.
      ASSERT_EQ(filed.size(), c.csv ? 2u : 1u);
      const std::string elsewhere = dir.Path().string() + "/DATA2/";
      fs::create_directories(elsewhere + "PROC");
      WriteWholeFile((c.sameNameArrives == kHere ? data : elsewhere) + filed[0], "new");
      // From elsewhere, a file of the same name is handed over to transfer before the interrupted
      // folder runs again.
      if (c.sameNameArrives == kElsewhere) MoveDataToTransfer(elsewhere, transfer, op, HandOverMode::Unattended);
      expected["new"] = "new";
    }
    if (c.growth != kKept) {
      // The file the kill left copied and still waiting.
      std::string name;
      for (const char* waiting : {"A.DAT", "B.DAT"})
        if (fs::exists(data + waiting) && fs::exists(data + "." + waiting + ".handover")) name = waiting;
      ASSERT_FALSE(name.empty());
      const std::string before = ReadWholeFile(data + name);
      if (c.growth == kBytesAtEnd) {
        WriteWholeFile(data + name, before + "+");
      } else {
        const auto placement = c.growth == kJoined ? FifoBlockPlacement::Append : FifoBlockPlacement::AppendNewBlock;
        ASSERT_EQ(write(data + name, 1000, 2, placement), 0);
      }
      expected[name] = ReadWholeFile(data + name);
      // Joining rewrites the block length near the start, so only then do the old bytes stop being
      // a prefix of the new ones.
      ASSERT_EQ(expected[name].compare(0, before.size(), before) == 0, c.growth != kJoined) << "not the append named";
      if (c.csv) {
        const std::string csv = CsvCopyPath(data + name);
        ASSERT_EQ(ExportCsv(data + name, csv, ";", op), 0);
        // The grown file needs a copy of its new bytes.
        copies[expected[name]] = ReadWholeFile(csv);
      }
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

    // The run after the kill must finish whatever was cut short.
    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended);
    std::vector<std::string> handedOver, wanted;
    for (const auto& [name, bytes] : expected) wanted.push_back(bytes);
    for (const std::string& name : Listing(transfer)) {
      // A leading dot marks a staged file left behind.
      EXPECT_NE(name.front(), '.') << "left staged: " << name;
      const std::string bytes = ReadWholeFile(transfer + name);
      if (fs::path(name).extension() != ".csv") {
        handedOver.push_back(bytes);
        // Data bytes with a known copy must arrive with that copy beside them.
        if (copies.count(bytes) != 0) {
          EXPECT_TRUE(fs::exists(CsvCopyPath(transfer + name))) << "no copy beside " << name;
        }
        continue;
      }
      // Each copy beside its data file, under the same name; none replaced.
      const std::string dataFile = transfer + fs::path(name).stem().string() + ".DAT";
      // A0.csv is the older copy; every other copy must match its own data file's current bytes.
      EXPECT_EQ(bytes, name == "A0.csv" ? "older copy" : copies[ReadWholeFile(dataFile)]) << name;
    }
    std::sort(handedOver.begin(), handedOver.end());
    std::sort(wanted.begin(), wanted.end());
    // Each expected content appears once: nothing lost, nothing handed over twice.
    EXPECT_EQ(handedOver, wanted);
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "older");
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"PROC"}));
    EXPECT_EQ(Listing(data + "PROC"), c.csv ? (std::vector<std::string>{"A.DAT", "A.csv", "B.DAT", "B.csv"})
                                             : (std::vector<std::string>{"A.DAT", "B.DAT"}));
    EXPECT_FALSE(HasPendingData(data));
  }
  // The killed children's boxes stayed in their own processes, so the parent saw none in any case.
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A trailing .DAT is swapped for .csv, and any other name gets .csv added, so LOG.csv becomes
// LOG.csv.csv and the copy never lands on the data file. Dots in folder names are ignored.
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

TEST_F(HandOverTest, ADataFileWhoseReadFailsGetsNoCopyAndWaitsAsItIs) {
  std::string first, second;
  for (std::uint32_t n = 0; n < 100; ++n) first += fb::Le32(n);
  for (std::uint32_t n = 100; n < 200; ++n) second += fb::Le32(n);
  const std::string dataFile = fb::Block(kHeader, first) + fb::Block(kHeader, second);
  // Each block adds a 28-byte head, as 1628 for 400 records shows, so here the second block starts
  // at 400+28 = 428.
  const std::int64_t secondBlock = static_cast<std::int64_t>(fb::Block(kHeader, first).size());
  // Failing at 428+28+200 = 656 lands in the second block's records, and failing at 428+10 = 438
  // lands inside its head.
  const struct {
    const char* what;
    std::int64_t afterBytes;  // where the read of A.DAT fails
  } cases[] = {{"in the second block's data", secondBlock + 28 + 200},
               {"in the second block's head", secondBlock + 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    fs::remove_all(transfer);
    fs::create_directories(data + "PROC");
    fs::create_directories(transfer);
    WriteWholeFile(data + "A.DAT", dataFile);
    const std::string told = "The .CSV copy of A.DAT could not be made (" + platform::SystemErrorText(EIO) +
                             "): the data file waits for the next transfer";
    TFreshCsvCopies fresh;
    Memo memo;
    {
      // The cycle's copy, then the hand-over's, each meets a read that fails.
      FileSeam seam;
      seam.Arm({platform::FileOp::Read, "/DATA/A.DAT", EIO, false, 1, c.afterBytes});
      // The export reports failure with the same text the hand-over uses and leaves no copy.
      EXPECT_NE(ExportCsv(data + "A.DAT", data + "A.csv", ";", op), 0);
      const std::vector<std::string> texts = boxes.Texts();
      EXPECT_EQ(texts.empty() ? std::string() : texts.back(), told);
      EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "PROC"})) << "no copy, whole or in part";
      seam.Arm({platform::FileOp::Read, "/DATA/A.DAT", EIO, false, 1, c.afterBytes});
      // Then the hand-over itself meets the same failure.
      MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo, HandOverCsv{true, ";", &fresh});
    }
    // Nothing is copied, filed or changed.
    EXPECT_TRUE(memo.Has(told));
    EXPECT_TRUE(fs::is_empty(transfer)) << "nothing handed over";
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"A.DAT", "PROC"}));
    EXPECT_EQ(ReadWholeFile(data + "A.DAT"), dataFile) << "the data file stays as it is";
    EXPECT_TRUE(fs::is_empty(data + "PROC"));

    // The next hand-over that reads it takes both whole.
    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo, HandOverCsv{true, ";", &fresh});
    EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT", "A.csv"}));
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), dataFile);
    const std::string csv = ReadWholeFile(transfer + "A.csv");
    // 100 records in each block give 200 lines, the last being "199".
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 200) << "every record of both blocks";
    EXPECT_EQ(csv.substr(csv.size() - 5), "199\r\n");
  }
}

TEST_F(HandOverTest, SeparatedTextCopyHoldsEveryBlockAndSurvivesABadOne) {
  const std::string file = data + "LOG.DAT";
  const std::string csv = data + "LOG.csv";
  auto record = [](std::int32_t v) { return fb::Le32(static_cast<std::uint32_t>(v)); };
  WriteWholeFile(file, fb::Block(kHeader, record(1) + record(2)) + fb::Block(kHeader, record(3)) +
                           fb::Block(kHeader, record(4) + record(5)));
  ASSERT_EQ(ExportCsv(file, csv, ";", op), 0);
  // Three blocks with five records give one line per record, in order.
  EXPECT_EQ(ReadWholeFile(csv), "1\r\n2\r\n3\r\n4\r\n5\r\n");

  // A middle block without record size: the others are still in the copy, the failure is shown.
  WriteWholeFile(file, fb::Block(kHeader, record(1)) + fb::Block(fb::Header(0, 0, {}), "") +
                           fb::Block(kHeader, record(3)));
  // A head with no record size: that block is skipped, the others are kept, and one box reports
  // it.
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
  // The child must die by SIGKILL at the fault point; _exit is reached only otherwise.
  if (child == 0) {
    ::setenv("K7T_FAULT_POINT", "csv-block-written:2", 1);
    ExportCsv(file, csv, ";", op);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy was not cut short";
  // Killed mid-write, the former copy keeps its name and its content.
  EXPECT_EQ(ReadWholeFile(csv), "older copy\r\n");

  // The next copy is whole; what the killed one left is hidden and never taken for it.
  ASSERT_EQ(ExportCsv(file, csv, ";", op), 0);
  EXPECT_EQ(ReadWholeFile(csv), "1\r\n2\r\n3\r\n");
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // Anything else left behind must be hidden.
    EXPECT_TRUE(name == "LOG.DAT" || name == "LOG.csv" || name == "PROC" || name.front() == '.') << name;
  }
}

TEST_F(HandOverTest, AMoveAnsweredWithAnErrorHandsEachFileOverOnce) {
  using platform::FileFault;
  using platform::FileOp;
  // A share without the no-replace rename, where a move links the new name and removes the old.
  const auto linkOnly = [](const char* ending) { return FileFault{FileOp::RenameNoReplace, ending, EINVAL}; };
  const struct {
    const char* name;
    std::vector<FileFault> faults;
  } cases[] = {
      {"filed on a link-only share, the old name's removal made and answered 'no such file'",
       {linkOnly("PROC/A.DAT"), {FileOp::Unlink, "DATA/A.DAT", ENOENT, true}}},
      {"published on a link-only share, the link made and answered 'file exists'",
       {linkOnly("transfer/A.DAT"), {FileOp::Link, "transfer/A.DAT", EEXIST, true}}},
      {"the copy's rename to its staged name made and answered an input/output error",
       {{FileOp::RenameNoReplace, "transfer/.A.DAT.handover", EIO, true}}},
  };
  // In each case the faulted step takes effect but reports an error; the run after must still end
  // with each file once in transfer and once in PROC.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& folder : {data, transfer}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    fs::create_directories(data + "PROC");
    WriteWholeFile(data + "A.DAT", "a");
    WriteWholeFile(data + "B.DAT", "b");
    Memo memo;
    {
      FileSeam seam;
      for (const FileFault& fault : c.faults) seam.Arm(fault);
      MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo);
    }
    MoveDataToTransfer(data, transfer, op, HandOverMode::Unattended, &memo);  // the next cycle's
    EXPECT_EQ(Listing(transfer), (std::vector<std::string>{"A.DAT", "B.DAT"})) << "once each, nothing hidden";
    EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
    EXPECT_EQ(Listing(data), std::vector<std::string>{"PROC"});
    EXPECT_EQ(Listing(data + "PROC"), (std::vector<std::string>{"A.DAT", "B.DAT"})) << "nothing lost";
    EXPECT_EQ(ReadWholeFile(data + "PROC/A.DAT"), "a");
  }
}
