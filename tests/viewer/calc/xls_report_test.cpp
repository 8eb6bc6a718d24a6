/*
 * Tests of TXlsReport: it opens a template, writes blocks that the data-file reader returns into
 * named sheets from a start cell, and saves the report, after which the shared SavedWorkbook
 * reopens the file to check sheet names, filter, active sheet and cells. Several tests feed a
 * failing input or a stopped, crashed or killed office and check the status codes, that the office
 * ends or is replaced, that the template bytes stay the same and that no extra file is left in the
 * folders. Each data file is built with the fifobytes helpers and read back through
 * TPlcFifoFileReader, so the report gets what the reader returns.
 */
#include "viewer/calc/xls_report.h"

#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "datafile/packed_date_time.h"
#include "platform/child_process.h"
#include "datafile/plc_fifo_file_reader.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/stopped_group.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/calc/saved_workbook.h"

using namespace fifobytes;

namespace {

// Tests copy this file into their temp folder and hand only the copy to the report.
const std::string kTemplate = std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS";

// One length byte, the text, then zero padding to exactly 50 bytes: "T0" becomes 0x02, 'T', '0'
// and 47 zeros; resize cuts text longer than 49 bytes.
std::string TextItem(const std::string& cp1252) {
  std::string item(1, static_cast<char>(cp1252.size()));
  item += cp1252;
  item.resize(50, '\0');
  return item;
}

// What ReadFifoBlock fills: the block's header, its record bytes and their length in bytes.
struct ReadBlock {
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
  std::uint32_t length = 0;
};

// Writes the bytes as a data file and reads block n back with the data-file reader.
ReadBlock ReadBack(const TempDir& dir, const std::string& fileBytes, int n) {
  // Every call overwrites the same data.fifo, so only the bytes passed now are read; a failed read
  // is only an EXPECT, and the test goes on with what b holds.
  const std::string path = dir.File("data.fifo");
  WriteWholeFile(path, fileBytes);
  ReadBlock b;
  TPlcFifoFileReader file;
  EXPECT_EQ(file.ReadFifoBlock(path, n, b.header, b.records, b.length), kStatusOk);
  return b;
}

// A template of two sheets whose active sheet is not the one the data goes to.
constexpr char kTwoSheetTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:settings><config:config-item-set config:name="ooo:view-settings">
  <config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>
   <config:config-item config:name="ViewId" config:type="string">view1</config:config-item>
   <config:config-item config:name="ActiveTable" config:type="string">Capa</config:config-item>
  </config:config-item-map-entry></config:config-item-map-indexed>
 </config:config-item-set></office:settings>
 <office:body><office:spreadsheet>
  <table:table table:name="DADOS"><table:table-row><table:table-cell/></table:table-row></table:table>
  <table:table table:name="Capa"><table:table-row><table:table-cell office:value-type="string"><text:p>Relatório</text:p></table:table-cell></table:table-row></table:table>
 </office:spreadsheet></office:body>
</office:document>
)";

// A template whose summary sheet adds up column A of the data sheet; the sum stored with it
// is 0.
constexpr char kSumTemplate[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet>
  <table:table table:name="DADOS"><table:table-row><table:table-cell/></table:table-row></table:table>
  <table:table table:name="Soma"><table:table-row><table:table-cell table:formula="of:=SUM([$DADOS.A1:.A100])" office:value-type="float" office:value="0"><text:p>0</text:p></table:table-cell></table:table-row></table:table>
 </office:spreadsheet></office:body>
</office:document>
)xml";

// The value stored with the first formula cell of a flat workbook, as text.
std::string StoredFormulaValue(const std::string& fods) {
  // Only the first formula attribute counts, and the value searched for is the next office:value
  // after it.
  const auto formula = fods.find("table:formula=");
  if (formula == std::string::npos) return "(no formula)";
  const std::string key = "office:value=\"";
  const auto value = fods.find(key, formula);
  if (value == std::string::npos) return "(no value)";
  const auto begin = value + key.size();
  // The value runs to the next double quote; the two parenthesised strings mark a missing formula
  // or value so a failing check shows which one.
  return fods.substr(begin, fods.find('"', begin) - begin);
}

}  // namespace

