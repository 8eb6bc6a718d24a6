#pragma once
#include <cstdint>
#include <string>

class TMplComPort;

namespace extractor {

class TZorvMoxPort;

// The process-wide environment of K7T_Extractor: where the program lives, which settings file
// is in use, the settings values, the catalog language and the communication port. One record
// per process, made by GlobEnv() on first use and freed with the main form.
//
// The initial values are the record's own; the settings file overwrites them at start (its
// defaults differ for AutoMove and CsvSep).
struct TGlobEnv {
  std::string Drive;         // always empty here: paths have no drive part
  std::string Dir;           // program folder, with leading and trailing '/'
  std::string SettingsPath;  // settings file in use
  bool GenCsv = false;       // GEN_CSV
  std::string CsvSep = ", "; // CSV_SEP
  bool AutoProcess = true;   // AUTO_PROCCESS
  bool AutoCycle = false;    // AUTO_CYCLE
  int AutoCycleTmo = 60;     // AUTO_CYCLE_TMO, in one-second ticks
  bool LogMode = false;      // LOG_MODE
  bool AutoMove = true;      // AUTO_MOVE
  std::string ViewerDir;     // resolved VIEWER_DIR, the transfer folder
  std::uint16_t LangId = 0;  // language id chosen by SelectLanguage
  int LangSlot = 0;          // catalog slot: 0 Portuguese, 1 English, 2 Spanish
  bool ComAutoOpen = true;   // M_COM_AUTO_OPEN
  bool ComAutoReopen = false;  // M_COM_AUTO_REOPEN
  int Station = -1;          // M_STATION, controller station address, -1 none
  std::string MoxConfigPath; // communication configuration file: Dir + M_MOX_CONFIG_FILE
  TZorvMoxPort* PortSupervisor = nullptr;  // port supervisor, owned by the main form
  ::TMplComPort* ComPort = nullptr;          // the port, set only when its creation succeeded
};

// The one record, made on the first call.
TGlobEnv* GlobEnv();
// Deletes the record; a later GlobEnv() makes a fresh one.
void FreeGlobEnv();

}  // namespace extractor
