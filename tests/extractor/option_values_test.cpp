/*
 * Checks the options dialog values. CheckOptionValues validates the typed fields and returns one
 * status, StoreOptionValues turns them into the global environment, and OptionValuesOf turns the
 * environment back into text. ComPortOfText reads a port number from typed text. The last test
 * loads each installed settings form and runs its values through OptionValuesOf into the same
 * check.
 */
#include "extractor/core/option_values.h"

#include <gtest/gtest.h>

#include "extractor/core/extractor_settings.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_operator.h"
#include "tests/support/temp_dir.h"

using namespace extractor;

namespace {
// A set that passes every check; each case below changes only the fields it names.
TOptionValues Good() {
  TOptionValues v;
  v.viewerDir = "/srv/transfer/";
  v.period = "60";
  v.csvSep = ";";
  v.station = "7";
  return v;
}
}  // namespace

// The period must be at least 5 even with the automatic cycle off. A missing separator is reported
// ahead of a bad period, and it matters only when the separated-text copy is on. Stations run from
// 0 to 255.
TEST(OptionValues, Checks) {
  struct Case {
    const char* name;
    void (*edit)(TOptionValues&);
    StatusCode status;
  } cases[] = {
      {"good", [](TOptionValues&) {}, 0},
      {"period 4", [](TOptionValues& v) { v.period = "4"; }, kOptionInvalidPeriod},
      {"period 5", [](TOptionValues& v) { v.period = "5"; }, 0},
      {"period no number", [](TOptionValues& v) { v.period = "X"; }, kOptionInvalidPeriod},
      {"period 4 with the cycle off", [](TOptionValues& v) { v.autoCycle = false, v.period = "4"; },
       kOptionInvalidPeriod},
      {"copy on without separator", [](TOptionValues& v) { v.genCsv = true, v.csvSep.clear(); }, kOptionNoSeparator},
      {"no separator named before a bad period",
       [](TOptionValues& v) { v.genCsv = true, v.csvSep.clear(), v.period = "1"; }, kOptionNoSeparator},
      {"copy off without separator", [](TOptionValues& v) { v.genCsv = false, v.csvSep.clear(); }, 0},
      {"station 300", [](TOptionValues& v) { v.station = "300"; }, kOptionInvalidStation},
      {"station no number", [](TOptionValues& v) { v.station = "a"; }, kOptionInvalidStation},
      {"station 0", [](TOptionValues& v) { v.station = "0"; }, 0},
      {"station 255", [](TOptionValues& v) { v.station = "255"; }, 0},
  };
  for (const Case& c : cases) {
    TOptionValues v = Good();
    c.edit(v);
    EXPECT_EQ(CheckOptionValues(v), c.status) << c.name;
  }
}

// StoreOptionValues adds a trailing slash to a folder that lacks one. An empty folder turns
// AutoMove off even when it was asked for.
TEST(OptionValues, Storing) {
  struct Case {
    const char* dir;
    bool autoMove;
    const char* storedDir;
    bool storedMove;
  } cases[] = {{"/srv/t", true, "/srv/t/", true}, {"/srv/t/", true, "/srv/t/", true}, {"", true, "", false}};
  for (const Case& c : cases) {
    TGlobEnv env;
    TOptionValues v = Good();
    v.viewerDir = c.dir;
    v.autoMove = c.autoMove;
    StoreOptionValues(v, env);
    EXPECT_EQ(env.ViewerDir, c.storedDir);
    EXPECT_EQ(env.AutoMove, c.storedMove);
    EXPECT_EQ(env.Station, 7);
    EXPECT_EQ(env.AutoCycleTmo, 60);
    EXPECT_EQ(env.CsvSep, ";");
  }
  // A station of -1 in the environment is shown as "0".
  TGlobEnv env;
  env.Station = -1;
  EXPECT_EQ(OptionValuesOf(env).station, "0");
  env.Station = 12;
  EXPECT_EQ(OptionValuesOf(env).station, "12");
}

// The port starts at 99, so a refused text must leave it untouched. Accepted ports run from 1 to
// 256, with an optional COM prefix in any case and surrounding blanks.
TEST(OptionValues, PortOfTheTypedText) {
  struct Case {
    const char* text;
    int port;  // 0: refused
  } cases[] = {
      {"COM5", 5}, {"com12", 12}, {" Com256 ", 256}, {"7", 7}, {"COM1", 1},
      {"COM0", 0}, {"COM257", 0}, {"", 0},         {"COM", 0}, {"LPT1", 0}, {"COM5x", 0}, {"-3", 0},
  };
  for (const Case& c : cases) {
    int port = 99;
    EXPECT_EQ(ComPortOfText(c.text, port), c.port != 0 ? 0 : kOptionInvalidPort) << c.text;
    EXPECT_EQ(port, c.port != 0 ? c.port : 99) << c.text;
  }
}

// A fresh install can confirm the options dialog without first mending what it shows.
TEST(OptionValues, TheInstalledSettingsPassTheDialogsCheck) {
  // HOME points at an empty temporary folder while the settings load; the form path joins the
  // build folder, the language code and ".kvf".
  TempDir home;
  EnvVar homeVar("HOME", home.Path().string());
  for (const char* language : {"0409", "0416", "040A"}) {
    SCOPED_TRACE(language);
    TGlobEnv env;
    WindowPlacement window;
    ActionSwitches actions;
    const std::string path = std::string(K7T_BINARY_DIR "/extractor/forms/Extractor") + language + ".kvf";
    ScriptedOperator op;
    ASSERT_EQ(LoadSettings(path, env, window, actions, op), 0);
    EXPECT_TRUE(env.AutoCycle);
    EXPECT_EQ(CheckOptionValues(OptionValuesOf(env)), 0);
  }
}
