// The shared library's catalog block as each program compiles it.
#include <gtest/gtest.h>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/settings_status.h"
#include "shared/ui/form_translation.h"

namespace {

class SharedCatalogTest : public ::testing::TestWithParam<const CatalogTable& (*)()> {
 protected:
  void SetUp() override { InstallMessageCatalog(GetParam()()); }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageParam(0, "");
    SetMessageParam(1, "");
  }
};

std::string Text(int id, int slot) {
  std::string out;
  return GetMessageTextLang(id, slot, out);
}

}  // namespace

TEST_P(SharedCatalogTest, ErrorTextsOfTheSettingsFiles) {
  // The English texts, with this file as the name a text may use.
  const std::string file = "/opt/k7t/Extractor0416.kvf";
  struct Case {
    int id;
    StatusCode named;
    std::string english;
  } cases[] = {
      {15202, kStFileNotFound, " File " + file + " was not found"},
      {15205, kStFileCreateFailed, "Fail to create file"},
      {15207, kStWrongFileClass, "Incorrect file class"},
      {15208, kStBadChecksum, "Invalid file check sum"},
      {15209, kStFileOpenFailed, "Open file fail"},
      {15210, kStFileAccessDenied, "File access denied"},
      {15211, kStBadTypeString, "Invalid file string type"},
      {15212, kStFileNotOpen, "File is not open"},
      {15213, kStBufferTooSmall, "Invalid buffer lenght do read file"},
      {15214, kStFileReadFailed, "Read file fail"},
      {15215, kStFileWriteFailed, "Write file fail"},
      {15216, kStFileTooShort, "File not compatible with application"},
      {15230, kStScriptLineOverflow, "Script file line overflow"},
      {15235, kStScriptCorrupted, "Invalid file or corrupted"},
      {15425, kStringNotDefined, "String not defined in resource file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.named, c.id);
    auto raw = LookupCatalogEntry(c.id);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(GetMessageKind(*raw), mkError);
    SetMessageParam(0, file);
    EXPECT_EQ(Text(c.id, 1), c.english);
    // A failure of a settings file names the file in Portuguese and Spanish (a file not found in
    // English too), and the name is used up by the text in every language.
    for (int slot : {0, 2, 1}) {
      SetMessageParam(0, file);
      const std::string shown = Text(c.id, slot);
      EXPECT_FALSE(shown.empty()) << "slot " << slot;
      if (c.id != 15425 && (slot != 1 || c.id == kStFileNotFound)) {
        EXPECT_NE(shown.find(file), std::string::npos) << "slot " << slot << ": " << shown;
      }
      if (c.id != 15425) {
        EXPECT_EQ(Text(15202, 0), "Arquivo  não foi encontrado") << "slot " << slot;
      }
    }
    EXPECT_NE(Text(c.id, 2), Text(c.id, 1)) << "a Spanish text of its own";
  }
  SetMessageParam(0, "x");
  EXPECT_EQ(Text(15235, 0), " Arquivo x inválido ou corrompido");
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, SharedCatalogTest,
                         ::testing::Values(&ExtractorCatalog, &MessagerCatalog));