TEST(Report, EveryItemTypeIntoTheDefaultTemplate) {
  TempDir dir;
  const std::string templatePath = dir.File("K7T_TEMPLATE.XLS");
  std::filesystem::copy_file(kTemplate, templatePath);
  const std::string templateBytes = ReadWholeFile(templatePath);

  // Block 0: every kind of item; the record size leaves 3 spare bytes after the items.
  const std::string header0 = Header(5, 2 + 2 + 3 * 50 + 4 + 4 + 3,
                                     {{0, 1, 2}, {1, 1, 1}, {1, 5, 3}, {2, 1, 1}, {3, 0, 1}});
  // Each record is 2 + 2 + 150 + 4 + 4 + 3 = 165 bytes, the record size given to Header.
  std::string data0;
  for (int r = 0; r < 2; ++r) {
    // The two byte items of group {0,1,2}: 200 + r and 5.
    data0 += std::string{static_cast<char>(200 + r), '\x05'};
    // One 16-bit item: 0xFFFE - r, read back below as 65534 and 65533.
    data0 += Le16(static_cast<std::uint16_t>(0xFFFE - r));
    // Texts that look like a formula, a number or a date stay texts.
    data0 += TextItem(r == 0 ? "T0" : "007") + TextItem(r == 0 ? "T1" : "1/2") +
             TextItem(r == 0 ? "=SUM(A1:A9)" : "Press\xe3o");
    // A float, a 32-bit item and 3 spare bytes that no group covers.
    data0 += Le32(0x3DCCCCCD) + Le32(70000) + "xyz";
  }
  // Block 1: (date-time, byte) records, more than one write's worth, split into two cells.
  const std::string header1 = Header(2, 5, {{1, 2, 1}, {0, 1, 1}});
  std::string data1;
  const int records1 = 3000;
  for (int r = 0; r < records1; ++r) {
    // Record 1 gets month 14 and its date and time cells are expected as "?"; the others are
    // 16:00:00 plus r seconds.
    std::uint32_t when = r == 1 ? MakePackedDateTime(2014, 14, 7, 0, 0, 0)
                                : MakePackedDateTime(2014, 3, 7, 16, r / 60 % 60, r % 60);
    // One byte item per record: r % 256.
    data1 += Le32(when) + std::string(1, static_cast<char>(r % 256));
  }
  const std::string file = fifobytes::Block(header0, data0) + fifobytes::Block(header1, data1);

  TXlsReport report;
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
  ReadBlock b0 = ReadBack(dir, file, 0);
  // The sheet is named "dados" in lower case, yet the sheet list below holds only DADOS and Turno
  // 2, so the block lands in the template's sheet.
  EXPECT_EQ(report.WriteFifoBlock("dados", "C5", b0.records.data(), b0.length, b0.header, false), kStatusOk);
  ReadBlock b1 = ReadBack(dir, file, 1);
  // Block 1 passes true, and its date-time item shows as separate date and time cells in columns B
  // and C.
  EXPECT_EQ(report.WriteFifoBlock("Turno 2", "B2", b1.records.data(), b1.length, b1.header, true), kStatusOk);
  // The process id is taken before the save because the save ends the office, as the next checks
  // show.
  pid_t office = report.OfficeProcessId();
  const std::string reportPath = dir.File("report.xls");
  ASSERT_EQ(report.SaveReport(reportPath), kStatusOk);
  EXPECT_FALSE(report.Active());
  EXPECT_FALSE(ProcessGroupExists(office));
  EXPECT_EQ(ReadWholeFile(templatePath), templateBytes) << "the template is never changed";

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(reportPath));
  EXPECT_EQ(saved.FilterName(), "MS Excel 97");
  EXPECT_EQ(saved.SheetNames(), (std::vector<std::string>{"DADOS", "Turno 2"}));
  // Index 0 is the first sheet in the list above, DADOS.
  EXPECT_EQ(XlsActiveSheet(ReadWholeFile(reportPath)), 0) << "the report opens on the template's sheet";

  // Row 5 from column C: 200, "?" (byte subtype 5), 65534, T2 T1 T0 right to left, 0.1, "?".
  struct Expect {
    int row, column;
    SavedCell::Kind kind;
    std::string text;
  } expected[] = {
      {5, 3, SavedCell::kNumber, "200"},      {5, 4, SavedCell::kNumber, "5"},
      {5, 5, SavedCell::kNumber, "65534"},    {5, 6, SavedCell::kText, "=SUM(A1:A9)"},
      {5, 7, SavedCell::kText, "T1"},         {5, 8, SavedCell::kText, "T0"},
      {5, 10, SavedCell::kText, "?"},         {6, 3, SavedCell::kNumber, "201"},
      {6, 5, SavedCell::kNumber, "65533"},    {6, 6, SavedCell::kText, "Pressão"},
      {6, 7, SavedCell::kText, "1/2"},        {6, 8, SavedCell::kText, "007"},
      {4, 3, SavedCell::kEmpty, ""},          {7, 3, SavedCell::kEmpty, ""},
      {5, 11, SavedCell::kEmpty, ""},         {5, 2, SavedCell::kEmpty, ""},
  };
  for (const auto& e : expected) {
    SavedCell c = saved.Cell("DADOS", e.row, e.column);
    EXPECT_EQ(c.kind, e.kind) << e.row << "," << e.column;
    EXPECT_EQ(c.text, e.text) << e.row << "," << e.column;
  }
  EXPECT_EQ(saved.Cell("DADOS", 5, 9).number, 0.1) << "a float is written as the number it stands for";

  // Row = 2 + r: r=2047 gives 2047/60 = 34 minutes, 7 seconds, byte 255; r=2048 gives 16:34:08,
  // byte 0; r=2999 gives 16:49:59, byte 183, so records on both sides of a 2048-record boundary
  // and the last one are checked.
  struct Split {
    int row;
    std::string date, time, byte;
  } split[] = {
      {2, "07/03/2014", "16:00:00", "0"}, {3, "?", "?", "1"},
      {2 + 2047, "07/03/2014", "16:34:07", "255"}, {2 + 2048, "07/03/2014", "16:34:08", "0"},
      {2 + 2999, "07/03/2014", "16:49:59", "183"},
  };
  for (const auto& s : split) {
    EXPECT_EQ(saved.Cell("Turno 2", s.row, 2).text, s.date) << s.row;
    EXPECT_EQ(saved.Cell("Turno 2", s.row, 3).text, s.time) << s.row;
    EXPECT_EQ(saved.Cell("Turno 2", s.row, 4).text, s.byte) << s.row;
  }
  // Row 3002 is empty: exactly 3000 records were written.
  EXPECT_EQ(saved.Cell("Turno 2", 2 + records1, 2).kind, SavedCell::kEmpty);
}

