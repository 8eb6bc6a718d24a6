#include "extractor/core/extractor_settings.h"

#include "extractor/core/settings_keys.h"
#include "platform/files.h"
#include "shared/catalog_messages.h"
#include "shared/ini_database.h"
#include "shared/script_file.h"

namespace extractor {

namespace key = settings_key;
namespace def = settings_default;

std::string ResolveViewerDir(const std::string& value) {
  if (!value.empty()) return value;
  std::string folder = platform::HomeDataFolder();
  if (!platform::DirectoryExists(folder) && platform::CreateDirectories(folder) != 0) {
    ShowMessageId(kIdViewerDirNotCreated);
    return std::string();
  }
  return folder;
}

int ReadAppSettings(const TMemIniFile& ini, TGlobEnv& env, ActionSwitches& actions) {
  env.LogMode = ini.ReadBool(key::kAppSection, key::kLogMode, def::kLogMode);
  env.AutoMove = ini.ReadBool(key::kAppSection, key::kAutoMove, def::kAutoMove);
  env.AutoCycle = ini.ReadBool(key::kAppSection, key::kAutoCycle, def::kAutoCycle);
  env.AutoCycleTmo = ini.ReadInteger(key::kAppSection, key::kAutoCycleTmo, def::kAutoCycleTmo);
  env.AutoProcess = ini.ReadBool(key::kAppSection, key::kAutoProcess, def::kAutoProcess);
  env.GenCsv = ini.ReadBool(key::kAppSection, key::kGenCsv, def::kGenCsv);
  env.CsvSep = ini.ReadString(key::kAppSection, key::kCsvSep, def::kCsvSep);
  env.ViewerDir = ResolveViewerDir(ini.ReadString(key::kAppSection, key::kViewerDir, ""));
  actions.sendParameters = ini.ReadBool(key::kAppSection, key::kEnaMac, def::kEnaMac);
  actions.fifoDump = ini.ReadBool(key::kAppSection, key::kEnaFdump, def::kEnaFdump);
  actions.commSetup = ini.ReadBool(key::kAppSection, key::kEnaCfg, def::kEnaCfg);
  return 0;
}

std::string StoredViewerDir(const std::string& folder) {
  std::string cp1252;
  const std::string line = std::string(key::kViewerDir) + "=" + folder;
  if (TScriptFile::CheckLine(line, cp1252) == kStatusOk) return folder;
  // The default folder is stored as the empty value that stands for it, so that a home folder
  // whose name the settings file cannot carry never makes every save fail.
  return folder == platform::HomeDataFolder() ? std::string() : folder;
}

int WriteAppSettings(TMemIniFile& ini, const TGlobEnv& env) {
  ini.WriteString(key::kAppSection, key::kViewerDir, StoredViewerDir(env.ViewerDir));
  ini.WriteBool(key::kAppSection, key::kLogMode, env.LogMode);
  ini.WriteBool(key::kAppSection, key::kAutoMove, env.AutoMove);
  ini.WriteBool(key::kAppSection, key::kAutoProcess, env.AutoProcess);
  ini.WriteBool(key::kAppSection, key::kAutoCycle, env.AutoCycle);
  ini.WriteInteger(key::kAppSection, key::kAutoCycleTmo, env.AutoCycleTmo);
  ini.WriteBool(key::kAppSection, key::kGenCsv, env.GenCsv);
  ini.WriteString(key::kAppSection, key::kCsvSep, env.CsvSep);
  return 0;
}

StatusCode LoadSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window, ActionSwitches& actions) {
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  const TMemIniFile& ini = store.Ini();
  window = ReadWindowPlacement(ini, {def::kWinLeft, def::kWinTop, def::kWinWidth, def::kWinHeight});
  env.Station = ini.ReadInteger(key::kMainSection, key::kStation, def::kStation);
  // A name relative to the program folder, joined as it stands.
  env.MoxConfigPath = env.Drive + env.Dir + ini.ReadString(key::kMainSection, key::kMoxConfigFile, "");
  env.ComAutoOpen = ini.ReadBool(key::kMainSection, key::kComAutoOpen, def::kComAutoOpen);
  env.ComAutoReopen = ini.ReadBool(key::kMainSection, key::kComAutoReopen, def::kComAutoReopen);
  ReadAppSettings(ini, env, actions);
  return kStatusOk;
}

StatusCode SaveSettings(const std::string& path, const TGlobEnv& env, const WindowPlacement& window) {
  // Read anew, so that keys this program does not write keep what the file holds now.
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  TMemIniFile& ini = store.Ini();
  ini.WriteInteger(key::kAppSection, key::kLanguage, env.LangSlot);
  WriteWindowPlacement(ini, window);
  ini.WriteBool(key::kMainSection, key::kComAutoOpen, env.ComAutoOpen);
  ini.WriteInteger(key::kMainSection, key::kStation, env.Station);
  WriteAppSettings(ini, env);
  return store.Save(path);
}

}  // namespace extractor
