/*
 * Tests how the extractor loads and saves its settings file, and how a stored window size is
 * clamped to the screen. Each fixture test writes a settings file into a temporary folder and
 * calls LoadSettings to fill TGlobEnv, WindowPlacement and ActionSwitches. Many tests then call
 * SaveSettings and re-read single keys through a fresh TIniDataBase to see what the next start
 * would find. HOME is redirected to the temporary folder, so the default transfer folder is
 * created there, and ScriptedMessageBox records every message box so tests can count what the user
 * would have seen.
 */
#include "extractor/core/extractor_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "extractor/core/data_handover.h"
#include "extractor/core/settings_keys.h"
#include "shared/box_operator.h"
#include "shared/ini_database.h"
#include "shared/script_file.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace extractor;

namespace {

// Points HOME at a folder for the lifetime of the object (the default transfer folder lives there).
class HomeFolder {
 public:
  explicit HomeFolder(const std::string& path) {
    // The earlier value is kept only when HOME was set at all, so the destructor can tell "unset"
    // apart from "set".
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", path.c_str(), 1);
  }
  // Puts HOME back, or removes it if it was unset, so later tests and the rest of the process see
  // the environment they started with.
  ~HomeFolder() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

class ExtractorSettingsTest : public ::testing::Test {
 protected:
  // The trailing slash matters: LoadSettings builds the config path by appending the stored name
  // to Dir as text, so "plant.psf" becomes Dir + "plant.psf" and an empty name yields Dir itself.
  ExtractorSettingsTest() { env.Dir = dir.Path().string() + "/"; }

  // The save status is checked with a non-fatal expectation, so the path is still returned and the
  // test goes on to show the later failure.
  std::string WriteSettings(const std::vector<std::string>& lines, const std::string& name = "Extractor0409.kvf") {
    TScriptFile file;
    file.Lines() = lines;
    std::string path = dir.File(name);
    EXPECT_EQ(file.SaveToScriptFile(path), 0);
    return path;
  }

  // The file as the next start would read it.
  std::string Value(const std::string& path, const char* section, const char* key) {
    // A new store is opened on each call, so the value comes from the bytes on disk and not from
    // anything LoadSettings or SaveSettings holds in memory; "<missing>" separates an absent key
    // from one stored as empty.
    TIniDataBase store(path);
    EXPECT_EQ(store.Status(), 0);
    return store.Ini().ReadString(section, key, "<missing>");
  }

  TempDir dir;
  // Must be declared after dir, because members are built in declaration order and this one reads
  // dir's path; it is also destroyed first, so HOME is restored before the folder goes away.
  HomeFolder home{dir.Path().string()};
  // Registers texts for the two ids this code reports here: 15202 as a status and 40006 as a box,
  // whose first slot the last-but-two test checks.
  CatalogFixture catalog{{{15202, "ERW:Arquivo @0@ não foi encontrado|| File was not found"},
                          {40006, "ERW:x||Fail to create the transfer data default directory"}}};
  // Captures boxes instead of showing them; an empty list means the user saw nothing.
  ScriptedMessageBox boxes;
  BoxOperator op;
  TGlobEnv env;
  WindowPlacement window;
  ActionSwitches actions;
};

}  // namespace

// With no keys at all, every field gets its default, even fields that were set before the call.
TEST_F(ExtractorSettingsTest, EmptySectionsGiveEveryDefault) {
  std::string path = WriteSettings({"[MAIN_SESSION]", "[APPLICATION_SESSION]"});
  // Values the record had before must all be replaced.
  env.AutoMove = true;
  env.CsvSep = ", ";
  env.Station = 12;
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);