TEST(Report, TemplateFailuresAndTheTemplatesOwnFormat) {
  TempDir dir;
  const std::string templatePath = dir.File("two.fods");
  WriteWholeFile(templatePath, kTwoSheetTemplate);
  const std::string garbage = dir.File("garbage.xls");
  // An 11-byte file that the office cannot open as a workbook.
  WriteWholeFile(garbage, std::string("\xd0\xcf\x11\xe0 broken", 11));

  TXlsReport report;
  // The failing calls come first, so the same report object must still open a good template after
  // them.
  EXPECT_EQ(report.OpenTemplate(""), kReportNoTemplate);
  EXPECT_EQ(report.OpenTemplate(dir.File("missing.xls")), kCalcFileNotFound);
  EXPECT_EQ(report.OpenTemplate(garbage), kCalcOpenFailed);
  const std::string empty = dir.File("empty.xls");
  WriteWholeFile(empty, "");
  EXPECT_EQ(report.OpenTemplate(empty), kCalcOpenFailed) << "an empty file is no template, not a new workbook";
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);

  // One group of one byte per record with a record size of 1: the bytes give A1=42 and A2=43.
  ReadBlock block = ReadBack(dir, fifobytes::Block(Header(1, 1, {{0, 1, 1}}), "\x2a\x2b"), 0);
  EXPECT_EQ(report.WriteFifoBlock("DADOS", "A1", block.records.data(), block.length, block.header, false), kStatusOk);
  // A copy of the header with recordSize 0; B1 stays empty, as checked below.
  TFifoRecordHeader none = block.header;
  none.recordSize = 0;
  EXPECT_EQ(report.WriteFifoBlock("DADOS", "B1", block.records.data(), block.length, none, false), kReportBadData)
      << "data without a record size is not shown as success";
  // No record bytes at all: the call still succeeds and creates "Vazio".
  EXPECT_EQ(report.WriteFifoBlock("Vazio", "A1", nullptr, 0, block.header, false), kStatusOk)
      << "a block without records still gets its sheet";
  // A start cell before the sheet's first row and column ("@" is column 0): the cells off the
  // sheet fail, the ones on it are still written.
  ReadBlock pairs = ReadBack(dir, fifobytes::Block(Header(1, 2, {{0, 1, 2}}), "\x01\x02\x03\x04\x05\x06"), 0);
  EXPECT_EQ(report.WriteFifoBlock("Fora", "@0", pairs.records.data(), pairs.length, pairs.header, false),
            kCalcWriteFailed);
  // A save with an empty path fails without ending the report; the next save still succeeds.
  EXPECT_EQ(report.SaveReport(""), kReportNoReportFile);
  const std::string reportPath = dir.File("report.fods");
  ASSERT_EQ(report.SaveReport(reportPath), kStatusOk);
  EXPECT_EQ(ReadWholeFile(templatePath), kTwoSheetTemplate);

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(reportPath));
  // A .fods template gives a .fods report, saved with a filter whose name contains "Flat XML".
  EXPECT_NE(saved.FilterName().find("Flat XML"), std::string::npos) << saved.FilterName();
  // New sheets follow the template's sheets in the order of their first write.
  EXPECT_EQ(saved.SheetNames(), (std::vector<std::string>{"DADOS", "Capa", "Vazio", "Fora"}));
  EXPECT_EQ(saved.Cell("DADOS", 1, 1).number, 42);
  EXPECT_EQ(saved.Cell("DADOS", 2, 1).number, 43);
  EXPECT_EQ(saved.Cell("DADOS", 1, 2).kind, SavedCell::kEmpty);
  EXPECT_EQ(saved.Cell("Fora", 1, 1).number, 4);
  EXPECT_EQ(saved.Cell("Fora", 2, 1).number, 6);
  EXPECT_EQ(saved.Cell("Fora", 1, 2).kind, SavedCell::kEmpty);
}

