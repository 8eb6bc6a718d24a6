#pragma once
#include "comm/config/comm_config.h"
#include "extractor/core/glob_env.h"
#include "shared/event_log.h"
#include "shared/status_code.h"

namespace extractor {

// Reads and writes the communication configuration file of the environment for a dialog:
// through the port's worker when there is a port, else through the file functions directly,
// so that the configuration can still be mended when no port could be made. A failed read
// leaves in the record what the file holds: the keys read, defaults for the others.
StatusCode ReadPortConfig(const TGlobEnv& env, TCommConfig& config);
StatusCode WritePortConfig(const TGlobEnv& env, const TCommConfig& config);

// A line in the memo and the log for each value of the file that cannot be read (40408, with the
// section, the key, the value and the default): the port runs on the default, and the next
// save of the file (a rate the baud search writes, a dialog's confirm) writes the default in its
// place. A station's line of PLC_ID gets 40409 instead: the station has no channel, and the next
// save leaves the line out.
void TellUnreadPortConfigValues(const TGlobEnv& env, LogMemo* memo);

}  // namespace extractor
