// The catalog texts of the automation and the report writer, as the viewer compiles them.
#include <gtest/gtest.h>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "viewer/calc/calc_status.h"

TEST(CalcCatalog, ErrorTextsInThreeLanguages) {
  InstallMessageCatalog(ViewerCatalog());
  struct Case {
    StatusCode id;
    const char* english;
  } cases[] = {
      {kCalcNotActive, "EXCEL fail, sheet was not opened"},
      {kCalcFileNotFound, "EXCEL fail, specified file not found"},
      {kCalcOpenFailed, "EXCEL fail when opennig a workbook"},
      {kCalcNoWorkbook, "EXCEL fail, workbook was not created or opened "},
      {kCalcSaveFailed, "EXCEL fail when saving a workbook"},
      {kCalcAddSheetFailed, "EXCEL fail when adding a sheet"},
      {kCalcWriteFailed, "EXCEL fail when writing data"},
      {kReportNoTemplate, "Template file not specified"},
      {kReportNoReportFile, "Report file not specified"},
      {kReportBadData, "Invalid or not recognized data format"},
  };
  for (const auto& c : cases) {
    auto raw = LookupCatalogEntry(c.id);
    ASSERT_TRUE(raw.has_value()) << c.id;
    EXPECT_EQ(GetMessageKind(*raw), mkError) << c.id;
    std::string english;
    EXPECT_EQ(GetMessageTextLang(c.id, 1, english), c.english) << c.id;
    for (int slot : {0, 2}) {
      std::string text;
      GetMessageTextLang(c.id, slot, text);
      EXPECT_FALSE(text.empty()) << c.id << " slot " << slot;
      EXPECT_NE(text, c.english) << c.id << " slot " << slot;
    }
  }
}
