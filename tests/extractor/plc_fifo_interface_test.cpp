/*
 * Checks TPlcFifoInterface and related code. It reads a FIFO descriptor from the controller and
 * parses the file spec held in a text variable into a name, a write mode and a control word. It
 * then drains the FIFO into a data file in the DATA folder. ParseFifoFileSpec and the block reader
 * TPlcFifoFile are checked too. Data files are a sequence of blocks, each a record-description
 * header followed by stored records, built here with the fifobytes helpers. The fixture scripts
 * one FIFO, runs each copy through a fresh interface and keeps the path it settled on; most tests
 * check both the disk and what the controller still holds.
 */
#include "extractor/plc/plc_fifo_interface.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "extractor/plc/fifo_file_spec.h"
#include "tests/extractor/scripted_controller.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace extractor;
namespace fb = fifobytes;

namespace {

const std::string kHeader10 = fb::Header(1, 10, {{0, 0, 10}});   // records of 10 bytes
const std::string kHeader30 = fb::Header(1, 30, {{0, 0, 30}});

// Each record is one letter repeated, cycling a to z, so records can be told apart.
std::string Records(int count, int size, char first = 'a') {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(static_cast<std::size_t>(size), static_cast<char>(first + i % 26));
  return out;
}

// What a data file written here holds, block by block: record descriptions and data as stored.
std::string Header(const std::string& h, std::uint8_t textVar) {
  // The first byte of a stored description holds the text variable; the tests pass 0 to match
  // OneFifo.
  std::string out = h;
  out[0] = static_cast<char>(textVar);
  return out;
}

class FifoInterfaceTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir.Path().string() + "/DATA/"; }
  std::string DataFile(const std::string& name) const { return Folder() + name; }

  // FIFO 0 of 1 unit (2048 bytes) with records of 10 bytes, named by text variable 0.
  void OneFifo(const std::string& spec, const std::string& header = kHeader10, std::uint16_t units = 1) {
    // The spec is placed in text variable 0, which names FIFO 0's file.
    plc.SetFifo(0, units, header, 0, spec);
  }

  // name goes in as the folder and comes back as the file name written; remembered keeps the full
  // path the interface stores.
  StatusCode Copy(int fifo, std::string& name) {
    TPlcFifoInterface fifos(plc, 1);
    fifos.CsvCopies = csvCopies;
    name = Folder();
    StatusCode st = fifos.ReadFifoToFile(fifo, name);
    remembered = fifos.FileName();
    return st;
  }

  TempDir dir;
  ScriptedController plc;
  ScriptedMessageBox boxes;
  std::string remembered;
  bool csvCopies = false;  // the separated-text copies are made
};

}  // namespace

