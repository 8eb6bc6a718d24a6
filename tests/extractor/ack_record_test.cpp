#include "extractor/core/ack_record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fifo_bytes.h"
#include "tests/support/temp_dir.h"

// The acknowledgement record after a crash at each step of a data-file write: what was not yet
// on the disk is taken back, what was is finished and kept for its acknowledgement.

using namespace extractor;
namespace fb = fifobytes;

namespace {

const std::string kHeaderBytes = fb::Header(1, 4, {{3, 0, 1}});

TFifoRecordHeader Header() {
  TFifoRecordHeader h;
  h.groupCount = 1;
  h.recordSize = 4;
  h.groups[0] = {3, 0, 1};
  return h;
}

enum class Step { Staged, OnDisk };

}  // namespace

TEST(AckRecord, RecoverTakesBackWhatWasNotOnDiskAndFinishesWhatWas) {
  const std::string old = fb::Block(kHeaderBytes, "1111");
  const std::string data = "2222";
  struct Case {
    const char* what;
    FifoBlockPlacement placement;
    bool fileBefore;
    int controlWord;
    Step crashAfter;
    std::string after;  // the data file after the recovery ("" none)
    bool kept;          // the entry waits for its acknowledgement
    std::string later = "";  // a block another write added after this one
  } cases[] = {
      {"joined append, not yet on the disk", FifoBlockPlacement::Append, true, 100, Step::Staged, old, false},
      {"joined append, not yet on the disk, a later write after it", FifoBlockPlacement::Append, true, 100,
       Step::Staged, fb::Block(kHeaderBytes, "1111" + data) + fb::Block(fb::Header(1, 2, {{1, 1, 1}}), "33"), false,
       fb::Block(fb::Header(1, 2, {{1, 1, 1}}), "33")},
      {"new block appended, not yet on the disk", FifoBlockPlacement::AppendNewBlock, true, 100, Step::Staged, old, false},
      {"new file staged, not yet on the disk", FifoBlockPlacement::Append, false, 100, Step::Staged, "", false},
      {"replacing file staged, not yet on the disk", FifoBlockPlacement::Replace, true, 100, Step::Staged, old, false},
      {"joined append on the disk", FifoBlockPlacement::Append, true, 100, Step::OnDisk,
       fb::Block(kHeaderBytes, "1111" + data), true},
      {"replacing file on the disk, not renamed", FifoBlockPlacement::Replace, true, 100, Step::OnDisk,
       fb::Block(kHeaderBytes, data), true},
      {"no control word, new file on the disk", FifoBlockPlacement::Append, false, -1, Step::OnDisk,
       fb::Block(kHeaderBytes, data), false},
      {"no control word, joined append not yet on the disk", FifoBlockPlacement::Append, true, -1, Step::Staged, old,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    const std::string path = folder + "D.DAT";
    if (c.fileBefore) WriteWholeFile(path, old);

    TPlcFifoFile file;
    TAckRecord record(folder);
    ASSERT_TRUE(record.Load());
    AckEntry entry;
    entry.station = 3;
    entry.controlWord = c.controlWord;
    // Without a control word the data also waits in its spill file until it is safe.
    const std::string spill = folder + ".K7T_SPILL0";
    if (c.controlWord == -1) {
      entry.spill = spill;
      WriteWholeFile(spill, "spilled");
    }
    ASSERT_EQ(file.PlanFifoBlock(path, Header(), 4, c.placement, entry.write), 0);
    // A new file has no intent: its stage file is nothing until it is on the disk.
    if (entry.write.stagePath.empty()) {
      ASSERT_EQ(record.Put(entry), 0);
    }
    ASSERT_EQ(file.StageFifoBlock(entry.write, Header(), data.data(), 4), 0);
    if (!c.later.empty()) WriteWholeFile(path, ReadWholeFile(path) + c.later);
    if (c.crashAfter == Step::OnDisk) {
      entry.state = AckState::OnDisk;
      ASSERT_EQ(record.Put(entry), 0);
    }

    TAckRecord restarted(folder);
    ASSERT_TRUE(restarted.Load());
    restarted.Recover();
    EXPECT_EQ(std::filesystem::exists(path) ? ReadWholeFile(path) : "", c.after);
    EXPECT_EQ(restarted.Find(3, c.controlWord) != nullptr, c.kept);
    // Nothing is left over but the record.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::erase(names, "D.DAT");
    if (c.controlWord == -1) {
      EXPECT_EQ(std::filesystem::exists(spill), c.crashAfter == Step::Staged) << "the spill goes once its data is safe";
      std::erase(names, ".K7T_SPILL0");
    }
    EXPECT_EQ(names, std::vector<std::string>{kAckRecordName});
    // The record read again holds the same.
    TAckRecord again(folder);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Entries().size(), restarted.Entries().size());
  }
}

