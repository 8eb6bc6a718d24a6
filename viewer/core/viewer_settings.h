#pragma once
#include <functional>
#include <string>

#include "shared/operator_port.h"
#include "shared/status_code.h"
#include "shared/window_placement.h"
#include "viewer/core/glob_env.h"

class TMemIniFile;

namespace viewer {

// Catalog ids of the settings (resources/viewer/settings.txt).
constexpr StatusCode kIdDataDirNotCreated = 40012;    // "Fail to create data folder"
constexpr StatusCode kIdReportDirNotCreated = 40013;  // "Fail to create report folder"
constexpr StatusCode kIdErrDirNotCreated = 40014;     // "Fail to create not processed data folder"
constexpr StatusCode kIdBackDirNotCreated = 40015;    // "Fail to create backup folder for processed data"
constexpr StatusCode kIdServiceNeedsDelete = 40018;   // "When operating as service, the files on collect folder must be deleted"
constexpr StatusCode kIdInvalidSettingsFile = 40019;  // "Invalid configuration file"
constexpr StatusCode kIdCollectDirNotCreated = 40020; // default collect folder could not be made
constexpr StatusCode kIdFoldersFeedBack = 40021;      // "The folder @0@ is the folder @1@: ..."
constexpr StatusCode kIdFolderNotMade = 40022;        // "The folder @0@ cannot be made: @1@"
constexpr StatusCode kIdSettingsFileRefused = 40023;  // "@0@ (settings file @1@)"
// The program's name, which APP_NAME must hold ("K7T_Viewer").
constexpr int kIdProgramName = 63011;

// Reads the window keys and the application section of the start-up settings file. 0, the
// status of opening the file (kStFileNotFound when missing) or kIdInvalidSettingsFile when APP_NAME is not this
// program's (then only AppName changed). A folder that cannot be made is told to `op` while
// reading (kIdCollectDirNotCreated, kIdReportDirNotCreated, kIdDataDirNotCreated, ...), with
// the setting, the folder and why as its arguments.
StatusCode LoadSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window, OperatorPort& op);

// The start's own reading of its settings file: as LoadSettings, but nothing is shown (nobody may
// be there to answer) and every failure names its file or folder. A folder the settings need
// that cannot be made fails the start (kIdFolderNotMade with the setting, the folder and why):
// the program cannot work without it. A failure of the file whose text does not name it comes
// as kIdSettingsFileRefused, the failure's text and the file as its parameters.
StatusCode LoadStartSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window);

// Writes the window keys and the application section back; APP_NAME, DATA_DIR, ERR_DIR,
// BACK_DIR and every key this program does not know keep what the file holds. 0, or the
// status of opening or saving the file; a failure leaves the file untouched.
StatusCode SaveSettings(const std::string& path, const TGlobEnv& env, const WindowPlacement& window);

// The application section alone: kIdInvalidSettingsFile (only AppName read), kIdFoldersFeedBack
// (every key read, no folder made) or 0 with every key read and the folder rules applied.
// Writing returns 0.
StatusCode ReadAppSettings(const TMemIniFile& ini, TGlobEnv& env, OperatorPort& op);

// Reads every key of the application section but APP_NAME and takes the folders as the program
// in `programDir` (with its trailing '/') takes them, without making any.
void ReadFolderSettings(const TMemIniFile& ini, const std::string& programDir, TGlobEnv& env);

// Folders that would feed a pass back into itself: a data, error or back-up folder that is the
// collect folder, or an error or back-up folder that is the data folder (folders compared as
// the system will see them once they are made; one inside another is taken). kIdFoldersFeedBack
// with the two settings and their folders as its parameters, else 0; an empty folder is no such
// folder.
StatusCode CheckFolders(const TGlobEnv& env);
StatusCode WriteAppSettings(TMemIniFile& ini, const TGlobEnv& env);

// The program's last word on settings read from another file, before they are taken (its hold
// on their data folder): 0 takes them, another status refuses them.
using SettingsAcceptance = std::function<StatusCode(const TGlobEnv& loaded)>;

// Takes the application section of another settings file (its window keys are not read).
// On success CfgName becomes the file's name without its extension (dots inside the name
// kept); the caller then updates the caption and the recent-files list. A failure (also one
// `accept` gives) leaves the settings as they were, but for AppName.
StatusCode LoadConfiguration(const std::string& path, TGlobEnv& env, OperatorPort& op,
                             const SettingsAcceptance& accept = {});

// Save As, after the user has agreed to overwrite `newPath`: the settings in use go into the
// start-up file (without window keys) under CfgName = newPath's name, that file is copied to
// newPath and loaded from there (LoadConfiguration). The first failing status is returned;
// a failed copy gives its errno status and loads nothing.
StatusCode SaveConfigurationAs(const std::string& newPath, TGlobEnv& env, OperatorPort& op,
                               const SettingsAcceptance& accept = {});

// The display name of a settings file: its file name without the last extension.
std::string ConfigurationName(const std::string& path);

// The options dialog's check before storing: kIdServiceNeedsDelete for service mode without deleting the
// collected files, else 0.
StatusCode CheckOptions(bool serviceMode, bool deleteCollected);
// A folder as typed into the options dialog: a '/' appended to a non-empty text without one.
std::string FolderWithSeparator(const std::string& text);

}  // namespace viewer
