/*
 * Checks how TPlcFifoFile::ExportFifoCsv turns raw FIFO records into CSV text: each record becomes
 * one line of item texts joined by the separator and ended with CRLF, written in Windows-1252 with
 * the fixture's locale. Records are built here byte by byte with the little-endian helpers and
 * described by a header of groups, which the cases use as type, subtype and count. Later tests
 * cover replacing against appending, refused blocks and failed writes, checking that no partial or
 * temporary file stays behind. The last two tests call the float and date-time formatters
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "datafile/fifo_item_text.h"
#include "datafile/packed_date_time.h"
#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/locale_format.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/temp_dir.h"

using fifobytes::Le16;
using fifobytes::Le32;
namespace fs = std::filesystem;

namespace {

// Yields the float's IEEE bits as four little-endian bytes, the form the exporter reads for float
// items.
std::string FloatBytes(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Le32(bits);
}

// Each int is narrowed to one char, so values 128 to 255 give the matching byte, as 255 does in
// the flag case.
std::string Raw(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// Groups are appended in order and groupCount counts them; recordSize is set on its own and need
// not match the groups, which several cases rely on.
TFifoRecordHeader MakeHeader(std::uint16_t recordSize, std::initializer_list<TFifoRecordHeader::Group> groups) {
  TFifoRecordHeader h;
  h.recordSize = recordSize;
  for (const auto& g : groups) h.groups[h.groupCount++] = g;
  return h;
}

// The locale is fixed for every test: decimal comma, date "-" and time "." separators.
class FifoCsv : public ::testing::Test {
 protected:
  void SetUp() override { platform::OverrideUserLocaleFormat(platform::LocaleFormat{",", "-", "."}); }
  // Clearing the override after each test keeps the fixed separators out of tests that do not use
  // this fixture.
  void TearDown() override { platform::OverrideUserLocaleFormat(std::nullopt); }

  // Every export goes to path_; newCopy true starts the copy afresh, false appends to it.
  StatusCode Export(const TFifoRecordHeader& header, const std::string& data, const std::string& separator,
                    bool newCopy = true) {
    return fifo_.ExportFifoCsv(header, reinterpret_cast<const std::uint8_t*>(data.data()),
                               static_cast<std::uint32_t>(data.size()), separator, path_, newCopy);
  }
  // True when every directory entry is the copy itself, and also when the directory is empty, so
  // it catches leftover temporary files but not a missing copy.
  bool NothingButTheCopy() const {
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      if (entry.path().string() != path_) return false;
    }
    return true;
  }

  TempDir dir_;
  // Declared after dir_, so dir_ is constructed before its file name is taken.
  std::string path_ = dir_.File("DATA01.csv");
  TPlcFifoFile fifo_;
};

}  // namespace

TEST_F(FifoCsv, ItemsJoinedBySeparatorOneLinePerRecord) {
  // Two flags, a 16-bit integer, a 32-bit integer: 8 bytes.
  auto header = MakeHeader(8, {{0, 3, 2}, {1, 1, 1}, {3, 0, 1}});
  // First record: flag 5 is written as 1, 0xFFFE is the 16-bit value -2 and 70000 needs the full
  // 32 bits.
  std::string data = Raw({5, 0}) + Le16(0xFFFE) + Le32(70000);
  // The second record holds the extremes: 0x7FFF and the most negative 32-bit integer.
  data += Raw({0, 1}) + Le16(0x7FFF) + Le32(static_cast<std::uint32_t>(-2147483647 - 1));
  ASSERT_EQ(Export(header, data, ";"), 0);
  // Every line ends in CRLF, the last one included.
  EXPECT_EQ(ReadWholeFile(path_), "1;0;-2;70000\r\n0;1;32767;-2147483648\r\n");
  EXPECT_TRUE(NothingButTheCopy());
}

TEST_F(FifoCsv, TextOfEachItemType) {
  // A text item is 50 bytes; here its first byte 3 precedes "abc", yet the expected line shows no
  // text for it.
  std::string text(50, '\0');
  text.replace(0, 4, "\x03" "abc");
  const std::uint32_t march7 = MakePackedDateTime(2014, 3, 7, 16, 5, 9);
  // Each case is one record of its header and the single line it must produce with "|" as
  // separator; date-times come out day-month-year with the fixture's separators, and floats with
  // up to 15 significant digits and the decimal comma.
  struct Case {
    const char* name;
    TFifoRecordHeader header;
    std::string record;
    std::string line;
  } cases[] = {
      {"flag 0 and 255", MakeHeader(2, {{0, 0, 2}}), Raw({0, 255}), "0|1"},
      {"16-bit limits", MakeHeader(4, {{1, 1, 2}}), Le16(0x8000) + Le16(1), "-32768|1"},
      {"date-time", MakeHeader(8, {{1, 2, 2}}), Le32(0) + Le32(march7), "01-01-2000 00.00.00|07-03-2014 16.05.09"},
      {"date-time fields not checked", MakeHeader(4, {{1, 2, 1}}), Le32(0xFFFFFFFFu), "32-16-2063 31.63.63"},
      {"float", MakeHeader(8, {{2, 1, 2}}), FloatBytes(0.1f) + FloatBytes(-2.5f), "0,100000001490116|-2,5"},
      {"float of any subtype", MakeHeader(4, {{2, 4, 1}}), FloatBytes(1e20f), "1,00000002004088E20"},
      {"32-bit integer", MakeHeader(8, {{3, 5, 2}}), Le32(0xFFFFFFFFu) + Le32(2147483647), "-1|2147483647"},
      {"text has no text but takes its 50 bytes", MakeHeader(51, {{1, 5, 1}, {0, 0, 1}}), text + "\x01", "|1"},
      {"other type-1 subtypes have no text and take nothing", MakeHeader(2, {{1, 3, 2}, {1, 1, 1}}), Le16(7),
       "||7"},
      {"bytes beyond the groups are not written", MakeHeader(6, {{0, 0, 1}}), std::string(6, '\x01'), "1"},
      {"no groups", MakeHeader(3, {}), "abc", ""},
  };
  // Each case starts a new copy, so the file holds only that case's line; a header without groups
  // still gives an empty line with its CRLF.
  for (const auto& c : cases) {
    ASSERT_EQ(Export(c.header, c.record, "|"), 0) << c.name;
    EXPECT_EQ(ReadWholeFile(path_), c.line + "\r\n") << c.name;
  }
}

TEST_F(FifoCsv, BlocksAppendInOrderAndANewCopyReplaces) {
  // One-byte records of one flag, so two data bytes make two records.
  auto header = MakeHeader(1, {{0, 0, 1}});
  // A copy left from before must be replaced by the first export, which asks for a new copy.
  WriteWholeFile(path_, "older copy\r\n");
  ASSERT_EQ(Export(header, std::string("\x00\x01", 2), "; ", true), 0);
  // A block with a different header is appended after the earlier lines.
  ASSERT_EQ(Export(MakeHeader(2, {{0, 0, 2}}), std::string("\x01\x00", 2), "; ", false), 0);
  // An empty block appends nothing.
  ASSERT_EQ(Export(header, "", "; ", false), 0);
  EXPECT_EQ(ReadWholeFile(path_), "0\r\n1\r\n1; 0\r\n");
  // A new copy drops all earlier blocks.
  ASSERT_EQ(Export(header, "\x01", "; ", true), 0);
  EXPECT_EQ(ReadWholeFile(path_), "1\r\n");
  EXPECT_TRUE(NothingButTheCopy());
}

TEST_F(FifoCsv, WrittenInWindows1252) {
  // Middle dot as decimal separator and the euro sign as item separator: in Windows-1252 they
  // become the single bytes 0xB7 and 0x80.
  platform::OverrideUserLocaleFormat(platform::LocaleFormat{"\u00B7", "-", "."});
  ASSERT_EQ(Export(MakeHeader(6, {{0, 0, 2}, {2, 1, 1}}), Raw({1, 0}) + FloatBytes(1.5f), "\u20AC"), 0);
  EXPECT_EQ(ReadWholeFile(path_), "1\x80" "0\x80" "1\xB7" "5\r\n");
  // A separator the code page cannot carry is refused before any file is touched.
  EXPECT_EQ(Export(MakeHeader(1, {{0, 0, 1}}), "\x01", "\u2192"), 16490);
  // The earlier copy is unchanged byte for byte.
  EXPECT_EQ(ReadWholeFile(path_), "1\x80" "0\x80" "1\xB7" "5\r\n");
}

TEST_F(FifoCsv, RefusedBlocksTouchNoFile) {
  WriteWholeFile(path_, "older copy\r\n");
  // Four bytes do not divide into 3-byte records, so the block is refused with 16496.
  EXPECT_EQ(Export(MakeHeader(3, {{0, 0, 3}}), "abcd", ";"), 16496);
  // A record size of 0 is refused with 16497, whether or not there are data or groups.
  EXPECT_EQ(Export(MakeHeader(0, {{0, 0, 3}}), "abcd", ";"), 16497);
  EXPECT_EQ(Export(MakeHeader(0, {}), "", ";"), 16497);
  EXPECT_EQ(ReadWholeFile(path_), "older copy\r\n");
  // With no copy present, a refused block must not create one.
  fs::remove(path_);
  EXPECT_EQ(Export(MakeHeader(3, {{0, 0, 3}}), "abcd", ";"), 16496);
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST_F(FifoCsv, ItemsBeyondTheirRecordFailAndLeaveNoCopy) {
  // A 32-bit item in a 3-byte record, and a text in a 10-byte record: neither is read.
  struct Case {
    TFifoRecordHeader header;
    std::string data;
  } cases[] = {
      {MakeHeader(3, {{0, 0, 1}, {3, 0, 1}}), "\x01\x02\x03\x01\x02\x03"},
      {MakeHeader(10, {{1, 5, 1}}), std::string(10, 'x')},
      {MakeHeader(2, {{0, 0, 3}}), "ab"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(path_, "older copy\r\n");
    // In both modes the export fails with 16498 and the directory ends empty, so the older copy is
    // removed as well.
    EXPECT_EQ(Export(c.header, c.data, ";", false), 16498);
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
    EXPECT_EQ(Export(c.header, c.data, ";", true), 16498);
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
  }
}

TEST_F(FifoCsv, UnwritableTargetsLeaveNoPartialFile) {
  auto header = MakeHeader(4, {{3, 0, 1}});
  std::string data;
  // 1000 records of 4 bytes, far more output than the 500-byte limit below lets through.
  for (int i = 0; i < 1000; ++i) data += Le32(static_cast<std::uint32_t>(i * 1000));

  // No such folder; a missing file to append to.
  std::string saved = path_;
  path_ = dir_.File("missing/DATA01.csv");
  // Creating in a folder that does not exist fails with 16491.
  EXPECT_EQ(Export(header, data, ";"), 16491);
  path_ = saved;
  // Appending needs the copy to exist: 16491, and no file is made.
  EXPECT_EQ(Export(header, data, ";", false), 16491);
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
  // A folder stands under the copy's name: it is neither replaced nor removed.
  fs::create_directory(path_);
  // Starting a new copy where a folder has the name fails with 16490.
  EXPECT_EQ(Export(header, data, ";", true), 16490);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_TRUE(NothingButTheCopy());
  fs::remove(path_);

  // The disk fills up part-way: neither the new copy nor its temporary file stays.
  {
    // Scoped, so the limit is lifted before the directory is checked.
    FileSizeLimit limit(500);
    EXPECT_EQ(Export(header, data, ";", true), 16490);
  }
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
  // Appending blocks fails the same way: the incomplete copy is removed.
  ASSERT_EQ(Export(header, data.substr(0, 40), ";", true), 0);
  {
    FileSizeLimit limit(500);
    // The whole copy is removed, not only the block that failed.
    EXPECT_EQ(Export(header, data, ";", false), 16490);
  }
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST(FifoItemText, GeneralFloatFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {100.0, "100"},
      {-2.5, "-2,5"},
      {static_cast<double>(0.1f), "0,100000001490116"},
      {0.1, "0,1"},
      {1e20, "1E20"},
      {-1.5e-7, "-1,5E-7"},
      {0.00001, "0,00001"},
      {0.000009, "9E-6"},
      {0.0001234, "0,0001234"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1234567890123456.0, "1,23456789012346E15"},
      {static_cast<double>(1e15f), "999999986991104"},
      {static_cast<double>(1e-5f), "9,99999974737875E-6"},
      {static_cast<double>(std::numeric_limits<float>::max()), "3,40282346638529E38"},
      {static_cast<double>(std::numeric_limits<float>::denorm_min()), "1,40129846432482E-45"},
      {2.0 / 3.0, "0,666666666666667"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  // Up to 15 significant digits with trailing zeros dropped. Plain notation is used for decimal
  // exponents from -5 to 14 and E notation otherwise, as 0.00001 against 9E-6 and 999999999999999
  // against 1E15 show. The exponent has no plus sign or leading zeros, negative zero prints as 0,
  // and NaN and the infinities print as NAN and INF.
  for (const auto& c : cases) EXPECT_EQ(FormatGeneralFloat(c.value, ","), c.text) << c.value;
  // The second argument is the decimal separator.
  EXPECT_EQ(FormatGeneralFloat(-2.5, "."), "-2.5");
}

TEST(FifoItemText, PackedDateTimeKeepsDayMonthYearOrder) {
  platform::LocaleFormat slashes{".", "/", ":"};
  // Day, month and year always come in that order, with two-digit day and month and a four-digit
  // year; only the separators follow the locale.
  EXPECT_EQ(FormatPackedDateTime(MakePackedDateTime(2014, 3, 7, 16, 5, 9), slashes), "07/03/2014 16:05:09");
  // Packed value 0 is the first of January 2000 at midnight.
  EXPECT_EQ(FormatPackedDateTime(0, slashes), "01/01/2000 00:00:00");
  EXPECT_EQ(FormatPackedDateTime(MakePackedDateTime(2063, 12, 31, 23, 59, 59), slashes), "31/12/2063 23:59:59");
  platform::OverrideUserLocaleFormat(platform::LocaleFormat{",", ".", "-"});
  // Without a locale argument the current override is used.
  EXPECT_EQ(FormatPackedDateTime(MakePackedDateTime(2014, 3, 7, 16, 5, 9)), "07.03.2014 16-05-09");
  platform::OverrideUserLocaleFormat(std::nullopt);
}
