/*
 * Checks TIniDataBase, which loads the ini lines kept inside a script file into an in-memory ini
 * reached through Ini(), and writes them back with Save. Save reads the file on disk again and
 * takes the user list it holds at that moment. Any load failure therefore comes back from Save
 * too, and nothing is written. A failed save leaves the old file and no extra file. Each failure
 * sets a catalog message naming the file, read here by passing the status to MessageText.
 */
#include "shared/ini_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "shared/catalog_messages.h"
#include "tests/support/without_privileges.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Each failure text shows the file it names.
CatalogFixture NamingCatalog() {
  std::map<int, std::string> texts;
  // Every message these tests can raise is reduced to its @0@ slot, so the text read back is just
  // the file name.
  for (int id : {15202, 15205, 15207, 15208, 15211, 15215, 15216, 15230, 15235}) texts[id] = "ERW:@0@";
  return CatalogFixture(texts);
}

// Writes a complete settings file, header included, through TScriptFile, with the given ini lines
// and user list.
void MakeSettings(const std::string& path, const Lines& lines, const std::vector<ScriptUser>& users = {}) {
  TScriptFile script;
  script.Lines() = lines;
  script.Users() = users;
  ASSERT_EQ(script.SaveToScriptFile(path), kStatusOk);
}

// Counts the entries in a folder, which shows that no temporary file was left.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class IniDataBaseTest : public ::testing::Test {
 protected:
  CatalogFixture catalog = NamingCatalog();
  TempDir dir;
  std::string path = dir.File("Extractor0409.kvf");
};

}  // namespace

TEST_F(IniDataBaseTest, ReadWriteAndSaveKeepsUsersAndOtherKeys) {
  MakeSettings(path, {"[MAIN_SESSION]", "M_STATION=3", "M_MOX_CONFIG_FILE=Mox.cfg", "[APPLICATION_SESSION]",
                      "CSV_SEP=;"},
               {{"técnico", "s3gredo"}});
  {
    TIniDataBase db(path);
    ASSERT_EQ(db.Status(), kStatusOk);
    EXPECT_EQ(db.FileName(), path);
    EXPECT_EQ(db.Ini().ReadInteger("MAIN_SESSION", "M_STATION", -1), 3);
    EXPECT_EQ(db.Ini().ReadString("APPLICATION_SESSION", "CSV_SEP", ","), ";");
    EXPECT_EQ(db.Ini().ReadInteger("MAIN_SESSION", "M_WIN_LEFT", 50), 50);
    // The users stored by TScriptFile are kept apart from the ini text and never show up as keys.
    EXPECT_FALSE(db.Ini().ValueExists("MAIN_SESSION", "USER0")) << "the user list is not ini text";
  }
  {
    TIniDataBase db(path);
    db.Ini().WriteInteger("MAIN_SESSION", "M_STATION", 12);
    db.Ini().WriteString("APPLICATION_SESSION", "VIEWER_DIR", "/home/op/K7T/DATA/ação/");
    // Save keeps the keys that were not changed and the user list, and stores non-ASCII text so
    // that it reads back the same.
    ASSERT_EQ(db.Save(path), kStatusOk);
  }
  TIniDataBase db(path);
  ASSERT_EQ(db.Status(), kStatusOk);
  EXPECT_EQ(db.Ini().ReadInteger("MAIN_SESSION", "M_STATION", -1), 12);
  EXPECT_EQ(db.Ini().ReadString("MAIN_SESSION", "M_MOX_CONFIG_FILE", ""), "Mox.cfg");
  EXPECT_EQ(db.Ini().ReadString("APPLICATION_SESSION", "VIEWER_DIR", ""), "/home/op/K7T/DATA/ação/");
  TScriptFile script;
  ASSERT_EQ(script.LoadFromScriptFile(path), kStatusOk);
  EXPECT_EQ(script.Users(), (std::vector<ScriptUser>{{"técnico", "s3gredo"}}));
}

TEST_F(IniDataBaseTest, SaveTakesTheUserListTheFileHoldsNow) {
  MakeSettings(path, {"[S]", "K=1"});
  TIniDataBase db(path);
  // After db has loaded, the file on disk is rewritten with K=2 and the user ana.
  MakeSettings(path, {"[S]", "K=2"}, {{"ana", "x"}});  // changed by someone else meanwhile
  db.Ini().WriteInteger("S", "K", 3);
  ASSERT_EQ(db.Save(path), kStatusOk);
  TScriptFile script;
  ASSERT_EQ(script.LoadFromScriptFile(path), kStatusOk);
  EXPECT_EQ(script.Users(), (std::vector<ScriptUser>{{"ana", "x"}}));
  // The lines come from db (K=3) while the users come from the file as it was at save time. The
  // trailing "" is the blank line put after each section.
  EXPECT_EQ(script.Lines(), (Lines{"[S]", "K=3", ""}));
}

