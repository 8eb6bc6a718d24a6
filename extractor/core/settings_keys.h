#pragma once

namespace extractor {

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
constexpr int kStation = -1;
constexpr bool kComAutoOpen = true;
constexpr bool kComAutoReopen = false;
constexpr bool kLogMode = false;
constexpr bool kAutoMove = false;
constexpr bool kAutoCycle = false;
constexpr int kAutoCycleTmo = 60;
constexpr bool kAutoProcess = true;
constexpr bool kGenCsv = false;
constexpr const char* kCsvSep = ",";
constexpr bool kEnaMac = false;
constexpr bool kEnaFdump = false;
constexpr bool kEnaCfg = false;
}  // namespace settings_default

// "Fail to create the transfer data default directory"
constexpr int kIdViewerDirNotCreated = 40006;

}  // namespace extractor
