// The modem driver's configuration routines: the file and record work is in comm_config_file,
// the steps on the driver in modem_config.h.
#include "comm/driver/asc_modem_drv.h"

#include "comm/driver/modem_config.h"
#include "comm/config/comm_config_file.h"

StatusCode TAscModemDrv::LoadCommConfig(const std::string& path, TCommConfig& config, CommConfigLoad purpose) {
  return LoadDriverCommConfig(*this, path, config, purpose);
}

StatusCode TAscModemDrv::SaveCommConfig(const std::string& path, const TCommConfig& config) {
  return SaveCommConfigFile(path, config);
}

StatusCode TAscModemDrv::CheckCommConfig(const TCommConfig& config) const { return ::CheckCommConfig(config); }

void TAscModemDrv::ApplyCommConfig(const TCommConfig* config) { ApplyDriverCommConfig<EMox>(*this, config); }
