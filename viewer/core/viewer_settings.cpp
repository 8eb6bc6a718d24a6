#include "viewer/core/viewer_settings.h"

#include <filesystem>

#include "platform/files.h"
#include "shared/catalog_messages.h"
#include "shared/ini_database.h"
#include "viewer/core/settings_keys.h"

namespace viewer {

namespace key = settings_key;
namespace def = settings_default;

namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Collect and report folders: a value is taken as written (with a trailing '/'); an empty
// one becomes the default folder under the home folder, created with all its levels. A
// default collect folder that cannot be made leaves the setting empty, which processing
// refuses; a default report folder keeps its path and fails when the report is saved.
// The default folders under the home folder.
constexpr const char* kCollectFolderName = "DATA";
constexpr const char* kReportFolderName = "REPORT";

std::string HomeFolder(const char* name) { return platform::HomeSystemFolder() + name + "/"; }

std::string ResolveHomeFolder(const std::string& value, const char* name, StatusCode failure, bool emptyOnFailure,
                              OperatorPort& op) {
  if (!value.empty()) return WithSeparator(value);
  std::string folder = HomeFolder(name);
  if (!platform::DirectoryExists(folder) && platform::CreateDirectories(folder) != 0) {
    op.Tell(failure);
    if (emptyOnFailure) return std::string();
  }
  return folder;
}

// Data, error and back-up folders: inside the program folder (an absolute value is taken as
// it stands), without trailing '/', created when missing (one level). An empty value stays
// empty: processing refuses to run rather than work in the program folder itself.
std::string ResolveProgramFolder(const std::string& value, const std::string& programDir, StatusCode failure,
                                 OperatorPort& op) {
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return folder;
  if (folder.front() != '/') folder = programDir + folder;
  if (!platform::DirectoryExists(folder) && platform::CreateDirectory(folder) != 0) op.Tell(failure);
  return folder;
}

}  // namespace

StatusCode ReadAppSettings(const TMemIniFile& ini, TGlobEnv& env, OperatorPort& op) {
  env.AppName = ini.ReadString(key::kAppSection, key::kAppName, "");
  if (env.AppName != MessageText(kIdProgramName)) return kIdInvalidSettingsFile;
  ReadSettingsKeys(ini, AppSettingsKeys(), env);
  const std::string programDir = env.Drive + env.Dir;
  env.SearchFolder = ResolveHomeFolder(env.SearchFolder, kCollectFolderName, kIdCollectDirNotCreated, true, op);
  env.ReportDir = ResolveHomeFolder(env.ReportDir, kReportFolderName, kIdReportDirNotCreated, false, op);
  env.DataDir = ResolveProgramFolder(env.DataDir, programDir, kIdDataDirNotCreated, op);
  env.ErrDir = ResolveProgramFolder(env.ErrDir, programDir, kIdErrDirNotCreated, op);
  env.BackDir = ResolveProgramFolder(env.BackDir, programDir, kIdBackDirNotCreated, op);
  return kStatusOk;
}

StatusCode WriteAppSettings(TMemIniFile& ini, const TGlobEnv& env) {
  // A default folder is stored as the empty value that stands for it, so that it follows the
  // home folder of every run: a run with HOME set elsewhere leaves its folders behind it.
  TGlobEnv stored = env;
  if (stored.SearchFolder == HomeFolder(kCollectFolderName)) stored.SearchFolder.clear();
  if (stored.ReportDir == HomeFolder(kReportFolderName)) stored.ReportDir.clear();
  WriteSettingsKeys(ini, AppSettingsKeys(), stored);
  return kStatusOk;
}

StatusCode LoadSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window, OperatorPort& op) {
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  window = ReadWindowPlacement(store.Ini(), {def::kWinLeft, def::kWinTop, def::kWinWidth, def::kWinHeight});
  return ReadAppSettings(store.Ini(), env, op);
}

StatusCode SaveSettings(const std::string& path, const TGlobEnv& env, const WindowPlacement& window) {
  // Read anew, so that keys this program does not write keep what the file holds now.
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  WriteWindowPlacement(store.Ini(), window);
  WriteAppSettings(store.Ini(), env);
  return store.Save(path);
}

std::string ConfigurationName(const std::string& path) { return std::filesystem::path(path).stem().string(); }

StatusCode LoadConfiguration(const std::string& path, TGlobEnv& env, OperatorPort& op) {
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  // Read into a copy, so that a refused file changes nothing but AppName.
  TGlobEnv loaded = env;
  StatusCode status = ReadAppSettings(store.Ini(), loaded, op);
  if (status != kStatusOk) {
    env.AppName = loaded.AppName;
    return status;
  }
  env = loaded;
  env.CfgName = ConfigurationName(path);
  return kStatusOk;
}

StatusCode SaveConfigurationAs(const std::string& newPath, TGlobEnv& env, OperatorPort& op) {
  {
    TIniDataBase store(env.SettingsPath);
    if (store.Status() != kStatusOk) return store.Status();
    TGlobEnv named = env;
    named.CfgName = ConfigurationName(newPath);
    WriteAppSettings(store.Ini(), named);
    if (StatusCode status = store.Save(env.SettingsPath); status != kStatusOk) return status;
    env.CfgName = named.CfgName;
  }
  if (int error = platform::CopyFileTo(env.SettingsPath, newPath, true); error != 0) {
    SetMessageParam(0, newPath);
    return OsErrorStatus(error);
  }
  return LoadConfiguration(newPath, env, op);
}

StatusCode CheckOptions(bool serviceMode, bool deleteCollected) {
  return serviceMode && !deleteCollected ? kIdServiceNeedsDelete : kStatusOk;
}

std::string FolderWithSeparator(const std::string& text) { return WithSeparator(text); }

}  // namespace viewer