// With no mode given the mode is 1, and with no control word it is -1. A drive or folder prefix is
// dropped. Modes 0 to 3 and 18 pass, and text after a number is ignored. An empty or negative
// control word gives 16179. Names with a slash, "..", a tab or a leading dot, or with no file
// part, give 16180, while a trailing dot is allowed.
TEST(FifoFileSpecTest, ParsesNameModeAndControlWord) {
  struct Case {
    const char* text;
    int status;
    const char* name;
    int mode, controlWord;
  } cases[] = {
      {"LOG.DAT", 0, "LOG.DAT", 1, -1},
      {"C:\\TMP\\LOG.DAT;0;100", 0, "LOG.DAT", 0, 100},
      {"D:LOG.DAT;2", 0, "LOG.DAT", 2, -1},
      {";18;7", 0, "", 18, 7},
      {"A.DAT;  3 trailing;  12xyz", 0, "A.DAT", 3, 12},
      {"A.DAT;4", 16178, "", 0, -1},
      {"A.DAT;x", 16178, "", 0, -1},
      {"A.DAT;-1", 16178, "", 0, -1},
      {"A.DAT;2;", 16179, "", 0, -1},
      {"A.DAT;2;-5", 16179, "", 0, -1},
      // Names from the controller that could reach outside the data folder.
      {"../etc/passwd;1", 16180, "", 0, -1},
      {"a/b.dat", 16180, "", 0, -1},
      {"..", 16180, "", 0, -1},
      {"C:\\TMP\\", 16180, "", 0, -1},
      {"a\tb.dat", 16180, "", 0, -1},
      {"C:\\..;1", 16180, "", 0, -1},
      // Hidden names: written and acknowledged, they would never be handed over.
      {".LOG.DAT;2;100", 16180, "", 0, -1},
      {"C:\\TMP\\.hidden", 16180, "", 0, -1},
      {" .LOG.DAT;1", 16180, "", 0, -1},
      {"LOG.DAT.;1", 0, "LOG.DAT.", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FifoFileSpec spec;
    ASSERT_EQ(ParseFifoFileSpec(c.text, spec), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(spec.name, c.name);
    EXPECT_EQ(spec.mode, c.mode);
    EXPECT_EQ(spec.controlWord, c.controlWord);
  }
}

// The interface takes its status when it is built, and later calls return that status.
TEST_F(FifoInterfaceTest, DescriptorAnswersThatAreRefused) {
  OneFifo("LOG.DAT");
  {
    // A descriptor of 100 bytes is refused, while 108 is accepted.
    plc.descriptorLength = 100;
    TPlcFifoInterface fifos(plc, 1);
    EXPECT_EQ(fifos.Status(), 16182);
    EXPECT_EQ(fifos.FifoCount(), 0);
    EXPECT_EQ(fifos.RecordSize(0), 0);
  }
  {
    plc.descriptorLength = 108;
    plc.descriptor[3] = 5;
    TPlcFifoInterface fifos(plc, 1);
    EXPECT_EQ(fifos.Status(), 16181);
    EXPECT_EQ(fifos.FifoCount(), 0);
    std::string name, folder = Folder();
    int cw, mode;
    EXPECT_EQ(fifos.GetFifoFileSpec(0, name, cw, mode), 16181);
    EXPECT_EQ(fifos.ReadFifoToFile(0, folder), 16181);
  }
  // A controller fault while building the interface becomes its status, with no FIFOs.
  plc.descriptor[3] = 1;
  plc.Fault = [](const ScriptedController::Call&) { return 19105; };
  TPlcFifoInterface fifos(plc, 1);
  EXPECT_EQ(fifos.Status(), 19105);
  EXPECT_EQ(fifos.FifoCount(), 0);
}

// FIFO 1 names text variable 255, and its spec is refused with 16177. Index 4 is beyond the two
// FIFOs.
TEST_F(FifoInterfaceTest, FileEntryOfAFifo) {
  OneFifo("C:\\TMP\\LOG.DAT;0;100");
  plc.SetFifo(1, 1, kHeader10, 255, "");
  TPlcFifoInterface fifos(plc, 1);
  ASSERT_EQ(fifos.Status(), 0);
  EXPECT_EQ(fifos.FifoCount(), 2);
  EXPECT_EQ(fifos.RecordSize(0), 10);
  std::string name;
  int cw = 0, mode = 0;
  ASSERT_EQ(fifos.GetFifoFileSpec(0, name, cw, mode), 0);
  EXPECT_EQ(name, "LOG.DAT");
  EXPECT_EQ(cw, 100);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(fifos.GetFifoFileSpec(1, name, cw, mode), 16177);
  EXPECT_EQ(fifos.GetFifoFileSpec(4, name, cw, mode), 16172);
  // An empty name takes the remembered one, without its folder.
  plc.SetText(0, ";2;7");
  // An empty name in the spec takes the remembered file's name, without its folder.
  fifos.SetFileName("/somewhere/PREV.DAT");
  ASSERT_EQ(fifos.GetFifoFileSpec(0, name, cw, mode), 0);
  EXPECT_EQ(name, "PREV.DAT");
  // A text variable beyond the text area.
  plc.descriptor[12] = 200;
  // Descriptor byte 12 of 200 points past the 120 text variables.
  TPlcFifoInterface beyond(plc, 1);
  EXPECT_EQ(beyond.GetFifoFileSpec(0, name, cw, mode), 16184);
}

// A separated-text copy takes the data file's name with its extension replaced by .csv, or with
// .csv added when the extension is already csv. So the copy names of REP.DAT and REP.A collide on
// REP.csv. Mode 0 refuses an existing file, and mode 1 replaces it. Mode 18 always adds a block.
// Mode 2 joins the last block only when its description matches and it holds whole records. Mode 3
// takes the first free numbered name, putting the digit in place of the eighth character.
TEST_F(FifoInterfaceTest, WriteModes) {
  const std::string data = Records(5, 10);
  const std::string h = Header(kHeader10, 0);
  const std::string hOther = Header(kHeader30, 0);
  struct Case {
    const char* what;
    const char* spec;
    std::map<std::string, std::string> before;  // files in DATA/ before the copy
    std::string header;
    int status;
    const char* name;        // file written
    std::string expected;    // its content afterwards
    bool csvCopies = false;  // the separated-text copies are made
  } cases[] = {
      {"new file", "LOG.DAT;0", {}, kHeader10, 0, "LOG.DAT", fb::Block(h, data)},
      {"new file exists", "LOG.DAT;0", {{"LOG.DAT", "old"}}, kHeader10, 16174, "LOG.DAT", "old"},
      {"replace", "LOG.DAT", {{"LOG.DAT", fb::Block(h, "x")}}, kHeader10, 0, "LOG.DAT", fb::Block(h, data)},
      {"append new block", "LOG.DAT;18", {{"LOG.DAT", fb::Block(h, "0123456789")}}, kHeader10, 0, "LOG.DAT",
       fb::Block(h, "0123456789") + fb::Block(h, data)},
      {"append creates", "LOG.DAT;18", {}, kHeader10, 0, "LOG.DAT", fb::Block(h, data)},
      {"append joins the last block", "LOG.DAT;2", {{"LOG.DAT", fb::Block(h, "0123456789")}}, kHeader10, 0,
       "LOG.DAT", fb::Block(h, "0123456789" + data)},
      {"append after a block that is no whole number of records", "LOG.DAT;2", {{"LOG.DAT", fb::Block(h, "0123456789abc")}},
       kHeader10, 0, "LOG.DAT", fb::Block(h, "0123456789abc") + fb::Block(h, data)},
      {"append other description", "LOG.DAT;2", {{"LOG.DAT", fb::Block(Header(kHeader30, 0), Records(1, 30))}},
       kHeader10, 0, "LOG.DAT", fb::Block(hOther, Records(1, 30)) + fb::Block(h, data)},
      {"append without description creates", "LOG.DAT;2", {}, kHeader10, 0, "LOG.DAT", fb::Block(h, data)},
      {"append to a broken file", "LOG.DAT;2", {{"LOG.DAT", "broken"}}, kHeader10, 16496, "LOG.DAT", "broken"},
      {"numbered", "D.DAT;3", {{"D.DAT", "d"}, {"D0.DAT", "d0"}, {"D1.DAT", "d1"}}, kHeader10, 0, "D2.DAT",
       fb::Block(h, data)},
      {"numbered free name", "D.DAT;3", {}, kHeader10, 0, "D.DAT", fb::Block(h, data)},
      {"numbered past 8", "ABCDEFGH.DAT;3", {{"ABCDEFGH.DAT", "x"}}, kHeader10, 25, "ABCDEFG0.DAT", ""},
      // A name another file of the extractor has there (a folder; with the separated-text copies
      // made, a data file's copy or a data file holding the copy's name) is never used: the first
      // free numbered name.
      {"the processed folder's name", "PROC;2", {{"PROC/", ""}}, kHeader10, 0, "PROC0", fb::Block(h, data)},
      {"name of another data file's copy", "REP.csv;2", {{"REP.DAT", fb::Block(h, "0123456789")}, {"REP.csv", "0\r\n"}},
       kHeader10, 0, "REP0.csv", fb::Block(h, data), true},
      {"its copy's name held by a data file", "REP.DAT;1", {{"REP.csv", fb::Block(h, "0123456789")}}, kHeader10, 0,
       "REP0.DAT", fb::Block(h, data), true},
      {"its copy's name that of another data file's copy", "REP.B;0", {{"REP.A", fb::Block(h, "0123456789")}}, kHeader10,
       0, "REP0.B", fb::Block(h, data), true},
      {"numbered past another data file's copy", "REP.csv;3", {{"REP.DAT", "r"}, {"REP0.DAT", "r0"}}, kHeader10, 0,
       "REP1.csv", fb::Block(h, data), true},
      {"appended beside its own copy", "REP.csv;2", {{"REP.csv", fb::Block(h, "0123456789")}, {"REP.csv.csv", "0\r\n"}},
       kHeader10, 0, "REP.csv", fb::Block(h, "0123456789" + data), true},
      {"another's copy's name with no copies made", "REP.csv;2", {{"REP.DAT", fb::Block(h, "0123456789")}}, kHeader10, 0,
       "REP.csv", fb::Block(h, data)},
  };
  // Each case starts from an empty DATA folder and a fresh controller holding five 10-byte
  // records.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directory(Folder());
    // A name ending in '/' stands for a folder to create.
    for (const auto& [name, bytes] : c.before) {
      if (name.back() == '/') std::filesystem::create_directory(DataFile(name));
      else WriteWholeFile(DataFile(name), bytes);
    }
    plc = ScriptedController();
    csvCopies = c.csvCopies;
    OneFifo(c.spec, c.header);
    plc.Fill(0, data);
    std::string name;
    ASSERT_EQ(Copy(0, name), c.status);
    if (c.expected.empty()) {
      EXPECT_FALSE(std::filesystem::exists(DataFile(c.name)));
    } else {
      EXPECT_EQ(ReadWholeFile(DataFile(c.name)), c.expected);
    }
    // On success the FIFO is drained and the file can be walked block by block; on refusal the
    // FIFO keeps all its data.
    if (c.status == 0) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(remembered, DataFile(c.name));
      EXPECT_TRUE(plc.fifos[0].empty());
      TPlcFifoFile reader;
      int blocks = 0;
      EXPECT_EQ(reader.CountFifoBlocks(DataFile(c.name), blocks), 0);
    } else {
      // Refused before the FIFO was read: the controller still holds it.
      EXPECT_EQ(plc.fifos[0].size(), data.size());
    }
  }
}

