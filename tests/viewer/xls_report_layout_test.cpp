// How the report writer turns records into cells, checked without an office.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "datafile/packed_date_time.h"
#include "tests/support/fifo_bytes.h"
#include "viewer/calc/sheet_name.h"
#include "viewer/calc/start_cell.h"
#include "viewer/calc/xls_report.h"

using fifobytes::Le16;
using fifobytes::Le32;

namespace {

using Cells = std::map<std::pair<int, int>, CellValue>;  // (row, column) -> value

// Turns the batch's rectangles back into a map from place to value, so a test checks cells without
// depending on how they were grouped. TakeRects empties the batch, so each call sees only the
// cells put since the previous call.
Cells Flatten(CellBatch& batch) {
  Cells out;
  for (const CellRect& rect : batch.TakeRects()) {
    for (int r = 0; r < rect.rows; ++r) {
      // The map key adds the rectangle's offset: a rectangle at top 4, left 2 puts its value (0,
      // 1) at (4, 3).
      for (int c = 0; c < rect.columns; ++c) out[{rect.top + r, rect.left + c}] = rect.At(r, c);
    }
  }
  return out;
}

// The tests pass groups as (type, subtype, item count), and groupCount is the number given. For
// example, {1, 5, 3} stands for three text items.
TFifoRecordHeader MakeHeader(std::uint16_t recordSize, std::initializer_list<TFifoRecordHeader::Group> groups) {
  TFifoRecordHeader h;
  h.recordSize = recordSize;
  std::size_t i = 0;
  for (const auto& g : groups) h.groups[i++] = g;
  h.groupCount = static_cast<std::uint8_t>(i);
  return h;
}

// Builds one text item: a length byte, then the Windows-1252 bytes, padded with NULs to the fixed
// item size. The length byte may differ from the real text, so the tests can check that the
// decoder obeys it, stops at a NUL and stays inside the item.
std::string Text(const std::string& cp1252, std::uint8_t length) {
  std::string item(1, static_cast<char>(length));
  item += cp1252;
  item.resize(kFifoTextItemSize, '\0');
  return item;
}

// The pointer is valid only while the string lives unchanged.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Dereferences the conversion's result, so callers use it only for valid dates. The whole part
// counts days as spreadsheets do, with 2000-01-01 as 36526, and the fraction is seconds / 86400.
double Days(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return *TXlsReport::PackedDateTimeToDateTime(MakePackedDateTime(y, m, d, hh, mm, ss));
}

// The value written in place of any item that cannot be decoded.
const CellValue kQ = std::string("?");

}  // namespace

// A first letter gives the column, with A or a as 1. A whole number after it gives the row,
// including a negative one such as -3. Anything else, including an empty text, trailing text, a
// space or a number too large, leaves the row at 1.
TEST(ReportStartCell, ColumnLetterAndRow) {
  struct Case {
    const char* text;
    int column, row;
  } cases[] = {
      {"A1", 1, 1}, {"C5", 3, 5}, {"B", 2, 1}, {"Z12", 26, 12}, {"c5", 3, 5},  // a lower-case letter is a letter
      {"", 1, 1},   {"D x", 4, 1}, {"E7x", 5, 1}, {"F99999999999", 6, 1}, {"G-3", 7, -3},
      {"AB3", 1, 1},  // only one letter is read; "B3" is no number
  };
  for (const auto& c : cases) {
    auto cell = ParseStartCell(c.text);
    EXPECT_EQ(cell.column, c.column) << c.text;
    EXPECT_EQ(cell.row, c.row) << c.text;
  }
}