TEST_F(IniDataBaseTest, BadFilesGiveTheirIdNameTheFileAndAreNotOverwritten) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    StatusCode result;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(path); }, kStFileNotFound},
      {"truncated", [&] { WriteWholeFile(path, ReadWholeFile(path).substr(0, 200)); }, kStFileTooShort},
      {"wrong checksum",
       [&] {
         std::string f = ReadWholeFile(path);
         // Byte 3 lies in the first template field, so only the checksum notices the change.
         f[3] = 'x';
         WriteWholeFile(path, f);
       },
       kStBadChecksum},
      {"wrong class",
       [&] {
         std::string f = ReadWholeFile(path);
         // The class 3000 becomes 3001, and the checksum's low byte goes from 0xF3 to 0xF4 to
         // match the +1, so only the class check can fail.
         f[188] = '\xB9';  // 3001, checksum kept right
         f[268] = '\xF4';
         WriteWholeFile(path, f);
       },
       kStWrongFileClass},
      {"wrong type",
       [&] {
         std::string f = ReadWholeFile(path);
         // 'B' is the first letter of the type text; the checksum is raised by 1 in the same way.
         f[146] = 'C';  // 'B' + 1, checksum kept right
         f[268] = '\xF4';
         WriteWholeFile(path, f);
       },
       kStBadTypeString},
      {"cut inside the last line",
       [&] {
         std::string f = ReadWholeFile(path);
         // Dropping the final byte cuts the last ini line short inside the payload.
         WriteWholeFile(path, f.substr(0, f.size() - 1));
       },
       kStScriptCorrupted},
  };
  for (const auto& c : cases) {
    // Each case starts from a good file.
    MakeSettings(path, {"[S]", "K=1"});
    c.spoil();
    const bool exists = std::filesystem::exists(path);
    const std::string before = exists ? ReadWholeFile(path) : "";

    TIniDataBase db(path);
    EXPECT_EQ(db.Status(), c.result) << c.what;
    EXPECT_EQ(MessageText(c.result), path) << c.what;
    // After a failed load the ini is empty.
    EXPECT_TRUE(db.Ini().GetStrings().empty()) << c.what;

    db.Ini().WriteInteger("S", "K", 2);
    // Save returns the load failure again and sets the same message, without creating, overwriting
    // or adding any file.
    EXPECT_EQ(db.Save(path), c.result) << c.what;
    EXPECT_EQ(MessageText(c.result), path) << c.what;
    EXPECT_EQ(std::filesystem::exists(path), exists) << c.what;
    if (exists) {
      EXPECT_EQ(ReadWholeFile(path), before) << c.what << ": nothing overwritten";
    }
    EXPECT_EQ(FilesIn(dir.Path()), exists ? 1u : 0u) << c.what;
  }
}

TEST_F(IniDataBaseTest, SaveAfterTheFileWasRemovedCreatesNothing) {
  MakeSettings(path, {"[S]", "K=1"});
  TIniDataBase db(path);
  std::filesystem::remove(path);
  db.Ini().WriteInteger("S", "K", 2);
  // Save does not recreate a file that was removed after loading.
  EXPECT_EQ(db.Save(path), kStFileNotFound);
  EXPECT_EQ(MessageText(kStFileNotFound), path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IniDataBaseTest, ValueThatCannotBeStoredLeavesTheFile) {
  MakeSettings(path, {"[S]", "K=1"});
  const std::string before = ReadWholeFile(path);
  TIniDataBase db(path);
  db.Ini().WriteString("S", "SEP", "\t");
  // A tab value cannot be stored as a script line, and the failure comes before anything is
  // written.
  EXPECT_EQ(db.Save(path), kStScriptLineOverflow);
  EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(IniDataBaseTest, InterruptedSaveLeavesTheOldSettings) {
  MakeSettings(path, {"[S]", "K=1"});
  const std::string before = ReadWholeFile(path);
  TIniDataBase db(path);
  db.Ini().WriteString("S", "BIG", std::string(900, 'x'));
  {
    // The size limit leaves 100 bytes of room, too few for the 900-character value, so the write
    // fails partway through.
    FileSizeLimit full(before.size() + 100);  // the new file does not fit
    EXPECT_EQ(db.Save(path), kStFileWriteFailed);
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary file left behind";
  // A fresh load still finds K=1.
  EXPECT_EQ(TIniDataBase(path).Ini().ReadString("S", "K", ""), "1");
}

TEST_F(IniDataBaseTest, ReadOnlySettingsFileIsNotReplaced) {
  MakeSettings(path, {"[S]", "K=1"});
  const std::string before = ReadWholeFile(path);
  RunWithoutPrivileges(dir.Path(), [&] {
    TIniDataBase db(path);
    ASSERT_EQ(db.Status(), kStatusOk);
    db.Ini().WriteInteger("S", "K", 2);
    ::chmod(path.c_str(), 0444);
    StatusCode st = db.Save(path);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(st, kStFileCreateFailed);
    EXPECT_EQ(MessageText(kStFileCreateFailed), path);
    EXPECT_EQ(ReadWholeFile(path), before);
  });
}

TEST_F(IniDataBaseTest, SaveIntoAReadOnlyFolderLeavesTheOldSettings) {
  MakeSettings(path, {"[S]", "K=1"});
  const std::string before = ReadWholeFile(path);
  RunWithoutPrivileges(dir.Path(), [&] {
    TIniDataBase db(path);
    db.Ini().WriteInteger("S", "K", 2);
    ::chmod(dir.Path().c_str(), 0555);
    StatusCode st = db.Save(path);
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(st, kStFileCreateFailed);
    EXPECT_EQ(ReadWholeFile(path), before);
  });
}