// An empty FIFO makes no file in any mode, and an existing file keeps its records.
TEST_F(FifoInterfaceTest, EmptyFifoWritesNothing) {
  // No data file without records, in any mode: a file of the name keeps its records.
  const std::string old = fb::Block(Header(kHeader10, 0), Records(2, 10));
  for (const char* spec : {"LOG.DAT", "LOG.DAT;0", "LOG.DAT;2", "LOG.DAT;18", "LOG.DAT;3"}) {
    for (const bool present : {false, true}) {
      SCOPED_TRACE(std::string(spec) + (present ? ", a file of the name there" : ""));
      std::filesystem::remove_all(Folder());
      std::filesystem::create_directory(Folder());
      if (present) WriteWholeFile(DataFile("LOG.DAT"), old);
      plc = ScriptedController();
      OneFifo(spec);
      std::string name;
      // Mode 0 with the file already there is refused from the descriptor alone, so only one FIFO
      // call is made and the name stays the folder.
      const bool refused = present && std::string(spec) == "LOG.DAT;0";
      ASSERT_EQ(Copy(0, name), refused ? 16174 : 0);
      EXPECT_EQ(plc.Count("fifo"), refused ? 1 : 2);  // the descriptor, then one empty answer
      EXPECT_EQ(name, refused ? Folder() : "");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), present ? 1 : 0);
      if (present) {
        EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), old);
      }
    }
  }
}

