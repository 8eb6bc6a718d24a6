/*
 * Tests the PLC FIFO data-file reader on byte strings written into a temporary folder: header
 * parsing and its limits, counting blocks, reading one block by index, the statuses for missing,
 * unreadable or cut files, and the question raised when a block's data is no whole number of
 * records. Each file is a run of blocks, each a 24-byte header, a 4-byte little-endian data length
 * and the data; a header holds five 4-byte group slots from byte 4 on. The fixture's reader asks a
 * box operator about incomplete records, and single tests swap in a scripted operator or none to
 * check each path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "datafile/packed_date_time.h"
#include "datafile/plc_fifo_file_reader.h"
#include "platform/file_faults.h"
#include "platform/message_box.h"
#include "shared/box_operator.h"
#include "shared/catalog_messages.h"
#include "tests/support/without_privileges.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/file_seam.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/scripted_operator.h"
#include "tests/support/temp_dir.h"

using fifobytes::Block;
using fifobytes::Header;
using fifobytes::Le32;
namespace mb = platform::mb;

namespace {

// The catalog text under id 16499; the box that is shown carries only the part after the two bars,
// as the check in the incomplete-record test shows.
const std::string kQuestion =
    "YN2:pt||It was found a uncomplete record on file.\nTry to recover the file ?\nCould be more invalid data.";

// Three records of 4 bytes: (byte, byte, int16).
const std::string kSmallHeader = Header(2, 4, {{0, 1, 2}, {1, 1, 1}});

// Each value is cut to one char, so {9, 10} gives the two bytes 9 and 10; used where a test
// compares the records read byte by byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Every test gets a fresh catalog, message-box script, temporary folder and reader, so no answer
// or file carries over between tests.
class FifoReader : public ::testing::Test {
 protected:
  CatalogFixture catalog_{{{16499, kQuestion}}};
  ScriptedMessageBox boxes_;
  BoxOperator boxOperator_;  // the forms' boxes: the question's text and buttons are checked
  TempDir dir_;
  TPlcFifoFileReader fifo_;

  // The reader's question goes through boxOperator_, so unless a test sets another operator an
  // incomplete record shows up as a box in boxes_, answered by the script.
  void SetUp() override {
    SetMessageLanguage(1);
    fifo_.SetOperator(&boxOperator_);
  }

  // The default name matters: the operator's question and the file seam both name data.dat;
  // writing the same name again replaces the file.
  std::string Write(const std::string& bytes, const std::string& name = "data.dat") {
    std::string path = dir_.File(name);
    WriteWholeFile(path, bytes);
    return path;
  }
  // Writes the bytes as data.dat and counts its blocks; count is the out value the tests check.
  StatusCode Count(const std::string& bytes, int& count) { return fifo_.CountFifoBlocks(Write(bytes), count); }
};

}  // namespace

TEST(FifoRecordHeader, DecodesEveryFieldLittleEndian) {
  // Five slots are filled although the group count is 3: slot 4 is still decoded, as the checks
  // below show, and the last argument lands in fileSpecVar.
  std::string raw = Header(3, 0x0123, {{0, 0, 7}, {1, 2, 255}, {3, 5, 0x0100 - 1}, {2, 1, 1}, {1, 5, 3}}, 9);
  TFifoRecordHeader header;
  ASSERT_EQ(TPlcFifoFileReader::ParseFifoRecordHeader(reinterpret_cast<const std::uint8_t*>(raw.data()), header), 0);
  EXPECT_EQ(header.fileSpecVar, 9);
  EXPECT_EQ(header.groupCount, 3);
  EXPECT_EQ(header.recordSize, 0x0123);
  EXPECT_EQ(header.groups[1].type, 1);
  EXPECT_EQ(header.groups[1].subtype, 2);
  EXPECT_EQ(header.groups[1].count, 255);
  EXPECT_EQ(header.groups[4].subtype, 5);
  EXPECT_EQ(header.groups[4].count, 3);
  // Encoding gives the same bytes back.
  auto encoded = EncodeFifoRecordHeader(header);
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()), raw);
}

// Accepted limits: up to 5 groups, record size up to 512, type up to 3, subtype up to 5, count up
// to 255; one past any of them, or 0xFFFF, fails with 16497.
TEST(FifoRecordHeader, LimitsAreCheckedInEverySlot) {
  TFifoRecordHeader header;
  auto parse = [&](const std::string& raw) {
    return TPlcFifoFileReader::ParseFifoRecordHeader(reinterpret_cast<const std::uint8_t*>(raw.data()), header);
  };
  // Highest accepted values pass, also a record size of 0.
  EXPECT_EQ(parse(Header(5, 512, {{3, 5, 255}, {3, 5, 255}, {3, 5, 255}, {3, 5, 255}, {3, 5, 255}})), 0);
  EXPECT_EQ(parse(Header(0, 0, {})), 0);
  EXPECT_EQ(parse(Header(6, 4, {})), 16497);
  EXPECT_EQ(parse(Header(1, 513, {{0, 0, 1}})), 16497);
  EXPECT_EQ(parse(Header(1, 0xFFFF, {{0, 0, 1}})), 16497);
  // Each bad value is written into every slot in turn, even the unused slots 1 to 4, so a parser
  // that checked only slots below the group count would let these pass.
  for (std::size_t slot = 0; slot < 5; ++slot) {
    // Slot `slot` gets the bad value; the group count says only slot 0 is in use.
    for (fifobytes::Group bad : {fifobytes::Group{4, 0, 1}, fifobytes::Group{0, 6, 1}, fifobytes::Group{0, 0, 256},
                                 fifobytes::Group{255, 0, 1}, fifobytes::Group{0, 0, 0xFFFF}}) {
      std::string raw = Header(1, 8, {});
      // Slot s starts at byte 4 + 4s: type, then subtype, then a 2-byte little-endian count; for
      // slot 2 that is bytes 12, 13 and 14 to 15.
      raw[4 + 4 * slot] = static_cast<char>(bad.type);
      raw[5 + 4 * slot] = static_cast<char>(bad.subtype);
      raw.replace(6 + 4 * slot, 2, fifobytes::Le16(bad.count));
      EXPECT_EQ(parse(raw), 16497) << "slot " << slot << " type " << int(bad.type) << " subtype "
                                   << int(bad.subtype) << " count " << bad.count;
    }
  }
}

// Counting checks only that the sizes add up: the third case's last block holds 5 bytes under a
// record size of 4 and still counts, and a block with no data counts as one.
TEST_F(FifoReader, CountsValidFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    int blocks;
  } cases[] = {
      {"one block", Block(kSmallHeader, std::string(12, 'x')), 1},
      {"empty data", Block(kSmallHeader, ""), 1},
      {"three blocks", Block(kSmallHeader, std::string(8, 'a')) + Block(Header(0, 0, {}), "") +
                           Block(kSmallHeader, std::string(5, 'b')), 3},
  };
  for (const auto& c : cases) {
    // Starts at -1 so a count that was never written would fail the check.
    int count = -1;
    EXPECT_EQ(Count(c.bytes, count), 0) << c.name;
    EXPECT_EQ(count, c.blocks) << c.name;
  }
}

TEST_F(FifoReader, RefusesBrokenFilesWithCountZero) {
  // 40 bytes: a 24-byte header, a 4-byte length of 12 and 12 bytes of data; the cuts below fall at
  // 10 (header), 26 (length) and 39 (data).
  std::string good = Block(kSmallHeader, std::string(12, 'x'));
  struct Case {
    const char* name;
    std::string bytes;
    StatusCode status;
  } cases[] = {
      {"empty file", "", 16496},
      {"cut inside the header", good.substr(0, 10), 16496},
      {"cut inside the length", good.substr(0, 26), 16496},
      {"cut inside the data (1 byte short)", good.substr(0, good.size() - 1), 16496},
      {"1 byte more than the blocks", good + "z", 16496},
      {"cut inside a second header", good + good.substr(0, 23), 16496},
      {"length far past the end", kSmallHeader + Le32(0xFFFFFFFFu) + "abcd", 16496},
      {"bad header in the second block", good + Block(Header(6, 4, {}), ""), 16497},
      {"bad header first", Block(Header(1, 4, {{4, 0, 1}}), "abcd"), 16497},
  };
  for (const auto& c : cases) {
    // Starts at 7 so each case shows that a refused file resets the count to 0; a single trailing
    // byte refuses the whole file, and a bad second header fails it although the first block is
    // good.
    int count = 7;
    EXPECT_EQ(Count(c.bytes, count), c.status) << c.name;
    EXPECT_EQ(count, 0) << c.name;
  }
}

// A missing file counts as 16495 but reads and opens as 16494, and the size query gives -1 for a
// folder just as for a missing file.
TEST_F(FifoReader, MissingFileCannotBeCountedOrRead) {
  int count = 3;
  EXPECT_EQ(fifo_.CountFifoBlocks(dir_.File("none.dat"), count), 16495);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fifo_.GetFifoFileSize(dir_.File("none.dat")), -1);
  EXPECT_EQ(fifo_.GetFifoFileSize(dir_.Path().string()), -1);  // a folder is no data file
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 9;
  EXPECT_EQ(fifo_.ReadFifoBlock(dir_.File("none.dat"), 0, header, records, length), 16494);
  platform::BinaryFile handle;
  EXPECT_EQ(fifo_.OpenFifoFile(dir_.File("none.dat"), TPlcFifoFileReader::OpenMode::Read, handle), 16494);
  EXPECT_FALSE(handle.IsOpen());
}

TEST_F(FifoReader, OpenRefusalsNameTheAccessThatFailed) {
  std::string readOnly = Write("x", "ro.dat");
  std::string hidden = Write("x", "none.dat");
  // Run without privileges so the permission bits take effect; the handle is reused across the
  // three opens.
  RunWithoutPrivileges(dir_.Path(), [&] {
    platform::BinaryFile handle;
    ::chmod(readOnly.c_str(), 0444);
    // A file with mode 0444 opens for reading but not for writing (16493); one with mode 0 cannot
    // even be read (16492).
    EXPECT_EQ(fifo_.OpenFifoFile(readOnly, TPlcFifoFileReader::OpenMode::Read, handle), 0);
    EXPECT_EQ(fifo_.OpenFifoFile(readOnly, TPlcFifoFileReader::OpenMode::ReadWrite, handle), 16493);
    ::chmod(hidden.c_str(), 0);
    EXPECT_EQ(fifo_.OpenFifoFile(hidden, TPlcFifoFileReader::OpenMode::Read, handle), 16492);
  });
}

TEST_F(FifoReader, ReadsEachBlockOfAFile) {
  std::string second = Header(1, 2, {{1, 1, 1}}, 3);
  std::string path = Write(Block(kSmallHeader, Bytes({1, 2, 3, 4, 5, 6, 7, 8})) + Block(second, Bytes({9, 10})) +
                           Block(kSmallHeader, ""));
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 0;

  // Block 1 is read before block 0, so a read does not depend on the block read before it; its
  // header comes from its own block, with fileSpecVar 3 and record size 2.
  ASSERT_EQ(fifo_.ReadFifoBlock(path, 1, header, records, length), 0);
  EXPECT_EQ(header.fileSpecVar, 3);
  EXPECT_EQ(header.recordSize, 2);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(records, (std::vector<std::uint8_t>{9, 10}));

  ASSERT_EQ(fifo_.ReadFifoBlock(path, 0, header, records, length), 0);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(records, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  ASSERT_EQ(fifo_.ReadFifoBlock(path, 2, header, records, length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(records.empty());

  // Index 3 is one past the last block and -1 is below the first; both give 16496 and leave
  // records empty and length 0.
  EXPECT_EQ(fifo_.ReadFifoBlock(path, 3, header, records, length), 16496);
  EXPECT_EQ(fifo_.ReadFifoBlock(path, -1, header, records, length), 16496);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(length, 0u);
  // No block here has leftover bytes (8 bytes at size 4, 2 at size 2, none), so no question is
  // asked.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FifoReader, RefusesBlocksThatCannotBeRead) {
  std::string good = Block(kSmallHeader, std::string(8, 'x'));
  struct Case {
    const char* name;
    std::string bytes;
    int block;
    StatusCode status;
  } cases[] = {
      {"empty file", "", 0, 16496},
      {"data cut short", good.substr(0, good.size() - 1), 0, 16496},
      {"length claims 4 GB", kSmallHeader + Le32(0xFFFFFFFCu) + "abcd", 0, 16496},
      {"skipped block claims more than the file", kSmallHeader + Le32(0x7FFFFFF0u) + good, 1, 16496},
      {"skipped block cut inside its length", good + kSmallHeader + "ab", 2, 16496},
      {"header cut short", good + kSmallHeader.substr(0, 20), 1, 16496},
      {"length cut short", good + kSmallHeader + "ab", 1, 16496},
      {"bad header", good + Block(Header(1, 4, {{0, 6, 1}}), "abcd"), 1, 16497},
      {"record size 0 with data", Block(Header(1, 0, {{0, 0, 1}}), "abcd"), 0, 16497},
      {"record size 0 without data", Block(Header(0, 0, {}), ""), 0, 16497},
  };
  // Records and length start non-empty so each case shows that a failed read clears both.
  for (const auto& c : cases) {
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records{1};
    std::uint32_t length = 5;
    // Reading a later block walks the earlier ones by their lengths, so a skipped block whose
    // length runs past the end or is itself cut fails the read; a record size of 0 fails reading
    // even though counting accepts such a block.
    EXPECT_EQ(fifo_.ReadFifoBlock(Write(c.bytes), c.block, header, records, length), c.status) << c.name;
    EXPECT_TRUE(records.empty()) << c.name;
    EXPECT_EQ(length, 0u) << c.name;
  }
  EXPECT_TRUE(boxes_.Boxes().empty()) << "no question about blocks that fail anyway";
}

TEST_F(FifoReader, AReadThatFailsIsItsErrorNeverAFileCutShort) {
  // Two blocks of 36 bytes: head (24 + 4) and 8 bytes of records each.
  const std::string block = Block(kSmallHeader, std::string(8, 'x'));
  const std::string path = Write(block + block);
  // Block 0 spans bytes 0 to 35 and block 1 36 to 71; 24 falls in block 0's length, 40 in block
  // 1's header and 68 in block 1's data, which starts at 64.
  const struct {
    const char* what;
    std::int64_t afterBytes;  // where the read fails
    bool count;               // counted, else block 1 read without a walk
  } cases[] = {
      {"first head, counted", 0, true},
      {"second head, counted", 40, true},
      {"length of the block skipped", 24, false},
      {"head of the block read", 40, false},
      {"data of the block read", 68, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileSeam seam;
    // Arms a read failure with EIO on data.dat at the byte offset the case gives; the seam lives
    // only for this case.
    seam.Arm({platform::FileOp::Read, "/data.dat", EIO, false, 1, c.afterBytes});
    if (c.count) {
      int count = 5;
      // The EIO from the file system is reported as such instead of the cut-file status, and the
      // out values are still reset.
      EXPECT_EQ(fifo_.CountFifoBlocks(path, count), OsErrorStatus(EIO));
      EXPECT_EQ(count, 0);
    } else {
      TFifoRecordHeader header;
      std::vector<std::uint8_t> records{1};
      std::uint32_t length = 5;
      EXPECT_EQ(fifo_.ReadFifoBlock(path, 1, header, records, length), OsErrorStatus(EIO));
      EXPECT_TRUE(records.empty());
      EXPECT_EQ(length, 0u);
    }
  }
}

TEST_F(FifoReader, IncompleteRecordAsksWhetherToKeepWholeRecords) {
  std::string data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>(i);
  // Record size 30 with 100 bytes: 3 whole records and 10 bytes over.
  std::string path = Write(Block(Header(1, 30, {{0, 0, 30}}), data));
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 0;

  // Yes keeps only whole records: the first 10 bytes are dropped, so 90 bytes remain from value 10
  // to 99.
  boxes_.Answer(mb::kIdYes);
  ASSERT_EQ(fifo_.ReadFifoBlock(path, 0, header, records, length), 0);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text,
            "It was found a uncomplete record on file.\nTry to recover the file ?\nCould be more invalid data.");
  EXPECT_EQ(boxes_.Boxes()[0].style & mb::kButtonMask, mb::kYesNo);
  // The box is Yes/No with the second button, No, as default.
  EXPECT_EQ(boxes_.Boxes()[0].style & mb::kDefMask, mb::kDefButton2);
  EXPECT_EQ(length, 90u);
  ASSERT_EQ(records.size(), 90u);
  EXPECT_EQ(records.front(), 10);
  EXPECT_EQ(records.back(), 99);

  // No keeps all 100 bytes; the question is asked again on this second read, hence two boxes.
  boxes_.Answer(mb::kIdNo);
  ASSERT_EQ(fifo_.ReadFifoBlock(path, 0, header, records, length), 0);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(length, 100u);
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records.front(), 0);
}

TEST_F(FifoReader, AnIncompleteRecordIsAskedOfTheOperatorWithWhereItLies) {
  std::string data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>(i);
  const std::string path = Write(Block(Header(1, 8, {{0, 0, 8}}), "12345678") + Block(Header(1, 30, {{0, 0, 30}}), data));
  ScriptedOperator op;
  // The scripted operator replaces the box operator, so the question reaches op.Calls() and no box
  // is shown.
  fifo_.SetOperator(&op);
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop);
    // mrYes drops the 10 bytes over (90 left), mrNo keeps all 100.
    op.Answer(drop ? mrYes : mrNo);
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records;
    std::uint32_t length = 0;
    ASSERT_EQ(fifo_.ReadFifoBlock(path, 0, header, records, length), 0);
    EXPECT_EQ(length, 8u) << "a block of whole records asks nothing";
    ASSERT_EQ(fifo_.ReadFifoBlock(path, 1, header, records, length), 0);
    EXPECT_EQ(length, drop ? 90u : 100u);
    ASSERT_EQ(records.size(), length);
    EXPECT_EQ(records.front(), drop ? 10 : 0);
  }
  // The block from 1, the file's name and the bytes over.
  ASSERT_EQ(op.Calls().size(), 2u);
  for (const auto& asked : op.Calls()) {
    EXPECT_EQ(asked.call, ScriptedOperator::Call::Ask);
    EXPECT_EQ(asked.id, 16499);
    EXPECT_EQ(asked.args, (std::vector<std::string>{"2", "data.dat", "10"}));
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FifoReader, WithoutAnOperatorAnIncompleteRecordKeepsEveryByte) {
  std::string data(100, 'x');
  const std::string path = Write(Block(Header(1, 30, {{0, 0, 30}}), data));
  // A reader that was never given an operator asks nothing and keeps every byte.
  TPlcFifoFileReader unattended;
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 0;
  ASSERT_EQ(unattended.ReadFifoBlock(path, 0, header, records, length), 0);
  EXPECT_EQ(length, 100u);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FifoReader, OpenedOnceEveryBlockReadsFromTheFileAsItWasOpened) {
  // Many blocks of different sizes; the middle one has no record size and an incomplete one
  // follows it.
  constexpr int kBlocks = 300;
  std::string bytes;
  for (int b = 0; b < kBlocks; ++b) {
    // Block b holds (b % 7) * 4 bytes of value b, from 0 to 24 bytes, so some blocks are empty;
    // all are whole 4-byte records.
    std::string data(static_cast<std::size_t>(b % 7) * 4, static_cast<char>(b));
    // Block 150 has record size 0, which reading refuses, and block 151 gets 2 bytes over, the
    // only block that asks.
    if (b == kBlocks / 2) {
      bytes += Block(Header(0, 0, {}), "");
    } else if (b == kBlocks / 2 + 1) {
      bytes += Block(kSmallHeader, "xx" + data);
    } else {
      bytes += Block(kSmallHeader, data);
    }
  }
  const std::string path = Write(bytes);
  ScriptedOperator op;
  fifo_.SetOperator(&op);
  TFifoBlockReader blocks;
  int count = 0;
  // Opens the file once, counts the blocks and fills blocks with what later reads need.
  ASSERT_EQ(fifo_.OpenFifoBlocks(path, blocks, count), 0);
  ASSERT_EQ(count, kBlocks);
  // Gone from its folder: only the file opened above is read from now on.
  ASSERT_EQ(::unlink(path.c_str()), 0);

  // Backwards, so that no block relies on the one read before it.
  for (int b = count - 1; b >= 0; --b) {
    SCOPED_TRACE(b);
    TFifoRecordHeader header;
    std::vector<std::uint8_t> records{1, 2, 3};
    std::uint32_t length = 99;
    // Records and length start non-empty so each read shows it replaces them, or clears them on
    // failure.
    const StatusCode status = blocks.ReadBlock(b, header, records, length);
    if (b == kBlocks / 2) {
      EXPECT_EQ(status, 16497);
      EXPECT_TRUE(records.empty());
      EXPECT_EQ(length, 0u);
      continue;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(header.recordSize, 4);
    const std::string expected(static_cast<std::size_t>(b % 7) * 4, static_cast<char>(b));
    // For block 151 this is its data without the leading "xx": the 2 bytes over are dropped from
    // the front.
    EXPECT_EQ(std::string(records.begin(), records.end()), expected);
    EXPECT_EQ(length, expected.size());
  }
  ASSERT_EQ(op.Calls().size(), 1u);
  // The only question names block 152, which is block 151 counted from 1, the bare file name and
  // the 2 bytes over.
  EXPECT_EQ(op.Calls()[0].args,
            (std::vector<std::string>{std::to_string(kBlocks / 2 + 2), std::filesystem::path(path).filename().string(), "2"}));
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 0;
  // count is one past the last block and -1 below the first; both give 16496.
  EXPECT_EQ(blocks.ReadBlock(count, header, records, length), 16496);
  EXPECT_EQ(blocks.ReadBlock(-1, header, records, length), 16496);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Fields from the shifts below: year - 2000 at bits 26 to 31, month - 1 at 22 to 25, day - 1 at 17
// to 21, hour at 12 to 16, minute at 6 to 11, second at 0 to 5.
TEST(PackedDateTimeFields, EdgeValues) {
  struct Case {
    std::uint32_t packed;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {0x00000000u, 2000, 1, 1, 0, 0, 0},
      {0xFFFFFFFFu, 2063, 16, 32, 31, 63, 63},  // getters do not validate
      {0x00000FC0u, 2000, 1, 1, 0, 63, 0},
      {(14u << 26) | (2u << 22) | (6u << 17) | (16u << 12) | (5u << 6) | 9u, 2014, 3, 7, 16, 5, 9},
      {(63u << 26), 2063, 1, 1, 0, 0, 0},
      {(13u << 22), 2000, 14, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetYear(c.packed), c.year) << std::hex << c.packed;
    EXPECT_EQ(GetMonth(c.packed), c.month) << std::hex << c.packed;
    EXPECT_EQ(GetDay(c.packed), c.day) << std::hex << c.packed;
    EXPECT_EQ(GetHour(c.packed), c.hour) << std::hex << c.packed;
    EXPECT_EQ(GetMinute(c.packed), c.minute) << std::hex << c.packed;
    EXPECT_EQ(GetSecond(c.packed), c.second) << std::hex << c.packed;
  }
  // Packing the same fields back gives the value of the fourth case.
  EXPECT_EQ(MakePackedDateTime(2014, 3, 7, 16, 5, 9), cases[3].packed);
  // The low 16-bit word is at the lower address.
  const std::uint8_t item[4] = {0x78, 0x56, 0x34, 0x12};
  // The bytes 0x78 0x56 0x34 0x12 read as 0x12345678, so each word is also stored low byte first.
  EXPECT_EQ(PackedDateTime(item), 0x12345678u);
}