  EXPECT_EQ(window.left, 50);
  EXPECT_EQ(window.top, 50);
  EXPECT_EQ(window.width, 500);
  EXPECT_EQ(window.height, 300);
  EXPECT_EQ(env.Station, -1);
  EXPECT_EQ(env.MoxConfigPath, env.Dir);
  EXPECT_TRUE(env.ComAutoOpen);
  EXPECT_FALSE(env.ComAutoReopen);
  EXPECT_FALSE(env.LogMode);
  EXPECT_FALSE(env.AutoMove);
  EXPECT_FALSE(env.AutoCycle);
  EXPECT_EQ(env.AutoCycleTmo, 60);
  EXPECT_TRUE(env.AutoProcess);
  EXPECT_FALSE(env.GenCsv);
  EXPECT_EQ(env.CsvSep, ",");
  EXPECT_FALSE(actions.sendParameters);
  EXPECT_FALSE(actions.fifoDump);
  EXPECT_FALSE(actions.commSetup);

  // The default transfer folder is HOME + "/K7T/DATA/", and loading creates it without showing a
  // box.
  const std::string transfer = dir.Path().string() + "/K7T/DATA/";
  EXPECT_EQ(env.ViewerDir, transfer);
  EXPECT_TRUE(std::filesystem::is_directory(transfer));
  EXPECT_TRUE(boxes.Boxes().empty());

  // Stored as the default, so that a run with HOME set elsewhere leaves nothing behind.
  ASSERT_EQ(SaveSettings(path, env, window), 0);
  // The derived default is written back as an empty value and not as the full path, so it follows
  // HOME on every start.
  EXPECT_EQ(Value(path, "APPLICATION_SESSION", "VIEWER_DIR"), "");
  // A second HOME, set while the first guard is still alive; this guard is destroyed first, which
  // restores the fixture's folder.
  TempDir otherHome;
  HomeFolder other(otherHome.Path().string());
  TGlobEnv again;
  ASSERT_EQ(LoadSettings(path, again, window, actions, op), 0);
  EXPECT_EQ(again.ViewerDir, otherHome.Path().string() + "/K7T/DATA/");
}

// Every stored key overrides its default; a negative left edge such as -8 is kept as it is.
TEST_F(ExtractorSettingsTest, StoredValuesAreRead) {
  std::string path = WriteSettings({
      "[MAIN_SESSION]", "M_WIN_LEFT=-8", "M_WIN_TOP=120", "M_WIN_WIDTH=800", "M_WIN_HEIGHT=600",
      "M_STATION=3", "M_MOX_CONFIG_FILE=plant.psf", "M_COM_AUTO_OPEN=0", "M_COM_AUTO_REOPEN=2",
      "[APPLICATION_SESSION]", "LOG_MODE=1", "AUTO_MOVE=1", "AUTO_CYCLE=1", "AUTO_CYCLE_TMO=5",
      "AUTO_PROCCESS=0", "GEN_CSV=1", "CSV_SEP=;", "VIEWER_DIR=/srv/transfer/", "ENA_MAC=1",
      "ENA_FDUMP=1", "ENA_CFG=1", "LANGUAGE=2"});
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);
  EXPECT_EQ(window.left, -8);
  EXPECT_EQ(window.top, 120);
  EXPECT_EQ(window.width, 800);
  EXPECT_EQ(window.height, 600);
  EXPECT_EQ(env.Station, 3);
  EXPECT_EQ(env.MoxConfigPath, env.Dir + "plant.psf");
  EXPECT_FALSE(env.ComAutoOpen);
  EXPECT_TRUE(env.ComAutoReopen);  // any nonzero value is true
  EXPECT_TRUE(env.LogMode);
  EXPECT_TRUE(env.AutoMove);
  EXPECT_TRUE(env.AutoCycle);
  EXPECT_EQ(env.AutoCycleTmo, 5);
  EXPECT_FALSE(env.AutoProcess);
  EXPECT_TRUE(env.GenCsv);
  EXPECT_EQ(env.CsvSep, ";");
  // A stored folder is taken as it stands: neither checked nor created.
  EXPECT_EQ(env.ViewerDir, "/srv/transfer/");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "K7T"));
  EXPECT_TRUE(actions.sendParameters);
  EXPECT_TRUE(actions.fifoDump);
  EXPECT_TRUE(actions.commSetup);
  // The language key is written, never read.
  EXPECT_EQ(env.LangSlot, 0);
}

