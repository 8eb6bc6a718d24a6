// What the programs' main forms share at start: the language choice, the settings file named by
// the command line, and the footer's layout rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/catalog_messages.h"
#include "shared/footer_layout.h"
#include "shared/language_setting.h"
#include "shared/program_language.h"
#include "shared/settings_file_choice.h"
#include "tests/support/catalog_fixture.h"

namespace {

// Catalog entries that start-up code looks up; each test that calls DefaultSettingsPath or
// ChooseSettingsFile keeps one alive. The '||' entry holds one text per language slot, in slot
// order 0, 1, 2.
CatalogFixture StartUpCatalog() {
  return CatalogFixture({{63002, "Extractor"}, {63018, ".KVF"}, {40001, "um||one||uno"}});
}

}  // namespace

TEST(Language, UserLanguageChoosesIdAndSlot) {
  struct Case {
    std::uint16_t user;
    std::uint16_t id;
    int slot;
  };
  // With kLangSystemDefault the user's language decides the result, and only its primary language
  // counts: 0x0816 and 0x0416 both give 1046 (0x0416) in slot 0. A language without texts of its
  // own, such as German, gives English, 1033 in slot 1.
  for (Case c : {Case{0x0416, 1046, 0},   // Portuguese (Brazil)
                 Case{0x0816, 1046, 0},   // Portuguese (Portugal): any sub-language
                 Case{0x040A, 1034, 2},   // Spanish
                 Case{0x0C0A, 1034, 2},   // Spanish (modern sort)
                 Case{0x0409, 1033, 1},   // English
                 Case{0x0407, 1033, 1}}) {  // German
    SCOPED_TRACE(c.user);
    LanguageChoice choice = ChooseLanguage(kLangSystemDefault, c.user);
    EXPECT_EQ(choice.langId, c.id);
    EXPECT_EQ(choice.slot, c.slot);
  }
}

TEST(Language, ExplicitSettingIsTakenUnchanged) {
  // An explicit setting overrides the user's language; the id is kept exactly as set, and only the
  // slot falls back.
  EXPECT_EQ(ChooseLanguage(0x0416, 0x0409).langId, 0x0416);
  EXPECT_EQ(ChooseLanguage(0x0416, 0x0409).slot, 0);
  EXPECT_EQ(ChooseLanguage(0x040A, 0x0416).slot, 2);
  // A language without texts of its own shows English.
  EXPECT_EQ(ChooseLanguage(0x0407, 0x0416).langId, 0x0407);
  EXPECT_EQ(ChooseLanguage(0x0407, 0x0416).slot, 1);
}

TEST(CommandLine, DefaultSettingsFileFollowsTheLanguage) {
  auto catalog = StartUpCatalog();
  // The name is 'Extractor', then the id as four upper-case hex digits, then '.kvf', appended to
  // the folder, which already ends in '/'.
  EXPECT_EQ(DefaultSettingsPath("/opt/k7t/", 0x0409), "/opt/k7t/Extractor0409.kvf");
  EXPECT_EQ(DefaultSettingsPath("/opt/k7t/", 0x0416), "/opt/k7t/Extractor0416.kvf");
  EXPECT_EQ(DefaultSettingsPath("/opt/k7t/", 0x040A), "/opt/k7t/Extractor040A.kvf");
}

TEST(CommandLine, FirstArgumentNamesTheSettingsFile) {
  auto catalog = StartUpCatalog();
  struct Case {
    std::vector<std::string> args;
    std::string path;
    StatusCode status;
  };
  const std::string def = "/p/Extractor0416.kvf";
  // The first argument is taken, whatever follows it, only when it ends in '.kvf' in any case and
  // has a name before that ending; otherwise the default path is kept and the status reports the
  // bad argument. Passing no arguments is not an error.
  for (const Case& c : {Case{{}, def, 0},
                        Case{{"/data/plant.KVF"}, "/data/plant.KVF", 0},
                        Case{{"/data/plant.kvf"}, "/data/plant.kvf", 0},
                        Case{{"plant.Kvf", "ignored.txt"}, "plant.Kvf", 0},
                        Case{{"/data/plant.ini"}, def, kIdInvalidCommandLine},
                        Case{{"/data.kvf/plant"}, def, kIdInvalidCommandLine},
                        Case{{"kvf"}, def, kIdInvalidCommandLine},
                        Case{{""}, def, kIdInvalidCommandLine}}) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
    SettingsFileChoice choice = ChooseSettingsFile(c.args, "/p/", 0x0416);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.argumentStatus, c.status);
  }
}

TEST(FooterLayout, ExtractorFormsDropMakerThenVersion) {
  struct Case {
    int formWidth, hint, maker, version;
  };
  // The hint gets what is left after a fixed 54 (12 + 42) and 110 for each box kept. The maker box
  // is dropped first, when the hint would fall below 1: 275 leaves 1, and 274 drops the box and
  // leaves 110. The version box goes at 164, and below 55 the hint is 0.
  for (Case c : {Case{651, 377, 110, 110}, Case{300, 26, 110, 110}, Case{275, 1, 110, 110},
                 Case{274, 110, 0, 110}, Case{165, 1, 0, 110}, Case{164, 110, 0, 0}, Case{55, 1, 0, 0},
                 Case{54, 0, 0, 0}, Case{50, 0, 0, 0}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.formWidth);
    FooterWidths w = ComputeFooterWidths(c.formWidth, 12, 42);
    EXPECT_EQ(w.hint, c.hint);
    EXPECT_EQ(w.maker, c.maker);
    EXPECT_EQ(w.version, c.version);
    EXPECT_EQ(w.gap, 13);
  }
}

// The viewer's footer has no lamps and a narrower frame.
TEST(FooterLayout, ViewerFormsDropMakerThenVersion) {
  struct Case {
    int formWidth, hint, maker, version;
  };
  // The same rule with a fixed part of 8 (8 + 0): 229 leaves a hint of 1, 228 drops the maker box
  // for 110, 118 drops the version box, and 8 leaves nothing.
  for (Case c : {Case{860, 632, 110, 110}, Case{300, 72, 110, 110}, Case{229, 1, 110, 110}, Case{228, 110, 0, 110},
                 Case{200, 82, 0, 110}, Case{118, 110, 0, 0}, Case{9, 1, 0, 0}, Case{8, 0, 0, 0}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.formWidth);
    FooterWidths w = ComputeFooterWidths(c.formWidth, 8, 0);
    EXPECT_EQ(w.hint, c.hint);
    EXPECT_EQ(w.maker, c.maker);
    EXPECT_EQ(w.version, c.version);
  }
}