TEST(Report, FormulasOfTheTemplateHoldTheWrittenCells) {
  // The office calculates nothing while the cells go in; the saved report holds the sum all
  // the same, and calculates by itself as the template did. Two reports through one office:
  // the second starts from the template again.
  TempDir dir;
  const std::string templatePath = dir.File("sum.fods");
  WriteWholeFile(templatePath, kSumTemplate);
  TXlsReport report;
  // Keeping the office lets both loop passes use one process; SetActive(false) at the end stops
  // it.
  report.SetKeepOffice(true);
  const struct {
    std::string records, sum;
  } cases[] = {{"\x2a\x2b\x05", "90"}, {"\x07", "7"}};
  for (const auto& c : cases) {
    ReadBlock block = ReadBack(dir, fifobytes::Block(Header(1, 1, {{0, 1, 1}}), c.records), 0);
    ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
    EXPECT_EQ(report.WriteFifoBlock("DADOS", "A1", block.records.data(), block.length, block.header, false),
              kStatusOk);
    const std::string reportPath = dir.File("report-" + c.sum + ".fods");
    ASSERT_EQ(report.SaveReport(reportPath), kStatusOk);
    const std::string saved = ReadWholeFile(reportPath);
    EXPECT_EQ(StoredFormulaValue(saved), c.sum);
    // The saved settings still switch automatic calculation on.
    EXPECT_NE(saved.find(R"("AutoCalculate" config:type="boolean">true)"), std::string::npos);
  }
  report.SetActive(false);
}

