#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/language.h"
#include "tests/support/temp_dir.h"

TEST(Files, AtomicWriteReplacesWholeFile) {
  TempDir dir;
  std::string f = dir.File("settings.kvf");
  WriteWholeFile(f, "old old old old");
  ASSERT_EQ(platform::WriteFileAtomically(f, "new"), 0);
  EXPECT_EQ(ReadWholeFile(f), "new");
  EXPECT_FALSE(std::filesystem::exists(f + ".tmp~"));
}

TEST(Files, AtomicWriteKeepsThePermissionsOfTheOldFile) {
  TempDir dir;
  std::string f = dir.File("settings.kvf");
  WriteWholeFile(f, "old");
  std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                      std::filesystem::perms::group_read | std::filesystem::perms::group_write);
  ASSERT_EQ(platform::WriteFileAtomically(f, "new"), 0);
  EXPECT_EQ(ReadWholeFile(f), "new");
  EXPECT_EQ(std::filesystem::status(f).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::group_write);
}

TEST(Files, FailedAtomicWriteLeavesOldFile) {
  TempDir dir;
  std::string f = dir.File("settings.kvf");
  WriteWholeFile(f, "old");
  // A folder where the temporary file would go makes the write fail, even for root.
  std::filesystem::create_directory(f + ".tmp~");
  EXPECT_NE(platform::WriteFileAtomically(f, "new"), 0);
  EXPECT_EQ(ReadWholeFile(f), "old");
}

TEST(Files, MoveRefusesToOverwrite) {
  TempDir dir;
  WriteWholeFile(dir.File("a"), "a");
  WriteWholeFile(dir.File("b"), "b");
  EXPECT_NE(platform::MoveFileTo(dir.File("a"), dir.File("b")), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("b")), "b");
  EXPECT_EQ(platform::MoveFileTo(dir.File("a"), dir.File("c")), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("c")), "a");
  EXPECT_FALSE(platform::FileExists(dir.File("a")));
}

TEST(Language, LocaleNamesMapToLanguageIds) {
  struct Case {
    const char* locale;
    std::uint16_t id;
  } cases[] = {{"pt_BR.UTF-8", 0x0416}, {"pt_PT", 0x0416}, {"es_ES.UTF-8", 0x040A},
               {"en_US.UTF-8", 0x0409}, {"de_DE", 0x0409},  {"C", 0x0409}, {nullptr, 0x0409}};
  for (const auto& c : cases) EXPECT_EQ(platform::LanguageIdFromLocaleName(c.locale), c.id) << (c.locale ? c.locale : "null");
}

TEST(Language, FirstSetVariableWins) {
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
  setenv("LANG", "pt_BR.UTF-8", 1);
  EXPECT_EQ(platform::UserDefaultLanguageId(), 0x040A);
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(platform::UserDefaultLanguageId(), 0x0416);
  setenv("LC_ALL", "C.UTF-8", 1);
}
