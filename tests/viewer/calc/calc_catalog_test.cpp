// The catalog texts of the automation and the report writer, as the viewer compiles them.
#include <gtest/gtest.h>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "viewer/calc/calc_status.h"

TEST(CalcCatalog, ErrorTextsInThreeLanguages) {
  // The catalog must be installed before any lookup below, or LookupCatalogEntry and
  // GetMessageTextLang have nothing to find.
  InstallMessageCatalog(ViewerCatalog());
  struct Case {
    StatusCode id;
    StatusCode named;
    const char* english;
  } cases[] = {
      {40222, kCalcNotActive, "Spreadsheet application fail, sheet was not opened"},
      {40224, kCalcFileNotFound, "Spreadsheet application fail, specified file not found"},
      {40225, kCalcOpenFailed, "Spreadsheet application fail when opening a workbook"},
      {40226, kCalcNoWorkbook, "Spreadsheet application fail, workbook was not created or opened "},
      {40227, kCalcSaveFailed, "Spreadsheet application fail when saving a workbook"},
      {40231, kCalcAddSheetFailed, "Spreadsheet application fail when adding a sheet"},
      {40235, kCalcWriteFailed, "Spreadsheet application fail when writing data"},
      {40240, kReportNoTemplate, "Template file not specified"},
      {40241, kReportNoReportFile, "Report file not specified"},
      {40242, kReportBadData, "Invalid or not recognized data format"},
  };
  for (const auto& c : cases) {
    // The numeric id and the named constant must agree, so renumbering a constant in calc_status.h
    // fails here before any message goes missing.
    EXPECT_EQ(c.named, c.id);
    auto raw = LookupCatalogEntry(c.id);
    ASSERT_TRUE(raw.has_value()) << c.id;
    EXPECT_EQ(GetMessageKind(*raw), mkError) << c.id;
    std::string english;
    // Slot 1 holds the English text, compared exactly, including the trailing space of 40226; both
    // the return value and the filled string come from the same lookup.
    EXPECT_EQ(GetMessageTextLang(c.id, 1, english), c.english) << c.id;
    // Slots 0 and 2 are the other two languages: their wording is not pinned down, only that each
    // is present and differs from the English one.
    for (int slot : {0, 2}) {
      std::string text;
      // Only the filled string is checked here; the return value is ignored.
      GetMessageTextLang(c.id, slot, text);
      EXPECT_FALSE(text.empty()) << c.id << " slot " << slot;
      EXPECT_NE(text, c.english) << c.id << " slot " << slot;
    }
  }
}