// With a control word every request asks for 240 bytes. Without one it asks for the most whole
// records within 240: 1 × 121, 3 × 72 = 216, and 240 when a record is larger than 240 or fits
// exactly.
TEST_F(FifoInterfaceTest, RequestsAskForWholeRecordsOnlyWithoutAControlWord) {
  // Without a control word the controller lets a reply go as it answers it, so one lost on its
  // way must end between two records; with one a lost reply is simply read again.
  const struct {
    const char* spec;
    int recordSize;
    int asked;
  } cases[] = {
      {"LOG.DAT;2;100", 121, 240}, {"LOG.DAT;2;100", 72, 240}, {"LOG.DAT;2", 121, 121},
      {"LOG.DAT;2", 72, 216},      {"LOG.DAT;2", 300, 240},     {"LOG.DAT;2", 8, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + ", records of " + std::to_string(c.recordSize));
    std::filesystem::remove_all(Folder());
    plc = ScriptedController();
    // Records above 255 bytes are described in two fields of 255 and the rest. Two units let ten
    // 300-byte records fit.
    const auto size = static_cast<std::uint16_t>(c.recordSize);
    const std::string header = size > 255 ? fb::Header(2, size, {{0, 0, 255}, {0, 0, static_cast<std::uint16_t>(size - 255)}})
                                          : fb::Header(1, size, {{0, 0, size}});
    OneFifo(c.spec, header, 2);
    const std::string data = Records(10, c.recordSize);
    plc.Fill(0, data);
    std::string name;
    ASSERT_EQ(Copy(0, name), 0);
    EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), fb::Block(Header(header, 0), data));
    // For 121-byte records, 1210 bytes take ceil(1210 / 121) = 10 filled requests plus the final
    // empty one.
    int requests = 0;
    for (const ScriptedController::Call& call : plc.calls) {
      if (call.op != "fifo" || call.a != 0) continue;
      EXPECT_EQ(call.b, c.asked);
      ++requests;
    }
    // Each request but the last, empty one filled.
    EXPECT_EQ(requests, (10 * c.recordSize + c.asked - 1) / c.asked + 1);
  }
}

