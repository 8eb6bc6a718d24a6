#pragma once
#include <algorithm>
#include <array>
#include <string>

#include "comm/comm_config.h"
#include "comm/comm_config_file.h"
#include "shared/ini_file.h"
#include "shared/status_code.h"

// The steps of loading and applying a configuration that work on the modem driver: building
// its Ethernet channel objects from the file and programming its serial line. They are
// written against the driver's operations by name, so any driver with those operations (the
// modem driver, or a test's stand-in) can run them.

// Why a configuration is loaded. Only opening the link may switch the driver between the
// serial port and the Ethernet channels and build channel objects; reading a configuration
// for the dialog or the baud search leaves the driver as it is.
enum class CommConfigLoad { Read, OpenLink };

// Builds the driver's channel objects from the open configuration file: the PLC_ID map, one
// channel per section CHANNEL_00, CHANNEL_01, ... up to the first gap (at most 64, as many as
// a configuration holds), then the map from station to channel. A map entry that names no
// channel built gives 19401. Needs of the driver:
//   StatusCode ReadPlcIdSection(const IniFile&, int* table)      table of kPlcMapSize entries
//   StatusCode ReadChannelSection(const IniFile&, const std::string& section, bool used)
//   StatusCode MapPlcChannels(const int* table)
template <class Driver>
StatusCode SetUpCommChannels(Driver& driver, const IniFile& ini) {
  std::array<int, kPlcMapSize> map;
  map.fill(-1);
  if (StatusCode failure = driver.ReadPlcIdSection(ini, map.data()); failure != 0) return failure;
  StatusCode status = kStatusOk;
  int built = 0;
  for (int n = 0; n < kMaxEthChannels; ++n) {
    std::string section = ChannelSectionName(n);
    if (!ini.SectionExists(section)) break;
    bool used = std::find(map.begin(), map.end(), n) != map.end();
    if (StatusCode failure = driver.ReadChannelSection(ini, section, used); failure != 0) {
      status = failure;
      break;
    }
    ++built;
  }
  if (StatusCode failure = driver.MapPlcChannels(map.data()); failure != 0) status = failure;
  for (int channel : map)
    if (channel >= built) status = kCfgPlcIdFailed;
  return status;
}

// Programs the serial line of a configuration through the driver's setters, in this order
// (each reopens a port that is open when its value changes): port (the modem's when a modem
// is used), baud rate, parity, stop bits, data bits, RS-485, modem and radio mode.
template <class Driver>
void ProgramSerialLine(Driver& driver, const TCommConfig& config) {
  driver.SetPortNumber(config.pcpsModemSuport ? config.pcpsModemPort : config.pcpsPort);
  driver.SetBaud(config.pcpsBaud);
  driver.SetParity(config.pcpsParity);
  driver.SetStopBits(config.pcpsStopBits);
  driver.SetDataBits(config.pcpsDataBits);
  driver.SetRs485(config.pcpsRS485Suport != 0);
  driver.SetModem(config.pcpsModemSuport != 0);
  driver.SetRadio(config.pcpsDataRadioSuport != 0);
}
