#pragma once
#include <algorithm>
#include <array>
#include <string>

#include "comm/config/comm_config.h"
#include "comm/config/comm_config_file.h"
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
// channel built gives kCfgPlcIdFailed. Needs of the driver:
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
  driver.SetPortNumber(LinePortNumber(config));
  driver.SetBaud(config.pcpsBaud);
  driver.SetParity(config.pcpsParity);
  driver.SetStopBits(config.pcpsStopBits);
  driver.SetDataBits(config.pcpsDataBits);
  driver.SetRs485(config.pcpsRS485Suport != 0);
  driver.SetModem(config.pcpsModemSuport != 0);
  driver.SetRadio(config.pcpsDataRadioSuport != 0);
}

// Loads a configuration file into `config` the way the modem driver does. A load for opening
// the link builds the channel objects when the driver has none yet and, when it succeeds,
// switches the driver to the transport of the record; any successful load marks the driver
// as having loaded a configuration. Needs of the driver, besides those of SetUpCommChannels:
//   void SelectTransport(bool ethernet)     closes what is open on the transport it leaves
//   void SetConfigLoaded()
template <class Driver>
StatusCode LoadDriverCommConfig(Driver& driver, const std::string& path, TCommConfig& config,
                                CommConfigLoad purpose) {
  bool opening = purpose == CommConfigLoad::OpenLink;
  CommConfigChannelSetUp setUp;
  if (opening && driver.ChannelCount() == 0)
    setUp = [&driver](const IniFile& ini, const TCommConfig& read) { return SetUpCommChannels(driver, ini, read); };
  StatusCode status = LoadCommConfigFile(path, config, setUp);
  if (status != kStatusOk) return status;
  // Switched only now, so that a failed load leaves the driver on the transport it had.
  if (opening) driver.SelectTransport(config.transport == kTransportEthernet);
  driver.SetConfigLoaded();
  return status;
}

// Makes `config` (or, when none is given, the configuration last loaded) the driver's live
// configuration and programs its serial line from it; Ethernet channels take their values from
// their own objects. With nothing to apply it throws Failure(kCfgNoParameters, 0) (the driver's
// communication exception). Needs of the driver, besides those of ProgramSerialLine:
//   TCommConfig& LiveConfig(), bool ConfigLoaded() const, void SetConfigApplied()
template <class Failure, class Driver>
void ApplyDriverCommConfig(Driver& driver, const TCommConfig* config) {
  if (config != nullptr)
    driver.LiveConfig() = *config;
  else if (!driver.ConfigLoaded())
    throw Failure(kCfgNoParameters, 0);
  driver.SetConfigApplied();
  if (driver.LiveConfig().transport == kTransportEthernet) return;
  ProgramSerialLine(driver, driver.LiveConfig());
}
