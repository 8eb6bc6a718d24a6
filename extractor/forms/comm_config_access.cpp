#include "extractor/forms/comm_config_access.h"

#include "comm/config/comm_config_file.h"
#include "comm/port/mpl_com_port.h"

namespace extractor {

StatusCode ReadPortConfig(const TGlobEnv& env, TCommConfig& config) {
  if (env.ComPort != nullptr) return env.ComPort->ReadCommConfig(env.MoxConfigPath.c_str(), &config);
  // A file that cannot be read leaves the defaults; a failed load, what it read.
  config = DefaultCommConfig();
  return LoadCommConfigFile(env.MoxConfigPath, config);
}

StatusCode WritePortConfig(const TGlobEnv& env, const TCommConfig& config) {
  if (env.ComPort != nullptr) return env.ComPort->WriteCommConfig(env.MoxConfigPath.c_str(), &config);
  return SaveCommConfigFile(env.MoxConfigPath, config);
}

}  // namespace extractor
