#pragma once
#include <string>

#include "extractor/core/glob_env.h"
#include "shared/operator_port.h"
#include "shared/status_code.h"
#include "shared/window_placement.h"

class TMemIniFile;

namespace extractor {

using WindowPlacement = ::WindowPlacement;

// Actions that the settings file switches on.
struct ActionSwitches {
  bool sendParameters = false;  // ENA_MAC: acMacFile visible
  bool fifoDump = false;        // ENA_FDUMP: acTest visible
  bool commSetup = false;       // ENA_CFG: acPcComCfg enabled
};

// Reads the settings file into env, the window placement and the action switches. 0, or the
// status of opening the file (kStFileNotFound when it is missing); nothing is read on a
// failure. A default transfer folder that cannot be made is told to `op`.
StatusCode LoadSettings(const std::string& path, TGlobEnv& env, WindowPlacement& window, ActionSwitches& actions,
                        OperatorPort& op);

// Writes back what the program changes during a run; keys it does not write keep their stored
// values. 0, or the status of opening or saving the file; the file is untouched on a failure.
StatusCode SaveSettings(const std::string& path, const TGlobEnv& env, const WindowPlacement& window);

// The APPLICATION_SESSION halves of the two; both return 0.
int ReadAppSettings(const TMemIniFile& ini, TGlobEnv& env, ActionSwitches& actions, OperatorPort& op);
int WriteAppSettings(TMemIniFile& ini, const TGlobEnv& env);

// The VIEWER_DIR value written for the transfer folder `folder`: the folder itself, or the empty
// value that stands for the default folder when it is that one.
std::string StoredViewerDir(const std::string& folder);

// The transfer folder for a VIEWER_DIR value: a value is used as it is, with a trailing '/'
// added when it has none; an empty one gives the default data folder, created when missing (on
// failure kIdViewerDirNotCreated is told to `op` and the folder is empty).
std::string ResolveViewerDir(const std::string& value, OperatorPort& op);

}  // namespace extractor
