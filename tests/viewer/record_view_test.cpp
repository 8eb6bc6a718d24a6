// The record debug view's decoding and moves, against records built by hand.
#include "viewer/calc/record_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "datafile/packed_date_time.h"
#include "platform/locale_format.h"
#include "tests/support/fifo_bytes.h"

using namespace viewer;

namespace {

TFifoRecordHeader MakeHeader(std::uint16_t recordSize, std::initializer_list<TFifoRecordHeader::Group> groups) {
  TFifoRecordHeader header;
  header.recordSize = recordSize;
  for (const auto& g : groups) {
    if (header.groupCount < kFifoGroupSlots) header.groups[header.groupCount++] = g;
  }
  return header;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class RecordViewTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::OverrideUserLocaleFormat(platform::LocaleFormat{",", "-", "."}); }
  void TearDown() override { platform::OverrideUserLocaleFormat(std::nullopt); }
};

}  // namespace

TEST_F(RecordViewTest, EveryItemKindAsTheReportDecodesIt) {
  const std::string text = std::string(1, '\3') + "abc" + std::string(46, 'x');
  const auto header = MakeHeader(2 + 2 + 4 + 4 + 50, {{fftByte, 1, 2}, {fftWord, ffsInt16, 1}, {fftWord, ffsDateTime, 1},
                                                       {fftFloat, 1, 1}, {fftWord, ffsText, 1}});
  const auto record = Bytes(std::string{7, static_cast<char>(200)} + fifobytes::Le16(65535) +
                            fifobytes::Le32(MakePackedDateTime(2026, 12, 14, 18, 5, 9)) +
                            fifobytes::Le32(std::bit_cast<std::uint32_t>(2.5f)) + text);
  ASSERT_EQ(record.size(), header.recordSize);
  EXPECT_EQ(RecordItemCount(header), 6);
  EXPECT_EQ(RecordItemTexts(header, record.data(), static_cast<std::uint32_t>(record.size()), 0),
            (std::vector<std::string>{"7", "200", "65535", "14-12-2026 18.05.09", "2,5", "abc"}));
}

TEST_F(RecordViewTest, ItemsWithoutMeaningFailAndTakeTheReportsWidth) {
  struct Case {
    const char* what;
    TFifoRecordHeader header;
    std::string bytes;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      // A word of unknown subtype takes no bytes: the byte after it is still decoded.
      {"word subtype 3", MakeHeader(1, {{fftWord, 3, 1}, {fftByte, 1, 1}}), std::string{9},
       {kFailToConvert, "9"}},
      // A byte of another subtype takes its one byte.
      {"byte subtype 2", MakeHeader(2, {{fftByte, 2, 1}, {fftByte, 1, 1}}), std::string{1, 2},
       {kFailToConvert, "2"}},
      // An impossible date fails, its four bytes are consumed.
      {"bad date", MakeHeader(5, {{fftWord, ffsDateTime, 1}, {fftByte, 1, 1}}),
       fifobytes::Le32(MakePackedDateTime(2026, 13, 40, 25, 0, 0)) + std::string{5}, {kFailToConvert, "5"}},
      // An integer is unknown to the report, which still steps over its four bytes.
      {"integer", MakeHeader(5, {{fftInteger, 1, 1}, {fftByte, 1, 1}}), fifobytes::Le32(1) + std::string{5},
       {kFailToConvert, "5"}},
      // Items beyond the record's size are not read.
      {"past the record", MakeHeader(2, {{fftWord, ffsInt16, 2}}), fifobytes::Le16(3) + fifobytes::Le16(4),
       {"3", kFailToConvert}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = Bytes(c.bytes);
    EXPECT_EQ(RecordItemTexts(c.header, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0), c.texts);
  }
}

TEST_F(RecordViewTest, OffsetNeverReadsOutsideTheBlock) {
  const auto header = MakeHeader(4, {{fftWord, ffsInt16, 2}});
  const auto block = Bytes(fifobytes::Le16(1) + fifobytes::Le16(2) + fifobytes::Le16(3) + fifobytes::Le16(4));
  const auto length = static_cast<std::uint32_t>(block.size());
  EXPECT_EQ(RecordItemTexts(header, block.data(), length, 2), (std::vector<std::string>{"2", "3"}));
  // The last record shifted by two bytes: its second item lies past the block's end.
  EXPECT_EQ(RecordItemTexts(header, block.data(), length, 6), (std::vector<std::string>{"4", kFailToConvert}));
  for (std::int64_t offset : {-1, 9, 1 << 20}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(RecordItemTexts(header, block.data(), length, offset),
              (std::vector<std::string>{kFailToConvert, kFailToConvert}));
  }
}

TEST(RecordMoves, NextAndPreviousStayWithinTheWholeRecords) {
  // Three records of 12 bytes.
  struct Case {
    const char* what;
    std::int64_t from, step, next, previous;
  };
  for (const Case& c : {Case{"first, step 1", 0, 1, 12, 0}, Case{"middle, step 1", 12, 1, 24, 0},
                        Case{"last, step 1", 24, 1, 24, 12}, Case{"first, step 2", 0, 2, 24, 0},
                        Case{"last, step 2", 24, 2, 24, 0}, Case{"step 0", 12, 0, 12, 12},
                        Case{"step -1", 12, -1, 0, 24}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NextRecordPosition(c.from, c.step, 12, 36), c.next);
    EXPECT_EQ(PreviousRecordPosition(c.from, c.step, 12, 36), c.previous);
  }
  EXPECT_EQ(NextRecordPosition(0, 1, 12, 0), 0);  // an empty block
}