// A value that is not a whole number gives the key's default, not zero: "abc" leaves Station at
// -1, "1.5" leaves the timeout at 60 rather than 1, and an empty width leaves 500.
TEST_F(ExtractorSettingsTest, ValuesThatAreNoNumbersReadAsTheDefault) {
  std::string path = WriteSettings({"[MAIN_SESSION]", "M_STATION=abc", "M_COM_AUTO_OPEN=yes", "M_WIN_WIDTH=",
                                    "[APPLICATION_SESSION]", "AUTO_PROCCESS=no", "AUTO_CYCLE_TMO=1.5"});
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);
  EXPECT_EQ(env.Station, -1);
  // "yes" is not read as true; the key simply keeps its default, which happens to be true.
  EXPECT_TRUE(env.ComAutoOpen);
  EXPECT_EQ(window.width, 500);
  EXPECT_TRUE(env.AutoProcess);
  EXPECT_EQ(env.AutoCycleTmo, 60);
}

// SaveSettings writes only the keys it owns and leaves every other line as it was.
TEST_F(ExtractorSettingsTest, WriteBackKeepsWhatTheProgramDoesNotWrite) {
  std::string path = WriteSettings({
      "[MAIN_SESSION]", "M_STATION=3", "M_MOX_CONFIG_FILE=plant.psf", "M_COM_AUTO_OPEN=0", "M_COM_AUTO_REOPEN=1",
      "[APPLICATION_SESSION]", "ENA_MAC=1", "ENA_CFG=1", "VIEWER_DIR=/srv/transfer/", "SITE_NOTE=line 4"});
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);

  // What a run changes: the window, the options, the language.
  window = {10, 20, 640, 480};
  env.CsvSep = ";";
  env.AutoCycleTmo = 30;
  env.GenCsv = true;
  env.Station = 7;
  env.LangSlot = 2;
  env.ComAutoReopen = false;  // not a key the program writes
  env.MoxConfigPath = "/elsewhere";
  // Expected: the changed window, station, separator, timeout, CSV flag and language are written,
  // and flags never set stay 0. M_COM_AUTO_REOPEN and M_MOX_CONFIG_FILE keep their stored text
  // despite the changes above. ENA_FDUMP, absent before, stays absent. SITE_NOTE, a key the
  // program does not know, survives.
  ASSERT_EQ(SaveSettings(path, env, window), 0);

  struct Expect {
    const char* section;
    const char* key;
    const char* value;
  };
  for (Expect e : {Expect{"MAIN_SESSION", "M_WIN_LEFT", "10"}, Expect{"MAIN_SESSION", "M_WIN_TOP", "20"},
                   Expect{"MAIN_SESSION", "M_WIN_WIDTH", "640"}, Expect{"MAIN_SESSION", "M_WIN_HEIGHT", "480"},
                   Expect{"MAIN_SESSION", "M_STATION", "7"}, Expect{"MAIN_SESSION", "M_COM_AUTO_OPEN", "0"},
                   Expect{"MAIN_SESSION", "M_COM_AUTO_REOPEN", "1"},
                   Expect{"MAIN_SESSION", "M_MOX_CONFIG_FILE", "plant.psf"},
                   Expect{"APPLICATION_SESSION", "LANGUAGE", "2"}, Expect{"APPLICATION_SESSION", "CSV_SEP", ";"},
                   Expect{"APPLICATION_SESSION", "AUTO_CYCLE_TMO", "30"}, Expect{"APPLICATION_SESSION", "GEN_CSV", "1"},
                   Expect{"APPLICATION_SESSION", "LOG_MODE", "0"}, Expect{"APPLICATION_SESSION", "AUTO_MOVE", "0"},
                   Expect{"APPLICATION_SESSION", "AUTO_CYCLE", "0"},
                   Expect{"APPLICATION_SESSION", "AUTO_PROCCESS", "1"},
                   Expect{"APPLICATION_SESSION", "VIEWER_DIR", "/srv/transfer/"},
                   Expect{"APPLICATION_SESSION", "ENA_MAC", "1"}, Expect{"APPLICATION_SESSION", "ENA_CFG", "1"},
                   Expect{"APPLICATION_SESSION", "ENA_FDUMP", "<missing>"},
                   Expect{"APPLICATION_SESSION", "SITE_NOTE", "line 4"}}) {
    // Names the key in any failure, since all the checks share one line.
    SCOPED_TRACE(e.key);
    EXPECT_EQ(Value(path, e.section, e.key), e.value);
  }
}