// 16:05:09 is 16*3600 + 5*60 + 9 = 57909 seconds. Each bad case has one impossible field: month 13
// or 14, February 29 in 2023, April 31, day 32, hour 24, minute 60 or second 63.
TEST(ReportDateTime, ValidAndInvalidFields) {
  EXPECT_EQ(Days(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(Days(2014, 3, 7, 16, 5, 9), 41705.0 + 57909.0 / 86400.0);
  EXPECT_DOUBLE_EQ(*TXlsReport::PackedDateTimeToDateTime(0), 36526.0) << "packed 0 is 01/01/2000 00:00:00";
  EXPECT_DOUBLE_EQ(Days(2024, 2, 29, 23, 59, 59), 45351.0 + 86399.0 / 86400.0);
  struct Bad {
    int y, m, d, hh, mm, ss;
  } bad[] = {{2014, 14, 1, 0, 0, 0}, {2014, 13, 1, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {2014, 4, 31, 0, 0, 0},
             {2014, 1, 32, 0, 0, 0}, {2014, 1, 1, 24, 0, 0}, {2014, 1, 1, 0, 60, 0}, {2014, 1, 1, 0, 0, 63}};
  for (const auto& b : bad) {
    EXPECT_FALSE(TXlsReport::PackedDateTimeToDateTime(MakePackedDateTime(b.y, b.m, b.d, b.hh, b.mm, b.ss)))
        << b.y << "-" << b.m << "-" << b.d << " " << b.hh << ":" << b.mm << ":" << b.ss;
  }
}

// For each type and subtype the decoder gives a value, a status and the number of bytes it used.
// The width depends on the type alone for types 0, 2 and 3. For type 1 it depends on the subtype,
// and an unknown subtype uses no bytes.
TEST(ReportItems, EveryTypeWidthAndValue) {
  const std::string text = Text("Press\xe3o", 6);  // Windows-1252 "ã"; the length cuts the last letter
  struct Case {
    int type, subtype;
    std::string bytes;
    CellValue value;
    StatusCode status;
    std::size_t width;
  } cases[] = {
      {0, 1, "\xff", std::uint8_t{255}, 0, 1},
      {0, 0, "\x05", kQ, kReportBadData, 1},
      {0, 5, "\x05", kQ, kReportBadData, 1},
      {1, 1, Le16(0xFFFE), std::uint16_t{65534}, 0, 2},
      {1, 2, Le32(MakePackedDateTime(2014, 3, 7, 16, 5, 9)), CellDateTime{Days(2014, 3, 7, 16, 5, 9)}, 0, 4},
      {1, 2, Le32(MakePackedDateTime(2014, 14, 7, 16, 5, 9)), kQ, kReportBadData, 4},
      {1, 5, text, std::string("Press\xc3\xa3"), 0, 50},
      {1, 5, Text(std::string("ab\0cd", 5), 5), std::string("ab"), 0, 50},   // ends early at a NUL
      {1, 5, Text(std::string(49, 'x'), 200), std::string(49, 'x'), 0, 50},  // never beyond the item
      {1, 0, "", kQ, kReportBadData, 0},
      {1, 3, "", kQ, kReportBadData, 0},
      // A float is the number it stands for, not its exact binary value.
      {2, 1, Le32(0x3DCCCCCD), 0.1, 0, 4},
      {2, 1, Le32(0x41A0CCCD), 20.1, 0, 4},
      {2, 1, Le32(0xC2F6E979), -123.456, 0, 4},
      {2, 1, Le32(0x00000001), 1e-45, 0, 4},  // the smallest float
      {2, 1, Le32(0x7F7FFFFF), 3.4028235e38, 0, 4},
      {2, 1, Le32(0x7FC00000), kQ, kReportBadData, 4},  // NaN
      {2, 1, Le32(0x7F800000), kQ, kReportBadData, 4},  // infinity
      {2, 3, Le32(0x3F800000), kQ, kReportBadData, 4},
      {3, 0, Le32(70000), kQ, kReportBadData, 4},
  };
  for (const auto& c : cases) {
    // The filler keeps the buffer end away from the item, so only the decoder's own width decides
    // where `next` points.
    std::string bytes = c.bytes + std::string(64, '\x11');  // room to spare after the item
    CellValue value;
    // The start value is neither 0 nor an error code, so a decoder that leaves the status
    // untouched on success fails the check.
    StatusCode status = -99;
    const std::uint8_t* next =
        TXlsReport::DecodeFieldValue(Bytes(bytes), Bytes(bytes) + bytes.size(), value, c.type, c.subtype, status);
    EXPECT_EQ(value, c.value) << c.type << "/" << c.subtype;
    EXPECT_EQ(status, c.status) << c.type << "/" << c.subtype;
    EXPECT_EQ(next - Bytes(bytes), static_cast<std::ptrdiff_t>(c.width)) << c.type << "/" << c.subtype;
  }
}

// With one byte left before `end`, each of these items needs more bytes than remain. The decoder
// then stops at `end` and writes "?" with bad data instead of reading past the record.
TEST(ReportItems, AnItemPastTheEndOfItsRecordIsNotRead) {
  const std::string bytes = "\x01\x02\x03";
  for (auto [type, subtype] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{1, 5}, std::pair{2, 1}}) {
    CellValue value;
    StatusCode status = 0;
    const std::uint8_t* end = Bytes(bytes) + 1;
    EXPECT_EQ(TXlsReport::DecodeFieldValue(Bytes(bytes), end, value, type, subtype, status), end);
    EXPECT_EQ(value, kQ);
    EXPECT_EQ(status, kReportBadData);
  }
}

// The record holds three text items and one byte. The three text items are laid from right to
// left: the last one, T2, lands at the start column 2 and T0 at column 4. The byte follows at
// column 5.
TEST(ReportRecords, TextGroupRightToLeftAfterStartColumn) {
  auto header = MakeHeader(151, {{1, 5, 3}, {0, 1, 1}});
  std::string record = Text("T0", 2) + Text("T1", 2) + Text("T2", 2) + "\x07";
  CellBatch batch;
  EXPECT_EQ(TXlsReport::LayOutRecord(header, Bytes(record), 4, 2, false, batch), kStatusOk);
  Cells cells = Flatten(batch);
  EXPECT_EQ(cells, (Cells{{{4, 2}, std::string("T2")},
                          {{4, 3}, std::string("T1")},
                          {{4, 4}, std::string("T0")},
                          {{4, 5}, std::uint8_t{7}}}));
}

// The record is a 4-byte date-time and one byte. When split, the date-time becomes two cells,
// whole days shown as a date and the fraction shown as a time, which pushes the byte one column to
// the right.
TEST(ReportRecords, SplitDateTime) {
  auto header = MakeHeader(5, {{1, 2, 1}, {0, 1, 1}});
  const std::string good = Le32(MakePackedDateTime(2014, 3, 7, 16, 5, 9)) + "\x09";
  const std::string bad = Le32(MakePackedDateTime(2014, 14, 7, 16, 5, 9)) + "\x09";
  const double when = Days(2014, 3, 7, 16, 5, 9);

  CellBatch batch;
  EXPECT_EQ(TXlsReport::LayOutRecord(header, Bytes(good), 1, 1, true, batch), kStatusOk);
  Cells cells = Flatten(batch);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ((cells[{1, 1}]), (CellValue{CellDateTime{41705.0, DateDisplay::DateOnly}}));
  EXPECT_EQ((cells[{1, 2}]), (CellValue{CellDateTime{57909.0 / 86400.0, DateDisplay::TimeOnly}}))
      << "the time part is exact to the second";
  EXPECT_EQ((cells[{1, 3}]), CellValue{std::uint8_t{9}});

  // The batch is reused here; the previous Flatten emptied it, so only this record's cells remain.
  EXPECT_EQ(TXlsReport::LayOutRecord(header, Bytes(good), 1, 1, false, batch), kStatusOk);
  cells = Flatten(batch);
  EXPECT_EQ(cells, (Cells{{{1, 1}, CellDateTime{when}}, {{1, 2}, std::uint8_t{9}}}));

  EXPECT_EQ(TXlsReport::LayOutRecord(header, Bytes(bad), 1, 1, true, batch), kStatusOk)
      << "the byte after the failed date-time is the last step";
  cells = Flatten(batch);
  EXPECT_EQ(cells, (Cells{{{1, 1}, kQ}, {{1, 2}, kQ}, {{1, 3}, std::uint8_t{9}}}));

  auto dateLast = MakeHeader(4, {{1, 2, 1}});
  // When the failed date-time is the last item of a split record, its bad-data status becomes the
  // record's result.
  EXPECT_EQ(TXlsReport::LayOutRecord(dateLast, Bytes(bad), 1, 1, true, batch), kReportBadData);
  EXPECT_EQ(TXlsReport::LayOutRecord(dateLast, Bytes(bad), 1, 1, false, batch), kStatusOk)
      << "unsplit, the failed item is only a \"?\" cell";
}

TEST(ReportRecords, ItemsWithoutWidthAndIntegersKeepTheirPlace) {
  // (type 3) takes its 4 bytes; (type 1 subtype 0) takes none; the byte after them is read
  // from the right place.
  auto header = MakeHeader(6, {{3, 0, 1}, {1, 0, 2}, {0, 1, 2}});
  const std::string record = Le32(70000) + "\x05\x06";
  CellBatch batch;
  // The status is not checked here; only the places of the cells are.
  TXlsReport::LayOutRecord(header, Bytes(record), 1, 1, false, batch);
  EXPECT_EQ(Flatten(batch),
            (Cells{{{1, 1}, kQ}, {{1, 2}, kQ}, {{1, 3}, kQ}, {{1, 4}, std::uint8_t{5}}, {{1, 5}, std::uint8_t{6}}}));
}

TEST(ReportRecords, ItemsBeyondTheRecordSizeShowAQuestionMark) {
  // The groups need 2 + 2 + 2 bytes, the record holds 4: the third word is not read from the
  // next record.
  auto header = MakeHeader(4, {{1, 1, 3}});
  const std::string records = Le16(1) + Le16(2) + Le16(3) + Le16(4);
  CellBatch batch;
  TXlsReport::LayOutRecord(header, Bytes(records), 1, 1, false, batch);
  // The second record starts 4 bytes in and goes to row 2. Each record shows "?" in column 3
  // instead of a word taken from the other record.
  TXlsReport::LayOutRecord(header, Bytes(records) + 4, 2, 1, false, batch);
  EXPECT_EQ(Flatten(batch), (Cells{{{1, 1}, std::uint16_t{1}},
                                   {{1, 2}, std::uint16_t{2}},
                                   {{1, 3}, kQ},
                                   {{2, 1}, std::uint16_t{3}},
                                   {{2, 2}, std::uint16_t{4}},
                                   {{2, 3}, kQ}}));
}

// Rows 3 to 5 form a 3-by-3 rectangle at column 2 and a 3-by-1 rectangle at column 7. Row 6 has a
// different run and starts a rectangle of its own.
TEST(CellBatchRects, NeighboursJoinAndGapsStayUnwritten) {
  CellBatch batch;
  for (int row = 3; row <= 5; ++row) {
    for (int column : {2, 3, 4, 7}) batch.Put(row, column, std::uint8_t{1});
  }
  batch.Put(6, 2, std::uint8_t{2});
  batch.Put(8, 2, std::uint8_t{3});
  // The later value at (3, 2) also breaks the put order, so Order runs and keeps only this value.
  batch.Put(3, 2, std::string("again"));  // a later value at the same place wins
  auto rects = batch.TakeRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ((std::vector<int>{rects[0].top, rects[0].left, rects[0].rows, rects[0].columns}),
            (std::vector<int>{3, 2, 3, 3}));
  EXPECT_EQ(rects[0].At(0, 0), CellValue{std::string("again")});
  EXPECT_EQ((std::vector<int>{rects[1].top, rects[1].left, rects[1].rows, rects[1].columns}),
            (std::vector<int>{3, 7, 3, 1}));
  EXPECT_EQ((std::vector<int>{rects[2].top, rects[2].left, rects[2].rows, rects[2].columns}),
            (std::vector<int>{6, 2, 1, 1}));
  EXPECT_EQ((std::vector<int>{rects[3].top, rects[3].left, rects[3].rows, rects[3].columns}),
            (std::vector<int>{8, 2, 1, 1}))
      << "row 7 is missing, so row 8 starts a rectangle of its own";
  // TakeRects leaves nothing behind, so the next batch starts empty.
  EXPECT_TRUE(batch.Empty());
}

// Case is folded beyond ASCII, for accented Latin and for Cyrillic letters, while two different
// garbled bytes still compare as different.
TEST(SheetNames, CaseIsIgnoredInEveryAlphabet) {
  EXPECT_TRUE(SameSheetName("DADOS", "dados"));
  EXPECT_TRUE(SameSheetName("PRODUÇÃO", "produção"));
  EXPECT_TRUE(SameSheetName("ДАННЫЕ", "данные"));
  EXPECT_FALSE(SameSheetName("DADOS", "DADOS2"));
  EXPECT_FALSE(SameSheetName("\xff", "\xfe")) << "garbled bytes are not all the same";
}

// Names may hold up to 31 characters, counted as characters and not bytes. An empty name, the
// listed symbols, a leading or trailing apostrophe, a tab and a garbled byte are all refused.
TEST(SheetNames, WhatAWorkbookCanHold) {
  for (const char* ok : {"DADOS", "Produção 2", "it's", "a-b_c (1)"}) EXPECT_TRUE(IsValidSheetName(ok)) << ok;
  EXPECT_TRUE(IsValidSheetName(std::string(31, 'x')));
  EXPECT_TRUE(IsValidSheetName("ççççççççççççççççççççççççççççççç")) << "31 letters of two bytes each";
  EXPECT_FALSE(IsValidSheetName(std::string(32, 'x')));
  for (const char* bad : {"", "a:b", "a\\b", "a/b", "a?b", "a*b", "a[b", "a]b", "'ab", "ab'", "a\tb", "\xff"}) {
    EXPECT_FALSE(IsValidSheetName(bad)) << bad;
  }
}
