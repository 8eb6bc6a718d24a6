#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace viewer {

// Block slots of the settings: sheet, first cell, enable and date-time split of blocks 0 to 3.
constexpr int kSheetSlots = 4;

// The process-wide environment of K7T_Viewer: where the program lives, which settings file is
// in use and every value of the settings (the key of each is in settings_keys.h). One record
// per process, made by GlobEnv() on first use and freed with the main form.
//
// Folders: SearchFolder and ReportDir are held with a trailing '/', names are appended
// directly; DataDir, ErrDir and BackDir are full paths without one.
struct TGlobEnv {
  std::string Drive;         // always empty here: paths have no drive part
  std::string Dir;           // program folder, with leading and trailing '/'
  std::string SettingsPath;  // settings file named at start; never changed afterwards
  std::uint16_t LangId = 0;  // language id chosen by SelectLanguage
  int LangSlot = 0;          // catalog slot: 0 Portuguese, 1 English, 2 Spanish
  bool LogMode = false;        // LOG_MODE
  bool DelSearchFile = false;  // DEL_SEARCH_FILE
  bool KeepDataFile = false;   // KEEP_DATA_FILE
  bool SheetAutoOpen = false;  // SHEET_AUTO_OPEN
  bool ServiceMode = false;    // SERVICE_MODE
  std::array<bool, kSheetSlots> EnaSheet{};    // ENA_SHEET%d
  std::array<bool, kSheetSlots> SheetSepDt{};  // SHEET_SEP_DT%d
  bool DebugMode = false;      // set only by the options dialog; never stored
  std::string SearchFolder;  // SEARCH_FOLDER, the collect folder
  std::string AppName;       // APP_NAME of the settings file read last
  std::string TemplateFile;  // TEMPLATE_FILE, relative to the program folder
  std::string DataDir;       // program folder + DATA_DIR
  std::string ReportDir;     // REPORT_DIR
  std::string ErrDir;        // program folder + ERR_DIR
  std::string BackDir;       // program folder + BACK_DIR
  std::string FileType;      // FILE_TYPE, extension of the data files without dot
  std::array<std::string, kSheetSlots> SheetName;  // SHEET_NAME%d
  std::array<std::string, kSheetSlots> SheetICel;  // SHEET_ICEL%d
  std::string CfgName;       // CFG_NAME, display name of the loaded settings
};

// The one record, made on the first call.
TGlobEnv* GlobEnv();
// Deletes the record; a later GlobEnv() makes a fresh one.
void FreeGlobEnv();

}  // namespace viewer