// A stored folder with or without its trailing slash loads as "transfer/", so later text joins put
// files inside it.
TEST_F(ExtractorSettingsTest, StoredTransferFolderIsAFolderWithOrWithoutItsSeparator) {
  const std::string transfer = dir.File("transfer");
  std::filesystem::create_directories(transfer);
  const std::string data = dir.File("DATA") + "/";
  for (const std::string& stored : {transfer, transfer + "/"}) {
    SCOPED_TRACE(stored);
    // Recreated on every pass because the move takes A.DAT out of the data folder.
    std::filesystem::create_directories(data + "PROC");
    WriteWholeFile(data + "A.DAT", "a");
    ASSERT_EQ(LoadSettings(WriteSettings({"[MAIN_SESSION]", "[APPLICATION_SESSION]", "VIEWER_DIR=" + stored}), env,
                           window, actions, op),
              0);
    EXPECT_EQ(env.ViewerDir, transfer + "/");
    // The data file lands inside the folder, not beside it under a name joined as text.
    MoveDataToTransfer(data, env.ViewerDir, op, HandOverMode::Unattended);
    EXPECT_EQ(ReadWholeFile(transfer + "/A.DAT"), "a");
    EXPECT_FALSE(std::filesystem::exists(transfer + "A.DAT"));
    // Cleared so the second pass cannot pass on the first pass's file.
    std::filesystem::remove(transfer + "/A.DAT");
  }
}

// A missing file is reported as 15202 by both calls; nothing is read, no default folder is
// derived, and the save does not create the file.
TEST_F(ExtractorSettingsTest, MissingFileIsReportedAndNothingIsRead) {
  const std::string path = dir.File("Extractor0416.kvf");
  env.Station = 9;
  EXPECT_EQ(LoadSettings(path, env, window, actions, op), 15202);
  EXPECT_EQ(env.Station, 9);
  EXPECT_TRUE(env.ViewerDir.empty());
  EXPECT_EQ(SaveSettings(path, env, window), 15202);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The file is only updated in place: once it is gone, saving fails with the same status instead of
// writing a new file.
TEST_F(ExtractorSettingsTest, SettingsFileRemovedDuringTheRunIsNotRecreated) {
  std::string path = WriteSettings({"[MAIN_SESSION]", "[APPLICATION_SESSION]"});
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(SaveSettings(path, env, window), 15202);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A file whose last line is cut off is refused as a whole: no key is read, the save fails too, and
// the bytes on disk stay exactly as they were.
TEST_F(ExtractorSettingsTest, DamagedFileIsRefusedAndLeftAsItIs) {
  std::string path = WriteSettings({"[MAIN_SESSION]", "M_STATION=4"});
  std::string bytes = ReadWholeFile(path);
  bytes[bytes.size() - 1] = 'x';  // the last line loses its end
  WriteWholeFile(path, bytes);
  env.Station = 9;
  StatusCode status = LoadSettings(path, env, window, actions, op);
  EXPECT_NE(status, 0);
  EXPECT_EQ(env.Station, 9);
  EXPECT_NE(SaveSettings(path, env, window), 0);
  EXPECT_EQ(ReadWholeFile(path), bytes);
}

// Failing to create the default folder does not fail the load: it returns 0, leaves ViewerDir
// empty and shows exactly one box.
TEST_F(ExtractorSettingsTest, DefaultTransferFolderThatCannotBeMade) {
  // HOME names a file, so no folder can be made below it.
  WriteWholeFile(dir.File("not-a-folder"), "x");
  HomeFolder blocked(dir.File("not-a-folder"));
  std::string path = WriteSettings({"[MAIN_SESSION]", "[APPLICATION_SESSION]"});
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);
  EXPECT_TRUE(env.ViewerDir.empty());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "x");  // slot 0 of the message
  // The empty folder is still saved as the default, so a later start with a usable HOME derives it
  // again.
  ASSERT_EQ(SaveSettings(path, env, window), 0);
  EXPECT_EQ(Value(path, "APPLICATION_SESSION", "VIEWER_DIR"), "");
}