TEST(AckRecord, ALineCutShortIsAChangeThatNeverHappened) {
  TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  TAckRecord record(folder);
  ASSERT_TRUE(record.Load());
  AckEntry entry;
  entry.station = 1;
  entry.controlWord = 100;
  entry.state = AckState::OnDisk;
  entry.write.path = folder + "A.DAT";
  entry.write.formerSize = 28;
  entry.write.newSize = 60;
  ASSERT_EQ(record.Put(entry), 0);
  entry.controlWord = 101;
  ASSERT_EQ(record.Put(entry), 0);
  ASSERT_EQ(record.Remove(1, 100), 0);
  const std::string text = ReadWholeFile(folder + kAckRecordName);
  // A removal cut short by a crash: 100 was not removed in the last run.
  const std::string cut = text.substr(0, text.size() - 3);
  WriteWholeFile(folder + kAckRecordName, cut);
  TAckRecord restarted(folder);
  ASSERT_TRUE(restarted.Load());
  ASSERT_EQ(restarted.Entries().size(), 2u);
  EXPECT_EQ(restarted.Find(1, 100)->write.path, folder + "A.DAT");
  EXPECT_EQ(restarted.Find(1, 101)->write.formerSize, 28);
  EXPECT_EQ(restarted.Find(1, 101)->write.newSize, 60);
  // A record that is no record counts as empty.
  WriteWholeFile(folder + kAckRecordName, "garbage\n");
  EXPECT_FALSE(restarted.Load());
  EXPECT_TRUE(restarted.Entries().empty());
}

TEST(AckRecord, ARecordEmptiedAfterItGrewIsReadAgainWhole) {
  TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  const std::string path = folder + kAckRecordName;
  TAckRecord record(folder);
  ASSERT_TRUE(record.Load());
  AckEntry entry;
  entry.station = 1;
  entry.controlWord = 100;
  entry.write.path = folder + "A.DAT";
  // Copies in and out until the record has grown past its limit and been emptied.
  std::uintmax_t size = 0;
  std::uintmax_t largest = 0;
  for (int copy = 0; copy < 1000 && size >= largest; ++copy) {
    largest = size;
    ASSERT_EQ(record.Put(entry), 0);
    ASSERT_EQ(record.Remove(1, 100), 0);
    size = std::filesystem::file_size(path);
  }
  ASSERT_GT(largest, 4096u);
  ASSERT_LT(size, largest) << "never emptied";
  // The changes after it are read again.
  entry.controlWord = 101;
  entry.state = AckState::OnDisk;
  ASSERT_EQ(record.Put(entry), 0);
  TAckRecord restarted(folder);
  ASSERT_TRUE(restarted.Load());
  ASSERT_EQ(restarted.Entries().size(), 1u);
  EXPECT_EQ(restarted.Find(1, 101)->state, AckState::OnDisk);
  EXPECT_EQ(restarted.Find(1, 101)->write.path, folder + "A.DAT");
}
