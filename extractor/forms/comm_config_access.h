#pragma once
#include "comm/config/comm_config.h"
#include "extractor/core/glob_env.h"
#include "shared/status_code.h"

namespace extractor {

// Reads and writes the communication configuration file of the environment for a dialog:
// through the port's worker when there is a port, else through the file functions directly,
// so that the configuration can still be mended when no port could be made. A failed read
// leaves in the record what the file holds: the keys read, defaults for the others.
StatusCode ReadPortConfig(const TGlobEnv& env, TCommConfig& config);
StatusCode WritePortConfig(const TGlobEnv& env, const TCommConfig& config);

}  // namespace extractor
