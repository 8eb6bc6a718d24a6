#include "viewer/core/viewer_settings.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/system_info.h"
#include "shared/catalog_messages.h"
#include "shared/ini_database.h"
#include "shared/settings_status.h"
#include "viewer/core/settings_keys.h"

namespace viewer {

namespace key = settings_key;
namespace def = settings_default;

namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The default folders under the home folder.
constexpr const char* kCollectFolderName = "DATA";
constexpr const char* kReportFolderName = "REPORT";

std::string HomeFolder(const char* name) { return platform::HomeSystemFolder() + name + "/"; }

// Collect and report folders: a value is taken as written (with a trailing '/'); an empty one
// is the default folder under the home folder.
std::string HomeFolderSetting(const std::string& value, const char* name) {
  return value.empty() ? HomeFolder(name) : WithSeparator(value);
}

// Data, error and back-up folders: inside the program folder (an absolute value is taken as it
// stands), without trailing '/'. An empty value stays empty: processing refuses to run rather
// than work in the program folder itself.
std::string ProgramFolderSetting(const std::string& value, const std::string& programDir) {
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && folder.front() != '/') folder = programDir + folder;
  return folder;
}

// A default collect or report folder is made with all its levels; a folder as written is
// neither tested nor made. One that cannot be made is said, with its setting, the folder and
// why: a default collect folder is then left empty, which processing refuses, while a default
// report folder keeps its path and fails when a report is saved.
void MakeDefaultFolder(std::string& folder, bool isDefault, StatusCode failure, const char* setting,
                       bool emptyOnFailure, OperatorPort& op) {
  if (!isDefault || platform::DirectoryExists(folder)) return;
  const int error = platform::CreateDirectories(folder);
  if (error == 0) return;
  op.Tell(failure, {setting, folder, platform::SystemErrorText(error)});
  if (emptyOnFailure) folder.clear();
}

// A data, error or back-up folder is made when missing (one level: its parent must exist).
void MakeProgramFolder(const std::string& folder, StatusCode failure, const char* setting, OperatorPort& op) {
  if (folder.empty() || platform::DirectoryExists(folder)) return;
  if (const int error = platform::CreateDirectory(folder); error != 0)
    op.Tell(failure, {setting, folder, platform::SystemErrorText(error)});
}

}  // namespace

void ReadFolderSettings(const TMemIniFile& ini, const std::string& programDir, TGlobEnv& env) {
  ReadSettingsKeys(ini, AppSettingsKeys(), env);
  env.SearchFolder = HomeFolderSetting(env.SearchFolder, kCollectFolderName);
  env.ReportDir = HomeFolderSetting(env.ReportDir, kReportFolderName);
  env.DataDir = ProgramFolderSetting(env.DataDir, programDir);
  env.ErrDir = ProgramFolderSetting(env.ErrDir, programDir);
  env.BackDir = ProgramFolderSetting(env.BackDir, programDir);
}

StatusCode CheckFolders(const TGlobEnv& env) {
  // The collect folder's own files are collected into the data folder, and the data folder's own
  // files are processed and filed into the error and back-up folders: a folder inside another
  // is never taken from, one folder under two of these settings is.
  const struct {
    const std::string& folder;
    const char* name;
    const std::string& other;
    const char* otherName;
  } pairs[] = {
      {env.DataDir, key::kDataDir, env.SearchFolder, key::kSearchFolder},
      {env.ErrDir, key::kErrDir, env.SearchFolder, key::kSearchFolder},
      {env.BackDir, key::kBackDir, env.SearchFolder, key::kSearchFolder},
      {env.ErrDir, key::kErrDir, env.DataDir, key::kDataDir},
      {env.BackDir, key::kBackDir, env.DataDir, key::kDataDir},
  };
  for (const auto& p : pairs) {
    if (!platform::IsSameFolder(p.folder, p.other)) continue;
    SetMessageParam(0, std::string(p.name) + " (" + p.folder + ")");
    SetMessageParam(1, std::string(p.otherName) + " (" + p.other + ")");
    return kIdFoldersFeedBack;
  }
  return kStatusOk;
}