TEST(Report, OpensOnTheSheetTheTemplateOpensOn) {
  TempDir dir;
  // An .xls template of two sheets that opens on its second sheet, "Capa".
  const std::string source = dir.File("two.fods");
  WriteWholeFile(source, kTwoSheetTemplate);
  SavedWorkbook& office = SavedWorkbook::Shared();
  ASSERT_TRUE(office.Open(source));
  const std::string templatePath = dir.File("two.xls");
  // The shared office turns the flat template into an .xls, and the patch below makes it open on
  // index 1, Capa in the order DADOS, Capa.
  ASSERT_TRUE(office.SaveCopyAs(templatePath, "MS Excel 97"));
  std::string templateBytes = ReadWholeFile(templatePath);
  ASSERT_TRUE(SetXlsActiveSheet(templateBytes, 1));
  WriteWholeFile(templatePath, templateBytes);

  TXlsReport report;
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
  ReadBlock block = ReadBack(dir, fifobytes::Block(Header(1, 1, {{0, 1, 1}}), "\x07"), 0);
  // NOVA is a new sheet and DADOS an existing one; adding a sheet must not move the active sheet
  // away from Capa.
  EXPECT_EQ(report.WriteFifoBlock("NOVA", "A1", block.records.data(), block.length, block.header, false), kStatusOk);
  EXPECT_EQ(report.WriteFifoBlock("DADOS", "A1", block.records.data(), block.length, block.header, false), kStatusOk);
  const std::string reportPath = dir.File("report.xls");
  ASSERT_EQ(report.SaveReport(reportPath), kStatusOk);

  ASSERT_TRUE(office.Open(reportPath));
  EXPECT_EQ(office.SheetNames(), (std::vector<std::string>{"DADOS", "Capa", "NOVA"}));
  EXPECT_EQ(XlsActiveSheet(ReadWholeFile(reportPath)), 1) << "the report opens on \"Capa\" as the template did";
  EXPECT_EQ(office.Cell("NOVA", 1, 1).number, 7);
  EXPECT_EQ(office.Cell("DADOS", 1, 1).number, 7);
}

TEST(Report, ReportThatCannotBeSavedFailsAndEndsTheOffice) {
  TempDir dir;
  const std::string templatePath = dir.File("K7T_TEMPLATE.XLS");
  std::filesystem::copy_file(kTemplate, templatePath);
  const std::string templateBytes = ReadWholeFile(templatePath);
  {
    TXlsReport report;
    ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
    pid_t office = report.OfficeProcessId();
    // A save into a missing folder fails, and the report ends its office.
    EXPECT_EQ(report.SaveReport(dir.File("no/such/folder/r.xls")), kCalcSaveFailed);
    EXPECT_FALSE(report.Active());
    EXPECT_FALSE(ProcessGroupExists(office));
  }
  {
    TXlsReport report;
    ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
    ASSERT_EQ(report.SelectSheet("DADOS", true), kStatusOk);
    ASSERT_EQ(report.SetCellValue(1, 1, std::string("changed")), kStatusOk);
    // The report writes a changed cell, then the save aimed at its own template fails.
    EXPECT_EQ(report.SaveReport(templatePath), kCalcSaveFailed) << "a report never replaces its template";
  }
  EXPECT_EQ(ReadWholeFile(templatePath), templateBytes);
  // Only the template may remain: no staged or partial report is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename(), "K7T_TEMPLATE.XLS") << "left behind";
  }
}

TEST(Report, OneOfficeWritesManyReportsAndALostOfficeIsNamedAsSuch) {
  TempDir dir;
  const std::string templatePath = dir.File("K7T_TEMPLATE.XLS");
  std::filesystem::copy_file(kTemplate, templatePath);
  ReadBlock block = ReadBack(dir, fifobytes::Block(Header(1, 1, {{0, 1, 1}}), "\x2a\x2b"), 0);

  TXlsReport report;
  report.SetKeepOffice(true);
  OfficeLimits limits;
  // quitMs is cut to 3000 here; these limits are set again after the short ones below.
  limits.quitMs = 3000;
  report.SetOfficeLimits(limits);
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
  const pid_t first = report.OfficeProcessId();
  ASSERT_EQ(report.WriteFifoBlock("DADOS", "A1", block.records.data(), block.length, block.header, false), kStatusOk);
  ASSERT_EQ(report.SaveReport(dir.File("r1.xls")), kStatusOk);
  EXPECT_TRUE(report.Active()) << "the office stays for the next report";
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
  // The second report reuses the kept office, so the process id is unchanged.
  EXPECT_EQ(report.OfficeProcessId(), first);

  // The office stops answering while a block goes in: that is what the report says, also for
  // the steps after it that meet no office at all. Short limits tell the stop only here, so a
  // working office on a busy machine is never taken for a stopped one.
  OfficeLimits shortLimits = limits;
  shortLimits.callMs = 3000;
  shortLimits.longCallMs = 3000;
  report.SetOfficeLimits(shortLimits);
  // The office group is stopped, not ended; the 3000 ms call limits make the next calls give up
  // and report kCalcOfficeStopped.
  ASSERT_TRUE(StopProcessGroup(first));
  EXPECT_EQ(report.WriteFifoBlock("NOVA", "A1", block.records.data(), block.length, block.header, false),
            kCalcOfficeStopped);
  EXPECT_FALSE(ProcessGroupExists(first));
  // The save after the stop meets no office, returns the same status and creates no file.
  EXPECT_EQ(report.SaveReport(dir.File("r2.xls")), kCalcOfficeStopped);
  EXPECT_FALSE(std::filesystem::exists(dir.File("r2.xls")));
  report.SetOfficeLimits(limits);

  // The next report starts a new office.
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
  EXPECT_NE(report.OfficeProcessId(), first);
  ASSERT_EQ(report.SaveReport(dir.File("r3.xls")), kStatusOk);
  const pid_t second = report.OfficeProcessId();
  // A negative pid sends SIGKILL to the whole process group.
  kill(-second, SIGKILL);
  EXPECT_EQ(report.OpenTemplate(templatePath), kStatusOk) << "a crashed office is replaced at the next report";
  report.SetActive(false);
  EXPECT_FALSE(ProcessGroupExists(second));
  SavedWorkbook& saved = SavedWorkbook::Shared();
  // r1.xls, saved before the stop and the crash, still holds A1=42.
  ASSERT_TRUE(saved.Open(dir.File("r1.xls")));
  EXPECT_EQ(saved.Cell("DADOS", 1, 1).number, 42);
}