// The FIFO holds 30 records, or 300 bytes. Fifty busy answers in a row are retried and the copy
// completes, while a fifty-first ends it with 34 and nothing is written.
TEST_F(FifoInterfaceTest, BusyAnswersAreRetriedFiftyTimes) {
  for (int busy : {50, 51}) {
    SCOPED_TRACE(busy);
    std::filesystem::remove_all(Folder());
    plc = ScriptedController();
    OneFifo("LOG.DAT");
    plc.Fill(0, Records(30, 10));
    int dataReads = 0;
    // Data read 1 returns a chunk, reads 2 to 1 + busy answer busy, and later reads go through; a
    // return of -1 lets the call run normally.
    plc.Fault = [&](const ScriptedController::Call& call) {
      if (call.op != "fifo" || call.a != 0) return -1;
      ++dataReads;
      // First a chunk, then the busy run, then the rest.
      return dataReads >= 2 && dataReads < 2 + busy ? 34 : -1;
    };
    std::vector<int> progress;
    TPlcFifoInterface fifos(plc, 1);
    fifos.OnReadProgress = [&](int bytes) { progress.push_back(bytes); };
    int pumped = 0;
    fifos.ProcessMessages = [&] { ++pumped; };
    std::string name = Folder();
    StatusCode st = fifos.ReadFifoToFile(0, name);
    // Progress first reports 240 bytes and then 0 for a busy answer, and each report pumps
    // messages once.
    if (busy == 50) {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), fb::Block(Header(kHeader10, 0), Records(30, 10)));
      EXPECT_EQ(progress.front(), 240);
      EXPECT_EQ(progress[1], 0);
    } else {
      EXPECT_EQ(st, 34);
      // Cut short: nothing written, the data folder as it was.
      EXPECT_FALSE(std::filesystem::exists(DataFile("LOG.DAT")));
    }
    EXPECT_EQ(static_cast<int>(progress.size()), pumped);
  }
}

// The third data read fails after two chunks. In every mode the old file stays byte for byte, and
// no other file is left in the folder.
TEST_F(FifoInterfaceTest, FailedReadLeavesTheDataFolderAsItWas) {
  std::filesystem::create_directory(Folder());
  const std::string old = fb::Block(Header(kHeader10, 0), Records(2, 10));
  for (const char* spec : {"LOG.DAT", "LOG.DAT;2", "LOG.DAT;18"}) {
    SCOPED_TRACE(spec);
    WriteWholeFile(DataFile("LOG.DAT"), old);
    plc = ScriptedController();
    OneFifo(spec);
    plc.Fill(0, Records(100, 10));
    int reads = 0;
    plc.Fault = [&](const ScriptedController::Call& call) {
      return call.op == "fifo" && call.a == 0 && ++reads == 3 ? 19105 : -1;
    };
    std::string name;
    EXPECT_EQ(Copy(0, name), 19105);
    EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 1);
  }
}

// 205 records take 2050 bytes, more than the 2048 the FIFO holds, so the copy is refused with
// 16185. A record size of 0 gives 16183. Neither case creates the file.
TEST_F(FifoInterfaceTest, RefusedFifos) {
  // With a control word a refused copy is delivered again.
  struct Case {
    const char* what;
    std::string header;
    std::string data;
    int status;
  } cases[] = {
      {"more than the FIFO holds", kHeader10, Records(205, 10), 16185},
      {"record size 0", fb::Header(0, 0, {}), Records(1, 10), 16183},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Folder());
    plc = ScriptedController();
    OneFifo("LOG.DAT;1;100", c.header);
    plc.Fill(0, c.data);
    std::string name;
    EXPECT_EQ(Copy(0, name), c.status);
    EXPECT_FALSE(std::filesystem::exists(DataFile("LOG.DAT")));
  }
}