TEST_F(ExtractorSettingsTest, DefaultTransferFolderTheFileCannotCarryIsStoredAsTheDefault) {
  // A home folder whose name lies outside Windows-1252.
  const std::string foreignHome = dir.File("用户");
  std::filesystem::create_directory(foreignHome);
  HomeFolder foreign(foreignHome);
  // An empty VIEWER_DIR= line counts the same as an absent key and yields the default folder.
  std::string path = WriteSettings({"[MAIN_SESSION]", "[APPLICATION_SESSION]", "VIEWER_DIR="});
  ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);
  EXPECT_EQ(env.ViewerDir, foreignHome + "/K7T/DATA/");
  env.Station = 5;
  ASSERT_EQ(SaveSettings(path, env, window), 0);
  // The default is stored as empty even when its path could not be written, while the other keys
  // in the same save are written normally.
  EXPECT_EQ(Value(path, "APPLICATION_SESSION", "VIEWER_DIR"), "");
  EXPECT_EQ(Value(path, "MAIN_SESSION", "M_STATION"), "5");
  // The next start finds the same folder again.
  TGlobEnv again;
  ASSERT_EQ(LoadSettings(path, again, window, actions, op), 0);
  EXPECT_EQ(again.ViewerDir, env.ViewerDir);

  // A folder of the user's own choice that the file cannot carry is refused, file untouched.
  const std::string before = ReadWholeFile(path);
  env.ViewerDir = dir.File("传输/");
  // An explicit folder that cannot be written fails the whole save with 15230, rather than being
  // stored changed or dropped.
  EXPECT_EQ(SaveSettings(path, env, window), 15230);
  EXPECT_EQ(ReadWholeFile(path), before);
}

// Width and height are cut to the screen size, and a zero height becomes 1. A screen of 0 by 0
// leaves the size as stored. Left and top pass through unchanged in every case, including -5.
TEST(WindowPlacementTest, SizeIsCutToTheScreen) {
  struct Case {
    WindowPlacement stored;
    int screenWidth, screenHeight;
    WindowPlacement expected;
  } cases[] = {
      {{50, 60, 100000, 100000}, 1920, 1080, {50, 60, 1920, 1080}},
      {{50, 60, 640, 480}, 1920, 1080, {50, 60, 640, 480}},
      {{-5, 0, 640, 0}, 1920, 1080, {-5, 0, 640, 1}},
      {{0, 0, 5000, 400}, 0, 0, {0, 0, 5000, 400}},  // no screen known
  };
  for (const Case& c : cases) {
    WindowPlacement w = ClampWindowToScreen(c.stored, c.screenWidth, c.screenHeight);
    EXPECT_EQ(w.left, c.expected.left);
    EXPECT_EQ(w.top, c.expected.top);
    EXPECT_EQ(w.width, c.expected.width);
    EXPECT_EQ(w.height, c.expected.height);
  }
}