TEST(Report, OfficeKilledDuringASaveLeavesNothingBesideTheReportsAndIsReplaced) {
  TempDir dir;
  TempDir reports;
  const std::string templatePath = dir.File("K7T_TEMPLATE.XLS");
  std::filesystem::copy_file(kTemplate, templatePath);
  // Enough rows that the save takes a while.
  std::string records;
  // 20000 records of 6 bytes: a 16-bit counter r and a 32-bit float item.
  for (int r = 0; r < 20000; ++r) records += Le16(static_cast<std::uint16_t>(r)) + Le32(0x41A0CCCD);
  ReadBlock block = ReadBack(dir, fifobytes::Block(Header(2, 6, {{1, 1, 1}, {2, 1, 1}}), records), 0);

  TXlsReport report;
  report.SetKeepOffice(true);
  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk);
  ASSERT_EQ(report.WriteFifoBlock("DADOS", "A1", block.records.data(), block.length, block.header, false), kStatusOk);
  const pid_t group = report.OfficeProcessId();
  std::string privateFolder;
  {
    // The killer watches the reports folder as well as the office's own save folder.
    KillOfficeDuringSave killer(group, reports.Path().string());
    ASSERT_GT(killer.Office(), 0);
    EXPECT_NE(killer.Office(), group) << "the launcher runs the office as a process of its own";
    privateFolder = killer.PrivateFolder();
    EXPECT_EQ(report.SaveReport(reports.File("A.XLS")), kCalcOfficeStopped);
    // Killed() waits for the thread, so this checks that the kill really happened during the save.
    ASSERT_TRUE(killer.Killed());
  }
  EXPECT_FALSE(report.Active());
  EXPECT_FALSE(ProcessGroupExists(group));
  // The office's private folder, profile and save files alike, is gone after the failed save.
  EXPECT_FALSE(std::filesystem::exists(privateFolder)) << "its profile and what it was saving are gone";

  ASSERT_EQ(report.OpenTemplate(templatePath), kStatusOk) << "the next report gets a new office";
  EXPECT_NE(report.OfficeProcessId(), group);
  // A length of 60 writes only the first 10 six-byte records, so row 10 holds record 9 and its
  // counter 9.
  ASSERT_EQ(report.WriteFifoBlock("DADOS", "A1", block.records.data(), 60, block.header, false), kStatusOk);
  EXPECT_EQ(report.SaveReport(reports.File("B.XLS")), kStatusOk);
  report.SetActive(false);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(reports.Path()))
    names.push_back(entry.path().filename().string());
  // Only B.XLS is in the reports folder: the killed save left no partial or temporary file there.
  EXPECT_EQ(names, std::vector<std::string>{"B.XLS"}) << "no temporary workbook, no partial report";

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(reports.File("B.XLS")));
  EXPECT_EQ(saved.Cell("DADOS", 10, 1).number, 9);
  EXPECT_EQ(saved.Cell("DADOS", 10, 2).number, 20.1) << "not 20.1000003814697";
}
