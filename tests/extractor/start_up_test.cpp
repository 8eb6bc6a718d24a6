// Language choice, the settings file named by the command line, and the environment record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "extractor/core/command_line.h"
#include "extractor/core/footer_layout.h"
#include "extractor/core/glob_env.h"
#include "extractor/core/language.h"
#include "shared/catalog_messages.h"
#include "tests/support/env_var.h"
#include "tests/support/catalog_fixture.h"

using namespace extractor;

namespace {

// Sets an environment variable for the lifetime of the object.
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
  EXPECT_EQ(ChooseLanguage(0x0416, 0x0409).langId, 0x0416);
  EXPECT_EQ(ChooseLanguage(0x0416, 0x0409).slot, 0);
  EXPECT_EQ(ChooseLanguage(0x040A, 0x0416).slot, 2);
  // A language without texts of its own shows English.
  EXPECT_EQ(ChooseLanguage(0x0407, 0x0416).langId, 0x0407);
  EXPECT_EQ(ChooseLanguage(0x0407, 0x0416).slot, 1);
}

TEST(Language, SelectLanguageFollowsTheLocaleAndSetsTheCatalog) {
  auto catalog = StartUpCatalog();
  struct Case {
    const char* locale;
    std::uint16_t id;
    int slot;
    const char* text;
  };
  for (Case c : {Case{"pt_BR.UTF-8", 0x0416, 0, "um"}, Case{"es_ES.UTF-8", 0x040A, 2, "uno"},
                 Case{"en_US.UTF-8", 0x0409, 1, "one"}, Case{"de_DE.UTF-8", 0x0409, 1, "one"}}) {
    SCOPED_TRACE(c.locale);
    EnvVar lcAll("LC_ALL", c.locale);
    TGlobEnv env;
    SelectLanguage(env);
    EXPECT_EQ(env.LangId, c.id);
    EXPECT_EQ(env.LangSlot, c.slot);
    EXPECT_EQ(MessageText(40001), c.text);
  }
}

TEST(CommandLine, DefaultSettingsFileFollowsTheLanguage) {
  auto catalog = StartUpCatalog();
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

TEST(GlobEnv, OneRecordUntilFreed) {
  TGlobEnv* first = GlobEnv();
  EXPECT_EQ(GlobEnv(), first);
  EXPECT_EQ(first->CsvSep, ", ");
  EXPECT_TRUE(first->AutoMove);
  EXPECT_TRUE(first->AutoProcess);
  EXPECT_TRUE(first->ComAutoOpen);
  EXPECT_EQ(first->AutoCycleTmo, 60);
  EXPECT_EQ(first->Station, -1);
  EXPECT_EQ(first->ComPort, nullptr);
  first->Station = 7;
  FreeGlobEnv();
  EXPECT_EQ(GlobEnv()->Station, -1);
  FreeGlobEnv();
}

TEST(FooterLayout, NarrowFormsDropMakerThenVersion) {
  struct Case {
    int formWidth, hint, maker, version;
  };
  for (Case c : {Case{651, 377, 110, 110}, Case{300, 26, 110, 110}, Case{275, 1, 110, 110},
                 Case{274, 110, 0, 110}, Case{165, 1, 0, 110}, Case{164, 110, 0, 0}, Case{55, 1, 0, 0},
                 Case{54, 0, 0, 0}, Case{50, 0, 0, 0}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.formWidth);
    FooterWidths w = ComputeFooterWidths(c.formWidth);
    EXPECT_EQ(w.hint, c.hint);
    EXPECT_EQ(w.maker, c.maker);
    EXPECT_EQ(w.version, c.version);
    EXPECT_EQ(w.gap, 13);
  }
}
