/*
 * Tests reading, checking and writing the viewer's settings file. The file is an INI-style script:
 * MAIN_SESSION holds the window placement and APPLICATION_SESSION holds everything else.
 * LoadSettings fills a TGlobEnv and a WindowPlacement, resolves folders, makes the default ones
 * and reports through a BoxOperator. LoadStartSettings shows no box and returns codes whose
 * MessageText names the file or folder it could not take. LoadConfiguration and
 * SaveConfigurationAs switch to or copy a file, and CheckFolders refuses folder sets that feed a
 * pass back into itself. Each test uses a temporary program folder and a temporary HOME.
 */
#include "viewer/core/viewer_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/box_operator.h"
#include "shared/ini_database.h"
#include "shared/script_file.h"
#include "shared/catalog_messages.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace viewer;
namespace fs = std::filesystem;

namespace {

class ViewerSettingsTest : public ::testing::Test {
 protected:
  // Dir ends in a separator because relative folders are joined to it by plain concatenation, e.g.
  // Dir + "DATA"; language 1 selects the English texts the tests expect.
  ViewerSettingsTest() {
    env.Dir = program.Path().string() + "/";
    SetMessageLanguage(1);
  }

  // Writes MAIN_SESSION first, then APPLICATION_SESSION, into the program folder and returns the
  // full path.
  std::string Write(const std::string& name, const std::vector<std::string>& appLines,
                    const std::vector<std::string>& mainLines = {}) {
    TScriptFile file;
    file.Lines() = {"[MAIN_SESSION]"};
    for (const auto& l : mainLines) file.Lines().push_back(l);
    file.Lines().push_back("[APPLICATION_SESSION]");
    for (const auto& l : appLines) file.Lines().push_back(l);
    const std::string path = program.File(name);
    EXPECT_EQ(file.SaveToScriptFile(path), 0);
    return path;
  }
  // Reads a key back through a fresh store; "<missing>" tells an absent key apart from an empty
  // value.
  std::string Value(const std::string& path, const char* key, const char* section = "APPLICATION_SESSION") {
    TIniDataBase store(path);
    EXPECT_EQ(store.Status(), 0);
    return store.Ini().ReadString(section, key, "<missing>");
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }

  TempDir program;
  TempDir home;
  // The default collect and report folders are made under HOME/K7T, so they land in a temporary
  // folder.
  EnvVar homeVar{"HOME", home.Path().string()};
  // The texts for 15202, 40022 and 40023 have @0@ and @1@ placeholders, which the start-up test
  // expects filled with the file, folder key, path and system error.
  CatalogFixture catalog{{{63011, "K7T_Viewer"},
                          {15202, "ERW:x|| File @0@ was not found"},
                          {40012, "ERW:x||Fail to create data folder"},
                          {40013, "ERW:x||Fail to create report folder"},
                          {40019, "ERW:x||Invalid configuration file"},
                          {40022, "ERW:x||The folder @0@ cannot be made: @1@"},
                          {40023, "ERW:x||@0@ (settings file @1@)"}}};
  ScriptedMessageBox boxes;
  BoxOperator op;
  TGlobEnv env;
  WindowPlacement window;
};

}  // namespace