TEST_F(FifoInterfaceTest, WithoutControlWordACopyNeverAsksForMoreThanTheFifoHolds) {
  // The controller lets each reply go as it answers it: one the copy could not hold would be
  // lost. What does not fit waits in the controller for the next copy.
  OneFifo("LOG.DAT;2");
  // Eight requests of 240 and one of 120 take 2040 bytes, or 204 records, leaving 10 bytes in the
  // controller.
  plc.Fill(0, Records(205, 10));  // the FIFO holds 2048 bytes
  std::string name;
  ASSERT_EQ(Copy(0, name), 0);
  EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), fb::Block(Header(kHeader10, 0), Records(204, 10)));
  std::vector<int> asked;
  for (const ScriptedController::Call& call : plc.calls)
    if (call.op == "fifo" && call.a == 0) asked.push_back(call.b);
  EXPECT_EQ(asked, (std::vector<int>{240, 240, 240, 240, 240, 240, 240, 240, 120}));
  EXPECT_EQ(plc.fifos[0].size(), 10u);
  // The second copy, in mode 2, joins the last record into the same block, making 205 records.
  ASSERT_EQ(Copy(0, name), 0);
  EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), fb::Block(Header(kHeader10, 0), Records(205, 10)));
}

// 100 bytes of 30-byte records are three records and 10 bytes over. All of it is written, but the
// copy returns 16176 with the name set.
TEST_F(FifoInterfaceTest, DataThatIsNoWholeNumberOfRecordsIsKeptAndReported) {
  OneFifo("LOG.DAT", kHeader30);
  plc.Fill(0, std::string(100, 'r'));
  std::string name;
  EXPECT_EQ(Copy(0, name), 16176);
  EXPECT_EQ(name, "LOG.DAT");
  EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), fb::Block(Header(kHeader30, 0), std::string(100, 'r')));
}

// Each call is refused before a request is made, so the FIFO keeps its 30 bytes.
TEST_F(FifoInterfaceTest, ChecksBeforeAnythingIsRead) {
  OneFifo("LOG.DAT");
  plc.Fill(0, Records(3, 10));
  TPlcFifoInterface fifos(plc, 1);
  std::string empty;
  EXPECT_EQ(fifos.ReadFifoToFile(0, empty), 16170);
  std::string folder = Folder();
  EXPECT_EQ(fifos.ReadFifoToFile(1, folder), 16172);
  EXPECT_EQ(fifos.ReadFifoToFile(-1, folder), 16172);
  // A folder path whose parent is an ordinary file gives 16175.
  std::string blocked = dir.File("file/");
  WriteWholeFile(dir.File("file"), "x");
  EXPECT_EQ(fifos.ReadFifoToFile(0, blocked), 16175);
  EXPECT_EQ(plc.fifos[0].size(), 30u);
}

// The stored block has a 30-byte description, so both modes add a new block. A size cap lets the
// new description fit but not its data. The copy then fails with 16490 and the file is brought
// back to its old bytes.
TEST_F(FifoInterfaceTest, FailedAppendKeepsTheFileReadable) {
  std::filesystem::create_directory(Folder());
  const std::string old = fb::Block(Header(kHeader30, 0), Records(1, 30));
  for (const char* spec : {"LOG.DAT;2", "LOG.DAT;18"}) {
    SCOPED_TRACE(spec);
    WriteWholeFile(DataFile("LOG.DAT"), old);
    plc = ScriptedController();
    OneFifo(spec);
    plc.Fill(0, Records(50, 10));
    std::string name;
    {
      FileSizeLimit full(old.size() + 30);  // the description fits, the data does not
      EXPECT_EQ(Copy(0, name), 16490);
    }
    EXPECT_EQ(ReadWholeFile(DataFile("LOG.DAT")), old);
  }
}

// Both counting and reading the blocks refuse the oversized length with 16496.
TEST(FifoDataFileTest, BlockLengthBeyondWhatAFifoDeliversIsRefused) {
  TempDir dir;
  const std::string path = dir.File("HUGE.DAT");
  // A header and a length of 65535 x 2048 + 1 with no data behind it.
  WriteWholeFile(path, fb::Header(1, 10, {{0, 0, 10}}) + fb::Le32(65535u * 2048u + 1u));
  TPlcFifoFile reader;
  int count = -1;
  EXPECT_EQ(reader.CountFifoBlocks(path, count), 16496);
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  // length starts at 7 so the check shows that the failed read resets it to 0.
  std::uint32_t length = 7;
  EXPECT_EQ(reader.ReadFifoBlock(path, 0, header, records, length), 16496);
  EXPECT_EQ(length, 0u);
}
