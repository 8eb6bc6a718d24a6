/*
 * Tests RecentFiles against settings files written with TScriptFile and read back with
 * TIniDataBase: how a stored list is read, ordered on AddFile, kept free of duplicates and saved,
 * and how a caption drops the extension.
 */
#include "viewer/core/recent_files.h"

#include <gtest/gtest.h>

#include "shared/ini_database.h"
#include "shared/script_file.h"
#include "tests/support/temp_dir.h"

using viewer::RecentFiles;

namespace {

class RecentFilesTest : public ::testing::Test {
 protected:
  // Writes LFILE1, LFILE2 and so on, counting from 1, after an unrelated key, so Save can be
  // checked for keeping that key.
  std::string WriteList(const std::vector<std::string>& entries) {
    TScriptFile file;
    file.Lines() = {"[MAIN_SESSION]", "M_WIN_LEFT=50"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      file.Lines().push_back("LFILE" + std::to_string(i + 1) + "=" + entries[i]);
    }
    EXPECT_EQ(file.SaveToScriptFile(path), 0);
    return path;
  }
  std::string Key(const std::string& name) {
    TIniDataBase store(path);
    // The "<missing>" default tells an absent key apart from one written empty.
    return store.Ini().ReadString("MAIN_SESSION", name, "<missing>");
  }

  TempDir dir;
  std::string path = dir.File("Viewer0409.kvf");
};

using Entries = std::vector<std::string>;

}  // namespace

TEST_F(RecentFilesTest, ReadingStopsAtTheFirstEmptyEntryAndAllEntriesAreWrittenBack) {
  WriteList({"/cfg/A.kvf", "", "/cfg/C.kvf"});
  RecentFiles list(path, 5);
  // Reading stops at the empty second entry, so C is lost, and the capacity of 5 is filled with
  // empty strings.
  EXPECT_EQ(list.Entries(), (Entries{"/cfg/A.kvf", "", "", "", ""}));
  ASSERT_EQ(list.Save(), 0);
  EXPECT_EQ(Key("LFILE1"), "/cfg/A.kvf");
  EXPECT_EQ(Key("LFILE3"), "") << "written empty";
  EXPECT_EQ(Key("LFILE5"), "");
  EXPECT_EQ(Key("M_WIN_LEFT"), "50") << "other keys stay";
}

TEST_F(RecentFilesTest, TheFileOpenedBeforeGoesToTheTop) {
  WriteList({"P", "Q", "R", "S", "T"});
  RecentFiles list(path, 5);
  // The first AddFile only sets the current file; each later one puts the previous current file at
  // the top and drops the last: after X then Y, X is first and T is gone.
  list.AddFile("X");
  EXPECT_EQ(list.CurrentFile(), "X");
  EXPECT_EQ(list.Entries(), (Entries{"P", "Q", "R", "S", "T"})) << "the first file only becomes current";
  list.AddFile("Y");
  EXPECT_EQ(list.Entries(), (Entries{"X", "P", "Q", "R", "S"}));
  // Adding X again puts the current Y at the top and takes X, now current, out of the list.
  list.AddFile("X");
  EXPECT_EQ(list.Entries(), (Entries{"Y", "P", "Q", "R", "S"}));
  EXPECT_EQ(list.CurrentFile(), "X");
  list.AddFile("X");
  EXPECT_EQ(list.Entries(), (Entries{"Y", "P", "Q", "R", "S"})) << "opening the current file again changes nothing";
}

TEST_F(RecentFilesTest, OneFileIsListedOnceWhateverItsSpelling) {
  const std::string a = dir.File("A.kvf");
  const std::string b = dir.File("B.kvf");
  WriteWholeFile(a, "x");
  WriteWholeFile(b, "x");
  // otherA names A.kvf through "./" and "sub/.." segments.
  const std::string otherA = dir.Path().string() + "/./sub/../A.kvf";
  WriteList({a, otherA, b});
  RecentFiles list(path, 5);
  EXPECT_EQ(list.Entries(), (Entries{a, b, "", "", ""})) << "a stored duplicate is dropped";

  list.AddFile(b);
  list.AddFile(dir.Path().string() + "//A.kvf");
  // b first becomes current; adding A's other spelling then moves b to the top and drops a, the
  // file now current.
  EXPECT_EQ(list.Entries(), (Entries{b, "", "", "", ""}));
  list.AddFile(b + "");
  list.AddFile(otherA);
  EXPECT_EQ(list.Entries(), (Entries{b, "", "", "", ""})) << "the same file twice never takes two entries";
  EXPECT_EQ(list.CurrentFile(), otherA);
}

TEST_F(RecentFilesTest, AMissingFileGivesAnEmptyListAndIsNotCreated) {
  RecentFiles list(dir.File("none.kvf"), 5);
  EXPECT_EQ(list.Entries(), Entries(5));
  list.AddFile("/a.kvf");
  list.AddFile("/b.kvf");
  EXPECT_EQ(list.Save(), 0);
  // Save returns 0 without creating a file that was missing.
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.kvf")));
}

TEST(RecentFilesCaption, OnlyTheExtensionOfTheFileNameGoes) {
  const struct {
    const char* entry;
    const char* caption;
  } cases[] = {
      {"/cfg/LINE2.KVF", "/cfg/LINE2"},
      {"/a.b/CFG.KVF", "/a.b/CFG"},
      {"/cfg/LINE.2.kvf", "/cfg/LINE.2"},
      {"/cfg/NOEXT", "/cfg/NOEXT"},
      {"LOCAL.kvf", "LOCAL"},
  };
  // Only the part after the last dot of the file name goes; a dot in a folder name, as in "/a.b/",
  // stays.
  for (const auto& c : cases) EXPECT_EQ(RecentFiles::ItemCaption(c.entry), c.caption) << c.entry;
}