// Only APP_NAME is given, so every other key takes its default. Collect and report folders go
// under HOME/K7T with a trailing separator; data, error and back-up folders are DATA, ERR and BACK
// in the program folder, with none. All five are made and no box is shown.
TEST_F(ViewerSettingsTest, MissingKeysTakeTheirDefaultsAndDefaultFoldersAreMade) {
  const std::string path = Write("Viewer0409.kvf", {"APP_NAME=K7T_Viewer"});
  ASSERT_EQ(LoadSettings(path, env, window, op), 0);
  EXPECT_EQ(window.left, 50);
  EXPECT_EQ(window.height, 300);
  EXPECT_EQ(env.FileType, "DAT");
  EXPECT_EQ(env.TemplateFile, "K7T_TEMPLATE.XLS");
  EXPECT_TRUE(env.KeepDataFile);
  EXPECT_TRUE(env.SheetAutoOpen);
  EXPECT_FALSE(env.ServiceMode);
  for (int d = 0; d < kSheetSlots; ++d) {
    EXPECT_EQ(env.SheetName[d], "DADOS");
    EXPECT_EQ(env.SheetICel[d], "A1");
    EXPECT_TRUE(env.EnaSheet[d]);
    EXPECT_FALSE(env.SheetSepDt[d]);
  }
  EXPECT_EQ(env.SearchFolder, home.Path().string() + "/K7T/DATA/");
  EXPECT_EQ(env.ReportDir, home.Path().string() + "/K7T/REPORT/");
  EXPECT_TRUE(fs::is_directory(env.SearchFolder));
  EXPECT_TRUE(fs::is_directory(env.ReportDir));
  EXPECT_EQ(env.DataDir, env.Dir + "DATA");
  EXPECT_EQ(env.ErrDir, env.Dir + "ERR");
  EXPECT_EQ(env.BackDir, env.Dir + "BACK");
  EXPECT_TRUE(fs::is_directory(env.DataDir) && fs::is_directory(env.ErrDir) && fs::is_directory(env.BackDir));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Collect and report folders gain a trailing separator. DATA_DIR is joined to the program folder
// and loses its trailing one ("WORK/" becomes Dir + "WORK"). An absolute BACK_DIR stays as
// written, and an empty ERR_DIR stays empty.
TEST_F(ViewerSettingsTest, FolderValuesAsWritten) {
  const struct {
    std::string line;
    // A member pointer lets one table check a different field in each case.
    std::string TGlobEnv::*field;
    std::string expected;
  } cases[] = {
      {"SEARCH_FOLDER=/srv/in", &TGlobEnv::SearchFolder, "/srv/in/"},
      {"SEARCH_FOLDER=/srv/in/", &TGlobEnv::SearchFolder, "/srv/in/"},
      {"REPORT_DIR=/srv/out", &TGlobEnv::ReportDir, "/srv/out/"},
      {"DATA_DIR=WORK/", &TGlobEnv::DataDir, "WORK"},
      {"BACK_DIR=/srv/back", &TGlobEnv::BackDir, "/srv/back"},
      {"ERR_DIR=", &TGlobEnv::ErrDir, ""},  // never the program folder itself
  };
  for (const auto& c : cases) {
    TGlobEnv e;
    e.Dir = env.Dir;
    ASSERT_EQ(LoadSettings(Write("c.kvf", {"APP_NAME=K7T_Viewer", c.line}), e, window, op), 0) << c.line;
    std::string expected = c.expected;
    // DATA_DIR is the table's only relative value, so only its expectation gets the program folder
    // in front.
    if (c.field == &TGlobEnv::DataDir) expected = env.Dir + expected;
    EXPECT_EQ(e.*c.field, expected) << c.line;
  }
  EXPECT_FALSE(fs::exists("/srv/in")) << "a written collect folder is neither tested nor created";
}

// SUB does not exist, so making SUB/DATA fails. The load still returns 0 and keeps the path, and
// 40012 is shown as one box.
TEST_F(ViewerSettingsTest, AFolderThatCannotBeMadeIsSaidAndKept) {
  const std::string path = Write("Viewer0409.kvf", {"APP_NAME=K7T_Viewer", "DATA_DIR=SUB/DATA"});
  ASSERT_EQ(LoadSettings(path, env, window, op), 0);
  EXPECT_EQ(env.DataDir, env.Dir + "SUB/DATA");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Fail to create data folder"}));
}

// Each failure returns its code without a box. MessageText of that code then gives the filled
// text: the folder key and full path with the system error, the refused file's path, or the
// missing file's full path.
TEST_F(ViewerSettingsTest, TheStartShowsNothingAndNamesTheFileOrFolderItCannotTake) {
  const std::string foreign = Write("foreign.kvf", {"APP_NAME=OTHER"});
  const struct {
    std::string path;
    StatusCode expected;
    std::string text;
  } cases[] = {
      {Write("unmade.kvf", {"APP_NAME=K7T_Viewer", "DATA_DIR=SUB/DATA"}), kIdFolderNotMade,
       "The folder DATA_DIR (" + program.File("SUB/DATA") + ") cannot be made: No such file or directory"},
      {Write("err.kvf", {"APP_NAME=K7T_Viewer", "ERR_DIR=" + program.File("Viewer0409.kvf")}), kIdFolderNotMade,
       "The folder ERR_DIR (" + program.File("Viewer0409.kvf") + ") cannot be made: File exists"},
      {foreign, kIdSettingsFileRefused, "Invalid configuration file (settings file " + foreign + ")"},
      // Named in full, wherever the program was started from.
      {"missing.kvf", 15202, " File " + program.File("missing.kvf") + " was not found"},
  };
  // A valid Viewer0409.kvf must exist so that the ERR_DIR case points at a regular file and fails
  // with "File exists".
  Write("Viewer0409.kvf", {"APP_NAME=K7T_Viewer"});
  const fs::path before = fs::current_path();
  // Run from the program folder, the relative "missing.kvf" is resolved there and named in full;
  // the old folder is restored after the loop.
  fs::current_path(program.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TGlobEnv e;
    e.Dir = env.Dir;
    EXPECT_EQ(LoadStartSettings(c.path, e, window), c.expected);
    EXPECT_EQ(MessageText(c.expected), c.text);
  }
  fs::current_path(before);
  EXPECT_TRUE(boxes.Boxes().empty()) << "nobody may be there to answer";
  // Settings the start takes.
  EXPECT_EQ(LoadStartSettings(program.File("Viewer0409.kvf"), env, window), 0);
  EXPECT_TRUE(fs::is_directory(env.DataDir));
}

// APP_NAME must match exactly: a different case, another program or an empty name returns
// kIdInvalidSettingsFile. AppName is still taken, but FILE_TYPE and LOG_MODE keep their previous
// values.
TEST_F(ViewerSettingsTest, AnotherProgramsFileIsRefusedAndChangesOnlyTheName) {
  for (const char* name : {"K7T_VIEWER", "K7T_Extractor", ""}) {
    TGlobEnv e;
    e.FileType = "KEEP";
    const std::string path = Write("x.kvf", {std::string("APP_NAME=") + name, "FILE_TYPE=TXT", "LOG_MODE=1"});
    EXPECT_EQ(LoadSettings(path, e, window, op), kIdInvalidSettingsFile) << name;
    EXPECT_EQ(e.AppName, name);
    EXPECT_EQ(e.FileType, "KEEP") << name;
    EXPECT_FALSE(e.LogMode) << name;
  }
  // A file that does not exist returns 15202, the catalog's not-found code.
  EXPECT_EQ(LoadSettings(program.File("missing.kvf"), env, window, op), 15202);
}

// Booleans are written as "1", sheet slots get their index as a key suffix and the window goes to
// MAIN_SESSION. DATA_DIR is written as loaded rather than resolved, ERR_DIR, which the file never
// had, stays absent, and the unknown OTHER key survives.
TEST_F(ViewerSettingsTest, SavingWritesTheSettingsAndKeepsWhatTheProgramNeverWrites) {
  const std::string path = Write("Viewer0409.kvf", {"APP_NAME=K7T_Viewer", "DATA_DIR=DATA", "OTHER=kept"});
  ASSERT_EQ(LoadSettings(path, env, window, op), 0);
  env.FileType = "TXT";
  env.ServiceMode = true;
  env.SheetName[2] = "THIRD";
  env.SheetSepDt[3] = true;
  env.SearchFolder = "/srv/in/";
  env.CfgName = "LINE2";
  // top is the second value and width the third, as the checks on M_WIN_WIDTH and w.top show.
  window = {10, 20, 300, 400};
  ASSERT_EQ(SaveSettings(path, env, window), 0);
  EXPECT_EQ(Value(path, "FILE_TYPE"), "TXT");
  EXPECT_EQ(Value(path, "SERVICE_MODE"), "1");
  EXPECT_EQ(Value(path, "SHEET_NAME2"), "THIRD");
  EXPECT_EQ(Value(path, "SHEET_SEP_DT3"), "1");
  EXPECT_EQ(Value(path, "SEARCH_FOLDER"), "/srv/in/");
  EXPECT_EQ(Value(path, "M_WIN_WIDTH", "MAIN_SESSION"), "300");
  EXPECT_EQ(Value(path, "DATA_DIR"), "DATA") << "the resolved folder is never written back";
  EXPECT_EQ(Value(path, "ERR_DIR"), "<missing>");
  EXPECT_EQ(Value(path, "APP_NAME"), "K7T_Viewer");
  EXPECT_EQ(Value(path, "OTHER"), "kept");

  TGlobEnv again;
  again.Dir = env.Dir;
  WindowPlacement w;
  ASSERT_EQ(LoadSettings(path, again, w, op), 0);
  EXPECT_EQ(again.FileType, "TXT");
  EXPECT_EQ(again.SheetName, env.SheetName);
  EXPECT_EQ(again.SheetSepDt, env.SheetSepDt);
  EXPECT_EQ(w.top, 20);
}

// A folder equal to the default derived from HOME is saved as an empty value. The next load under
// another HOME therefore takes that HOME's default, and a default picked later in the options is
// also saved empty.
TEST_F(ViewerSettingsTest, DefaultFoldersAreStoredAsTheDefaultSoAnotherHomeLeavesNothingBehind) {
  const std::string path = Write("Viewer0409.kvf", {"APP_NAME=K7T_Viewer", "REPORT_DIR=/srv/out/"});
  {
    // A trial run with HOME set to a scratch folder.
    TempDir scratch;
    EnvVar scratchHome{"HOME", scratch.Path().string()};
    ASSERT_EQ(LoadSettings(path, env, window, op), 0);
    EXPECT_EQ(env.SearchFolder, scratch.Path().string() + "/K7T/DATA/");
    ASSERT_EQ(SaveSettings(path, env, window), 0);
  }
  EXPECT_EQ(Value(path, "SEARCH_FOLDER"), "") << "the default, whatever HOME was";
  EXPECT_EQ(Value(path, "REPORT_DIR"), "/srv/out/") << "a folder of its own is kept";
  TGlobEnv again;
  again.Dir = env.Dir;
  ASSERT_EQ(LoadSettings(path, again, window, op), 0);
  EXPECT_EQ(again.SearchFolder, home.Path().string() + "/K7T/DATA/");

  again.ReportDir = home.Path().string() + "/K7T/REPORT/";  // chosen in the options dialog
  ASSERT_EQ(SaveSettings(path, again, window), 0);
  EXPECT_EQ(Value(path, "REPORT_DIR"), "");
}

// The configuration name comes from the file name with only its last extension removed
// ("LINE.2.kvf" gives "LINE.2"); CFG_NAME in the file is ignored.
TEST_F(ViewerSettingsTest, LoadingAnotherFileTakesItsSettingsAndItsNameWithDots) {
  const std::string other = Write("LINE.2.kvf", {"APP_NAME=K7T_Viewer", "FILE_TYPE=TXT", "CFG_NAME=IGNORED"},
                                  {"M_WIN_LEFT=999"});
  ASSERT_EQ(LoadConfiguration(other, env, op), 0);
  EXPECT_EQ(env.CfgName, "LINE.2");
  EXPECT_EQ(env.FileType, "TXT");

  env.FileType = "DAT";
  const std::string refused = Write("BAD.kvf", {"APP_NAME=OTHER", "FILE_TYPE=CSV"});
  // A refused file leaves FileType and CfgName as they were but still sets AppName to the file's
  // name.
  EXPECT_EQ(LoadConfiguration(refused, env, op), kIdInvalidSettingsFile);
  EXPECT_EQ(env.FileType, "DAT");
  EXPECT_EQ(env.CfgName, "LINE.2");
  EXPECT_EQ(env.AppName, "OTHER");

  // Folders that feed a pass back into itself, and settings the program does not take, change
  // nothing and make no folder.
  fs::create_directories(program.File("in"));
  // BACK_DIR "in/./" resolves to the collect folder itself. The whole file is refused, so in/WORK,
  // which would be accepted alone, is not made.
  const std::string looping = Write("LOOP.kvf", {"APP_NAME=K7T_Viewer", "FILE_TYPE=CSV", "DATA_DIR=in/WORK",
                                                 "SEARCH_FOLDER=" + program.File("in"), "BACK_DIR=in/./"});
  EXPECT_EQ(LoadConfiguration(looping, env, op), kIdFoldersFeedBack);
  EXPECT_FALSE(fs::exists(program.File("in/WORK")));
  const std::string declined = Write("DECLINED.kvf", {"APP_NAME=K7T_Viewer", "FILE_TYPE=CSV"});
  // The check sees the loaded settings before they are taken; its non-zero code declines them and
  // is returned unchanged.
  auto declineCsv = [](const TGlobEnv& loaded) { return loaded.FileType == "CSV" ? 15442 : 0; };
  EXPECT_EQ(LoadConfiguration(declined, env, op, declineCsv), 15442);
  EXPECT_EQ(env.FileType, "DAT");
  EXPECT_EQ(env.CfgName, "LINE.2");
}

// SaveConfigurationAs names the configuration after the chosen file and writes the same settings
// to both the current settings file and the copy.
TEST_F(ViewerSettingsTest, SaveAsLeavesTwoFilesWithTheSameSettings) {
  env.SettingsPath = Write("Viewer0409.kvf", {"APP_NAME=K7T_Viewer"});
  ASSERT_EQ(LoadSettings(env.SettingsPath, env, window, op), 0);
  env.FileType = "TXT";
  const std::string chosen = program.File("NEW.kvf");
  ASSERT_EQ(SaveConfigurationAs(chosen, env, op), 0);
  EXPECT_EQ(env.CfgName, "NEW");
  for (const std::string& path : {env.SettingsPath, chosen}) {
    EXPECT_EQ(Value(path, "CFG_NAME"), "NEW") << path;
    EXPECT_EQ(Value(path, "FILE_TYPE"), "TXT") << path;
  }
  EXPECT_NE(SaveConfigurationAs(program.File("no/such/folder/X.kvf"), env, op), 0) << "a failed copy is reported";
}

// The three default files produced by the build must load with the values shown below.
TEST_F(ViewerSettingsTest, TheBuiltDefaultFilesLoad) {
  for (const char* name : {"Viewer0409.kvf", "Viewer0416.kvf", "Viewer040A.kvf"}) {
    const std::string built = std::string(K7T_BINARY_DIR) + "/viewer/forms/" + name;
    TGlobEnv e;
    e.Dir = env.Dir;
    ASSERT_EQ(LoadSettings(built, e, window, op), 0) << built;
    EXPECT_EQ(e.FileType, "DAT");
    // Installed beside the extractor: its data folder is not the extractor's "DATA", and what it
    // collects leaves the transfer folder, so that nothing is reported twice.
    EXPECT_EQ(e.DataDir, env.Dir + "COLLECT");
    EXPECT_TRUE(e.DelSearchFile);
    EXPECT_FALSE(e.ServiceMode);
    EXPECT_FALSE(e.SheetAutoOpen) << "a report is not put in front of the user unasked";
  }
}

// CheckFolders compares folders after normalising trailing separators, ".", ".." and doubled
// slashes. Any two of the collect, data, error and back-up folders that are the same are refused,
// while nesting is accepted. The report folder and an empty folder are not compared; e.g.
// "/k7t/prog/../in/." becomes /k7t/in, the collect folder, and is refused.
TEST(ViewerOptions, FoldersThatFeedAPassBackIntoItselfAreRefused) {
  // Collecting and processing take a folder's own files: a folder inside another is taken, one
  // folder under two settings is not.
  const struct {
    std::string TGlobEnv::*field;
    std::string folder;
    StatusCode expected;
  } cases[] = {
      {&TGlobEnv::DataDir, "/k7t/in", kIdFoldersFeedBack},
      {&TGlobEnv::ErrDir, "/k7t/in/", kIdFoldersFeedBack},
      {&TGlobEnv::BackDir, "/k7t/prog/../in/.", kIdFoldersFeedBack},
      {&TGlobEnv::ErrDir, "/k7t/prog/DATA", kIdFoldersFeedBack},
      {&TGlobEnv::BackDir, "/k7t/prog/DATA/.", kIdFoldersFeedBack},
      {&TGlobEnv::SearchFolder, "/k7t/prog//DATA/", kIdFoldersFeedBack},
      {&TGlobEnv::DataDir, "/k7t/in/sub", 0},
      {&TGlobEnv::BackDir, "/k7t/prog/../in/BACK", 0},
      {&TGlobEnv::BackDir, "/k7t/prog/DATA/BACK", 0},
      {&TGlobEnv::SearchFolder, "/k7t/prog/DATA/in/", 0},
      {&TGlobEnv::SearchFolder, "/k7t/", 0},
      {&TGlobEnv::ReportDir, "/k7t/in/", 0},
      {&TGlobEnv::BackDir, "/k7t/prog/ERR", 0},
      {&TGlobEnv::BackDir, "/k7t/inbox", 0},
      {&TGlobEnv::SearchFolder, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    TGlobEnv env;
    env.SearchFolder = "/k7t/in/";
    env.ReportDir = "/k7t/out/";
    env.DataDir = "/k7t/prog/DATA";
    env.ErrDir = "/k7t/prog/ERR";
    env.BackDir = "/k7t/prog/BACK";
    // Each case changes one field of an otherwise all-distinct set.
    env.*c.field = c.folder;
    EXPECT_EQ(CheckFolders(env), c.expected);
  }
}

// A folder start will make is compared as it will be: the link "early" points at BACK, which does
// not exist yet, and still counts as the back-up folder. The two accepted IN cases make IN/BACK
// and IN/WORK.
TEST_F(ViewerSettingsTest, FoldersAreCheckedAsTheSystemWillSeeThemOnceMade) {
  // The program folder's BACK is made by the start; a link to it is made before.
  fs::create_directory_symlink(program.File("BACK"), home.File("early"));
  fs::create_directories(program.File("IN"));
  TempDir elsewhere;
  const std::string inside = program.File("IN");
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string current;  // the folder the program runs in
    StatusCode expected;
  } cases[] = {
      {"back-up folder inside the collect folder", {"SEARCH_FOLDER=" + inside, "BACK_DIR=IN/BACK"}, "/", 0},
      {"data folder inside, written relative", {"SEARCH_FOLDER=" + inside, "DATA_DIR=IN/../IN/WORK"}, "/", 0},
      {"collect folder a link to the back-up folder made at start", {"SEARCH_FOLDER=" + home.File("early")}, "/",
       kIdFoldersFeedBack},
      // A relative collect folder is taken from the folder the program runs in, the data,
      // error and back-up folders from the program folder.
      {"relative collect folder, the program run in its folder", {"SEARCH_FOLDER=IN", "DATA_DIR=IN"},
       program.Path().string(), kIdFoldersFeedBack},
      {"relative collect folder, the program run elsewhere", {"SEARCH_FOLDER=IN", "DATA_DIR=IN"},
       elsewhere.Path().string(), 0},
      {"relative collect folder inside the data folder", {"SEARCH_FOLDER=IN/NEW", "DATA_DIR=IN"},
       program.Path().string(), 0},
  };
  const fs::path before = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::current_path(c.current);
    std::vector<std::string> lines = {"APP_NAME=K7T_Viewer"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    TGlobEnv e;
    e.Dir = env.Dir;
    EXPECT_EQ(LoadSettings(Write("c.kvf", lines), e, window, op), c.expected);
    // A refused file makes no folder, not even through a link.
    if (c.expected != 0) {
      EXPECT_FALSE(fs::exists(program.File("BACK")));
      EXPECT_FALSE(fs::exists(program.File("ERR")));
    }
    // Folders made by an accepted case are removed, so each case starts without BACK and ERR and
    // the refused-case check stays meaningful.
    fs::remove_all(program.File("BACK"));
    fs::remove_all(program.File("ERR"));
  }
  fs::current_path(before);
  EXPECT_TRUE(fs::is_directory(program.File("IN/BACK")));
  EXPECT_TRUE(fs::is_directory(program.File("IN/WORK")));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Service mode without deleting the collected files is refused. FolderWithSeparator adds "/" only
// when it is missing and leaves an empty folder empty.
TEST(ViewerOptions, ServiceModeNeedsTheCollectedFilesDeleted) {
  EXPECT_EQ(CheckOptions(true, false), kIdServiceNeedsDelete);
  EXPECT_EQ(CheckOptions(true, true), 0);
  EXPECT_EQ(CheckOptions(false, false), 0);
  EXPECT_EQ(FolderWithSeparator("/in"), "/in/");
  EXPECT_EQ(FolderWithSeparator("/in/"), "/in/");
  EXPECT_EQ(FolderWithSeparator(""), "");
}
