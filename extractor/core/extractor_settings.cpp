#include "extractor/core/extractor_settings.h"

#include "extractor/core/settings_keys.h"
#include "platform/files.h"
#include "shared/ini_database.h"
#include "shared/script_file.h"

namespace extractor {

namespace key = settings_key;
namespace def = settings_default;

std::string ResolveViewerDir(const std::string& value, OperatorPort& op) {
  // Names are appended to the folder: a value without its trailing separator is still a folder.
  if (!value.empty()) return value.back() == '/' ? value : value + '/';
  std::string folder = platform::HomeDataFolder();
  if (!platform::DirectoryExists(folder) && platform::CreateDirectories(folder) != 0) {
    op.Tell(kIdViewerDirNotCreated);
    return std::string();
  }
  return folder;
}

int ReadAppSettings(const TMemIniFile& ini, TGlobEnv& env, ActionSwitches& actions, OperatorPort& op) {
  ReadSettingsKeys(ini, AppSettingsKeys(), env);
  env.ViewerDir = ResolveViewerDir(ini.ReadString(key::kAppSection, key::kViewerDir, ""), op);
  ReadSettingsKeys(ini, ActionSwitchKeys(), actions);
  return 0;
}

std::string StoredViewerDir(const std::string& folder) {
  // The default folder is stored as the empty value that stands for it, so that it follows the
  // home folder of every run (a run with HOME set elsewhere leaves its folder behind it), and a
  // home folder whose name the settings file cannot carry never makes every save fail.
  return folder == platform::HomeDataFolder() ? std::string() : folder;
}

int WriteAppSettings(TMemIniFile& ini, const TGlobEnv& env) {
  ini.WriteString(key::kAppSection, key::kViewerDir, StoredViewerDir(env.ViewerDir));
  WriteSettingsKeys(ini, AppSettingsKeys(), env);
  return 0;
}

StatusCode LoadSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window, ActionSwitches& actions,
                        OperatorPort& op) {
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  const TMemIniFile& ini = store.Ini();
  window = ReadWindowPlacement(ini, {def::kWinLeft, def::kWinTop, def::kWinWidth, def::kWinHeight});
  ReadSettingsKeys(ini, MainSettingsKeys(), env);
  // A name relative to the program folder, joined as it stands.
  env.MoxConfigPath = env.Drive + env.Dir + ini.ReadString(key::kMainSection, key::kMoxConfigFile, "");
  ReadAppSettings(ini, env, actions, op);
  return kStatusOk;
}

StatusCode SaveSettings(const std::string& path, const TGlobEnv& env, const WindowPlacement& window) {
  // Read anew, so that keys this program does not write keep what the file holds now.
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  TMemIniFile& ini = store.Ini();
  ini.WriteInteger(key::kAppSection, key::kLanguage, env.LangSlot);
  WriteWindowPlacement(ini, window);
  WriteSettingsKeys(ini, MainSettingsKeys(), env);
  WriteAppSettings(ini, env);
  return store.Save(path);
}

}  // namespace extractor
