// The extractor's environment record and its language choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
