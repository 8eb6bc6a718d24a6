#pragma once
#include <span>

#include "extractor/core/glob_env.h"
#include "shared/settings_table.h"

namespace extractor {

struct ActionSwitches;

// Sections and keys of the extractor's settings file. Two names are spelled as the files
// in the field have them: M_MOX_CONFIG_FILE and AUTO_PROCCESS.
namespace settings_key {
constexpr const char* kMainSection = "MAIN_SESSION";
constexpr const char* kAppSection = "APPLICATION_SESSION";

constexpr const char* kWinLeft = "M_WIN_LEFT";
constexpr const char* kWinTop = "M_WIN_TOP";
constexpr const char* kWinWidth = "M_WIN_WIDTH";
constexpr const char* kWinHeight = "M_WIN_HEIGHT";
constexpr const char* kStation = "M_STATION";
constexpr const char* kMoxConfigFile = "M_MOX_CONFIG_FILE";
constexpr const char* kComAutoOpen = "M_COM_AUTO_OPEN";
constexpr const char* kComAutoReopen = "M_COM_AUTO_REOPEN";

constexpr const char* kLogMode = "LOG_MODE";
constexpr const char* kAutoMove = "AUTO_MOVE";
constexpr const char* kAutoCycle = "AUTO_CYCLE";
constexpr const char* kAutoCycleTmo = "AUTO_CYCLE_TMO";
constexpr const char* kAutoProcess = "AUTO_PROCCESS";
constexpr const char* kGenCsv = "GEN_CSV";
constexpr const char* kCsvSep = "CSV_SEP";
constexpr const char* kViewerDir = "VIEWER_DIR";
constexpr const char* kEnaMac = "ENA_MAC";
constexpr const char* kEnaFdump = "ENA_FDUMP";
constexpr const char* kEnaCfg = "ENA_CFG";
constexpr const char* kLanguage = "LANGUAGE";
}  // namespace settings_key

// Values used for keys that the file does not hold.
namespace settings_default {
constexpr int kWinLeft = 50;
constexpr int kWinTop = 50;
constexpr int kWinWidth = 500;
constexpr int kWinHeight = 300;
}  // namespace settings_default

// The keys of MAIN_SESSION that the table carries, in the order they are written; the window
// placement and M_MOX_CONFIG_FILE (a name joined to the program folder) are read by hand.
std::span<const SettingsKey<TGlobEnv>> MainSettingsKeys();

// The keys of APPLICATION_SESSION kept in the environment record, in the order they are
// written after VIEWER_DIR (kept by hand: its value is resolved on reading).
std::span<const SettingsKey<TGlobEnv>> AppSettingsKeys();

// The action switches of APPLICATION_SESSION: read only.
std::span<const SettingsKey<ActionSwitches>> ActionSwitchKeys();

// "Fail to create the transfer data default directory"
constexpr int kIdViewerDirNotCreated = 40006;

}  // namespace extractor