StatusCode ReadAppSettings(const TMemIniFile& ini, TGlobEnv& env, OperatorPort& op) {
  env.AppName = ini.ReadString(key::kAppSection, key::kAppName, "");
  if (env.AppName != MessageText(kIdProgramName)) return kIdInvalidSettingsFile;
  ReadFolderSettings(ini, env.Drive + env.Dir, env);
  // Refused before any folder is made.
  if (StatusCode status = CheckFolders(env); status != kStatusOk) return status;
  MakeDefaultFolder(env.SearchFolder, ini.ReadString(key::kAppSection, key::kSearchFolder, "").empty(),
                    kIdCollectDirNotCreated, key::kSearchFolder, true, op);
  MakeDefaultFolder(env.ReportDir, ini.ReadString(key::kAppSection, key::kReportDir, "").empty(),
                    kIdReportDirNotCreated, key::kReportDir, false, op);
  MakeProgramFolder(env.DataDir, kIdDataDirNotCreated, key::kDataDir, op);
  MakeProgramFolder(env.ErrDir, kIdErrDirNotCreated, key::kErrDir, op);
  MakeProgramFolder(env.BackDir, kIdBackDirNotCreated, key::kBackDir, op);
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

namespace {

// The start's operator: keeps the first folder failure told while the settings are read, with
// its arguments (the setting, the folder, why), and shows nothing.
class StartFolderFailures final : public OperatorPort {
 public:
  MessageResult Ask(int, const std::vector<std::string>&, int) override { return mrNo; }
  void Tell(int id, const std::vector<std::string>& args) override {
    if (first_ == kStatusOk) {
      first_ = id;
      args_ = args;
    }
  }
  void TellApart(int id, const std::string&) override { Tell(id, {}); }

  // kIdFolderNotMade naming the first folder that could not be made, or 0.
  StatusCode Status() const {
    if (first_ == kStatusOk) return kStatusOk;
    const auto arg = [this](std::size_t i) { return i < args_.size() ? args_[i] : std::string(); };
    SetMessageParam(0, arg(0) + " (" + arg(1) + ")");
    SetMessageParam(1, arg(2));
    return kIdFolderNotMade;
  }

 private:
  StatusCode first_ = kStatusOk;
  std::vector<std::string> args_;
};

}  // namespace

StatusCode LoadStartSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window) {
  // The path that was tried, in full, whatever folder the program was started from.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::string file = ec ? path : absolute.string();
  StartFolderFailures folders;
  const StatusCode status = LoadSettings(file, env, window, folders);
  if (status == kStatusOk) return folders.Status();
  // These name their file or folders themselves.
  if (status == kStFileNotFound || status == kIdFoldersFeedBack) return status;
  SetMessageParam(0, MessageText(status));
  SetMessageParam(1, file);
  return kIdSettingsFileRefused;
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

StatusCode LoadConfiguration(const std::string& path, TGlobEnv& env, OperatorPort& op,
                             const SettingsAcceptance& accept) {
  TIniDataBase store(path);
  if (store.Status() != kStatusOk) return store.Status();
  // Read into a copy, so that a refused file changes nothing but AppName.
  TGlobEnv loaded = env;
  StatusCode status = ReadAppSettings(store.Ini(), loaded, op);
  if (status == kStatusOk && accept) status = accept(loaded);
  if (status != kStatusOk) {
    env.AppName = loaded.AppName;
    return status;
  }
  env = loaded;
  env.CfgName = ConfigurationName(path);
  return kStatusOk;
}

StatusCode SaveConfigurationAs(const std::string& newPath, TGlobEnv& env, OperatorPort& op,
                               const SettingsAcceptance& accept) {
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
  return LoadConfiguration(newPath, env, op, accept);
}

StatusCode CheckOptions(bool serviceMode, bool deleteCollected) {
  return serviceMode && !deleteCollected ? kIdServiceNeedsDelete : kStatusOk;
}

std::string FolderWithSeparator(const std::string& text) { return WithSeparator(text); }

}  // namespace viewer
