#pragma once
#include <span>

#include "shared/settings_table.h"
#include "viewer/core/glob_env.h"

namespace viewer {

// Sections and keys of the viewer's settings file.
namespace settings_key {
constexpr const char* kMainSection = "MAIN_SESSION";
constexpr const char* kAppSection = "APPLICATION_SESSION";

constexpr const char* kRecentFile = "LFILE%d";  // 1 to 5, the recent-files list

constexpr const char* kAppName = "APP_NAME";
constexpr const char* kLogMode = "LOG_MODE";
constexpr const char* kServiceMode = "SERVICE_MODE";
constexpr const char* kFileType = "FILE_TYPE";
constexpr const char* kTemplateFile = "TEMPLATE_FILE";
constexpr const char* kDelSearchFile = "DEL_SEARCH_FILE";
constexpr const char* kKeepDataFile = "KEEP_DATA_FILE";
constexpr const char* kSheetAutoOpen = "SHEET_AUTO_OPEN";
constexpr const char* kCfgName = "CFG_NAME";
constexpr const char* kSearchFolder = "SEARCH_FOLDER";
constexpr const char* kReportDir = "REPORT_DIR";
constexpr const char* kSheetName = "SHEET_NAME%d";
constexpr const char* kSheetICel = "SHEET_ICEL%d";
constexpr const char* kEnaSheet = "ENA_SHEET%d";
constexpr const char* kSheetSepDt = "SHEET_SEP_DT%d";
constexpr const char* kDataDir = "DATA_DIR";
constexpr const char* kErrDir = "ERR_DIR";
constexpr const char* kBackDir = "BACK_DIR";
}  // namespace settings_key

// Values used for keys that the file does not hold.
namespace settings_default {
constexpr int kWinLeft = 50;
constexpr int kWinTop = 50;
constexpr int kWinWidth = 500;
constexpr int kWinHeight = 300;
constexpr const char* kFileType = "DAT";
constexpr const char* kTemplateFile = "K7T_TEMPLATE.XLS";
constexpr const char* kSheetName = "DADOS";
constexpr const char* kSheetICel = "A1";
constexpr const char* kDataDir = "DATA";
constexpr const char* kErrDir = "ERR";
constexpr const char* kBackDir = "BACK";
}  // namespace settings_default

// Every key of APPLICATION_SESSION but APP_NAME, in the order they are written; the rows of
// DATA_DIR, ERR_DIR and BACK_DIR are read only (their fields hold the resolved folders, which
// the file never gets back). Read with ReadSettingsKeys, then the folder rules apply.
std::span<const SettingsKey<TGlobEnv>> AppSettingsKeys();

}  // namespace viewer
