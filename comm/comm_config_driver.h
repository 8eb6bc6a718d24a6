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

// Builds the driver's channel objects while a configuration is loaded: reads the PLC_ID map
// from the open file, adds one channel object for each channel of the record (those of the
// sections CHANNEL_00, CHANNEL_01, ... up to the first gap), each marked used when some station
// is mapped to it, then maps the stations to their channels. A map entry that names no
// channel built gives 19401. Needs of the driver:
//   StatusCode AddChannel(const TEthChannelConfig&, bool used)
//   StatusCode MapPlcChannels(const int* table)            table of kPlcMapSize entries
//   int ChannelCount() const
template <class Driver>
StatusCode SetUpCommChannels(Driver& driver, const IniFile& ini, const TCommConfig& config) {
  std::array<int, kPlcMapSize> map;
  if (StatusCode failure = ReadPlcIdSection(ini, map.data()); failure != 0) return failure;
  StatusCode status = kStatusOk;
  int channels = std::clamp(config.channelCount, 0, kMaxEthChannels);
  for (int n = 0; n < channels; ++n) {
    bool used = std::find(map.begin(), map.end(), n) != map.end();
    if (StatusCode failure = driver.AddChannel(config.ethChannel[n], used); failure != 0) {
      status = failure;
      break;
    }
  }
  if (StatusCode failure = driver.MapPlcChannels(map.data()); failure != 0) status = failure;
  for (int channel : map)
    if (channel >= driver.ChannelCount()) status = kCfgPlcIdFailed;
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
