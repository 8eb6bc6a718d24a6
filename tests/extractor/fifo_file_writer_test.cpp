/*
 * Checks TPlcFifoFile's binary FIFO file: CreateFifoFile writes a first block header,
 * AppendFifoHeader starts a further block, and AppendFifoData adds records given after a 4-byte
 * length. Together they produce blocks that match the hand-built fifobytes layout, and
 * CountFifoBlocks and ReadFifoBlock read them back by index. Other tests cover which file name the
 * object remembers, the status each failure returns, that failed writes leave the file as it was,
 * and that CutToWholeBlocks cuts nothing when a read fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/file_faults.h"
#include "tests/support/file_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using fifobytes::Header;
using fifobytes::Le16;
using fifobytes::Le32;

namespace {

// A group of each item type but the 32-bit integer (there are only five slots): 2 bytes,
// int16, date-time, text, float = 62 bytes; the record's last 4 bytes, an integer, belong to
// no group, as records may hold more than their groups describe.
TFifoRecordHeader EveryTypeHeader() {
  TFifoRecordHeader h;
  // A nonzero fileSpecVar is written and read back with the header.
  h.fileSpecVar = 4;
  h.groupCount = 5;
  h.recordSize = 66;
  h.groups = {{{0, 0, 2}, {1, 1, 1}, {1, 2, 1}, {1, 5, 1}, {2, 1, 1}}};
  return h;
}
// The same header built by hand: group count, record size, groups, then fileSpecVar.
const std::string kEveryTypeHeaderBytes = Header(5, 66, {{0, 0, 2}, {1, 1, 1}, {1, 2, 1}, {1, 5, 1}, {2, 1, 1}}, 4);

std::string EveryTypeRecord(std::uint8_t flag, std::int16_t word, std::uint32_t packed, const std::string& text,
                            float value, std::int32_t integer) {
  std::string out;
  // Two flag bytes: the given flag, then zero.
  out += static_cast<char>(flag);
  out += static_cast<char>(0);
  out += Le16(static_cast<std::uint16_t>(word));
  out += Le32(packed);
  std::string item(50, '\0');
  // The text item's first byte is its length and the rest is zero-padded to 50 bytes, so a text
  // can hold at most 49 characters.
  item[0] = static_cast<char>(text.size());
  item.replace(1, text.size(), text);
  out += item;
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  out += Le32(bits);
  // The trailing integer lies outside every group.
  out += Le32(static_cast<std::uint32_t>(integer));
  return out;
}

std::vector<std::uint8_t> AsVector(const std::string& s) { return {s.begin(), s.end()}; }

class FifoWriter : public ::testing::Test {
 protected:
  ScriptedMessageBox boxes_;
  TempDir dir_;
  TPlcFifoFile fifo_;

  // What the acquisition passes to AppendFifoData: the length, then the records.
  static std::string LengthAndData(const std::string& data) {
    // The length is 32-bit little-endian and counts only the record bytes.
    return Le32(static_cast<std::uint32_t>(data.size())) + data;
  }
  StatusCode AppendData(const std::string& path, const std::string& data) {
    std::string bytes = LengthAndData(data);
    return fifo_.AppendFifoData(path, bytes.data(), bytes.size());
  }
};

}  // namespace

TEST_F(FifoWriter, WrittenBlocksReadBackUnchanged) {
  std::string path = dir_.File("DATA01.DAT");
  // Two 66-byte records: one with ordinary values, one with limits and a 49-character text.
  std::string first = EveryTypeRecord(1, -2, 0x38F64149u, "Bomba 1", 0.1f, 70000) +
                      EveryTypeRecord(0, 32767, 0, std::string(49, 'z'), -1e20f, -2147483647 - 1);
  TFifoRecordHeader second;
  second.groupCount = 1;
  second.recordSize = 4;
  second.groups[0] = {3, 0, 1};
  // A second block of two 32-bit records, -5 and 123456789.
  std::string secondData = Le32(static_cast<std::uint32_t>(-5)) + Le32(123456789);

  ASSERT_EQ(fifo_.CreateFifoFile(path, EveryTypeHeader(), false), 0);
  // A created file becomes the remembered file name.
  EXPECT_EQ(fifo_.FileName(), path);
  ASSERT_EQ(AppendData(path, first), 0);
  ASSERT_EQ(fifo_.AppendFifoHeader(path, second), 0);
  ASSERT_EQ(AppendData(path, secondData), 0);

  // The bytes on disk are exactly the format, built by hand here.
  EXPECT_EQ(ReadWholeFile(path), fifobytes::Block(kEveryTypeHeaderBytes, first) +
                                     fifobytes::Block(Header(1, 4, {{3, 0, 1}}), secondData));

  int count = 0;
  ASSERT_EQ(fifo_.CountFifoBlocks(path, count), 0);
  EXPECT_EQ(count, 2);
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 0;
  // Blocks are numbered from 0; length gives the block's record bytes.
  ASSERT_EQ(fifo_.ReadFifoBlock(path, 0, header, records, length), 0);
  EXPECT_EQ(header, EveryTypeHeader());
  EXPECT_EQ(records, AsVector(first));
  EXPECT_EQ(length, first.size());
  ASSERT_EQ(fifo_.ReadFifoBlock(path, 1, header, records, length), 0);
  // The other fields of second keep their defaults and still compare equal.
  EXPECT_EQ(header, second);
  EXPECT_EQ(records, AsVector(secondData));
  // No message box was shown along this path.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(FifoWriter, CreateReplacesAnOlderFileAndRemembersItsName) {
  for (bool deleteFirst : {true, false}) {
    std::string path = dir_.File(deleteFirst ? "a.dat" : "b.dat");
    // 1000 bytes of an older file, longer than the header, so any leftover bytes would show.
    WriteWholeFile(path, std::string(1000, 'o'));
    // Both with and without deleting first, only the new header remains.
    ASSERT_EQ(fifo_.CreateFifoFile(path, EveryTypeHeader(), deleteFirst), 0);
    EXPECT_EQ(ReadWholeFile(path), kEveryTypeHeaderBytes);
    EXPECT_EQ(fifo_.FileName(), path);
  }
}

TEST_F(FifoWriter, AppendHeaderCreatesAMissingFileOnly) {
  fifo_.SetFileName("previous.dat");
  std::string path = dir_.File("new.dat");
  ASSERT_EQ(fifo_.AppendFifoHeader(path, EveryTypeHeader()), 0);
  EXPECT_EQ(fifo_.FileName(), path);
  EXPECT_EQ(ReadWholeFile(path), kEveryTypeHeaderBytes);

  fifo_.SetFileName("previous.dat");
  // When the file exists, the header is appended and FileName keeps its earlier value.
  ASSERT_EQ(fifo_.AppendFifoHeader(path, EveryTypeHeader()), 0);
  EXPECT_EQ(fifo_.FileName(), "previous.dat");
  EXPECT_EQ(ReadWholeFile(path), kEveryTypeHeaderBytes + kEveryTypeHeaderBytes);
}

TEST_F(FifoWriter, FailuresToCreateOrFind) {
  std::string inMissingFolder = dir_.File("no/such/folder.dat");
  fifo_.SetFileName("kept.dat");
  EXPECT_EQ(fifo_.CreateFifoFile(inMissingFolder, EveryTypeHeader(), true), 16491);
  EXPECT_EQ(fifo_.AppendFifoHeader(inMissingFolder, EveryTypeHeader()), 16491);
  // A folder's own path cannot be created as a file either.
  EXPECT_EQ(fifo_.CreateFifoFile(dir_.Path().string(), EveryTypeHeader(), false), 16491);  // a folder
  // Failed creates leave the remembered name alone.
  EXPECT_EQ(fifo_.FileName(), "kept.dat");

  // Appending records to a file that does not exist fails with 16494 and creates nothing.
  EXPECT_EQ(AppendData(dir_.File("missing.dat"), "abcd"), 16494);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.dat")));
}

TEST_F(FifoWriter, FailedWritesLeaveTheFileAsItWas) {
  std::string path = dir_.File("full.dat");
  ASSERT_EQ(fifo_.CreateFifoFile(path, EveryTypeHeader(), false), 0);
  ASSERT_EQ(AppendData(path, std::string(66, 'r')), 0);
  const std::string before = ReadWholeFile(path);
  {
    // Room for a few bytes more than the file holds: the writes start, then fail part-way.
    FileSizeLimit limit(before.size() + 10);
    EXPECT_EQ(fifo_.AppendFifoHeader(path, EveryTypeHeader()), 16490);
    // The failed header append is undone, leaving the earlier bytes.
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(AppendData(path, std::string(66, 's')), 16490);
    EXPECT_EQ(ReadWholeFile(path), before);

    // A new file whose header cannot be written completely is not left behind.
    FileSizeLimit tiny(10);
    std::string fresh = dir_.File("fresh.dat");
    // With both limits alive the tighter one applies, and the new file's header cannot fit.
    EXPECT_EQ(fifo_.CreateFifoFile(fresh, EveryTypeHeader(), true), 16490);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // A failed create keeps the name of the last file made.
    EXPECT_EQ(fifo_.FileName(), path);
  }
  int count = 0;
  EXPECT_EQ(fifo_.CountFifoBlocks(path, count), 0);
  // The file still holds only its first block.
  EXPECT_EQ(count, 1);
}

TEST_F(FifoWriter, AFileWhoseReadFailsIsNeverCutBack) {
  // A block with one 32-bit group and two records.
  const std::string block = fifobytes::Block(Header(1, 4, {{3, 0, 1}}), Le32(1) + Le32(2));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"whole blocks", block + block + block}, {"bytes past its last whole block", block + block + "abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("DATA.DAT");
    WriteWholeFile(path, c.bytes);
    // Starts nonzero so the result shows the call overwrote it.
    std::int64_t cut = 7;
    {
      FileSeam seam;
      // The read of the second block's head fails.
      seam.Arm({platform::FileOp::Read, "/DATA.DAT", EIO, false, 1, static_cast<std::int64_t>(block.size()) + 4});
      // The OS error comes back as its status.
      EXPECT_EQ(TPlcFifoFile::CutToWholeBlocks(path, cut), OsErrorStatus(EIO));
    }
    // After the failure cut is 0 and the file keeps every byte, trailing partial bytes included.
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(ReadWholeFile(path), c.bytes) << "nothing cut";
  }
}
