#include "extractor/forms/comm_config_access.h"

#include "comm/config/comm_config_file.h"
#include "comm/port/mpl_com_port.h"
#include "shared/message_format.h"

namespace extractor {

namespace {
constexpr int kIdUnreadConfigValue = 40408;
constexpr int kIdUnreadStationChannel = 40409;
}  // namespace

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

void TellUnreadPortConfigValues(const TGlobEnv& env, LogMemo* memo) {
  for (const CommConfigUnreadValue& v : UnreadCommConfigValues(env.MoxConfigPath)) {
    // A station's line names the station by its key.
    const std::string text =
        v.leftOutOnSave
            ? FormatMessageText(kIdUnreadStationChannel, {env.MoxConfigPath, v.section, v.key, v.value, v.key})
            : FormatMessageText(kIdUnreadConfigValue, {env.MoxConfigPath, v.section, v.key, v.value,
                                                       std::to_string(v.defaultNumber)});
    LogEvent(text, memo);
  }
}

}  // namespace extractor
