#include "extractor/forms/comm_config_access.h"

#include "comm/config/comm_config_file.h"
#include "comm/port/mpl_com_port.h"

namespace extractor {

StatusCode ReadPortConfig(const TGlobEnv& env, TCommConfig& config) {
  ClearCommConfig(config);
  if (env.ComPort != nullptr) return env.ComPort->ReadCommConfig(env.MoxConfigPath.c_str(), &config);
  StatusCode status = LoadCommConfigFile(env.MoxConfigPath, config);
  if (status != 0) ClearCommConfig(config);
  return status;
}

StatusCode WritePortConfig(const TGlobEnv& env, const TCommConfig& config) {
  if (env.ComPort != nullptr) return env.ComPort->WriteCommConfig(env.MoxConfigPath.c_str(), &config);
  return SaveCommConfigFile(env.MoxConfigPath, config);
}

}  // namespace extractor
