/*
 * Reads, checks and writes the communication configuration file. A load clears the record, reads
 * the server keys, the channel sections and the station map, lets an optional set-up callback work
 * on the open file, reads the port keys and derives the transport. The range checks run only when
 * reading raised no failure. A save rewrites an existing file in place: it erases every channel
 * section and the PLC_ID section before writing the current ones, so entries the record no longer
 * holds cannot survive. A separate scan lists the values in a file that cannot be read.
 */
#include "comm/config/comm_config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "comm/config/comm_config_keys.h"
#include "comm/net/ip_address.h"
#include "platform/files.h"

namespace {

// When absolute() fails, the path goes on unchanged, so the file checks still see the path as
// given.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

// Stops at the first NUL or after N bytes, so a field with no terminator still yields at most N
// bytes of text.
template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Only the first byte is looked at; a field of spaces counts as filled.
bool IsEmpty(const char* text) { return text[0] == '\0'; }

// A dotted IPv4 address of four parts, each 0..255.
template <std::size_t N>
bool IsIpAddressText(const char (&field)[N]) {
  // The parsed address is dropped; only a zero result from ParseIpAddress counts.
  std::uint32_t address;
  return ParseIpAddress(TextOf(field), &address) == 0;
}

// Reads the channel sections (a gap ends the list) and the station map; kCfgTextOverflow when
// a channel's address was too long, else 0.
StatusCode ReadChannels(const IniFile& ini, TCommConfig& c) {
  // A failing channel still counts and reading goes on; the last failure is returned. With
  // CHANNEL_00, CHANNEL_01 and CHANNEL_03, channelCount becomes 2 and CHANNEL_03 is never read.
  StatusCode status = kStatusOk;
  for (int n = 0; n < kMaxEthChannels; ++n) {
    std::string section = ChannelSectionName(n);
    if (!ini.SectionExists(section)) break;
    if (StatusCode failure = ReadCommConfigKeys(ini, CommChannelKeys(), section.c_str(), c.ethChannel[n]);
        failure != kStatusOk)
      status = failure;
    c.channelCount = n + 1;
  }
  // Without the PLC_ID section every station maps to -1; with it, a station that has no key also
  // gets -1.
  bool mapped = ini.SectionExists(kPlcIdSection);
  for (int p = 0; p < kPlcMapSize; ++p)
    c.plcChannel[p] = mapped ? ini.ReadInteger(kPlcIdSection, PlcKeyName(p), -1) : -1;
  return status;
}

// Both bounds are inclusive: Outside(5, 1, 5) is false and Outside(6, 1, 5) is true.
bool Outside(std::int32_t value, std::int32_t low, std::int32_t high) { return value < low || value > high; }

// Scans all 1024 station entries, so checking the channels costs channelCount times 1024
// comparisons.
bool ChannelInUse(const TCommConfig& c, int channel) {
  return std::find(std::begin(c.plcChannel), std::end(c.plcChannel), channel) != std::end(c.plcChannel);
}

}  // namespace

// Index 3 gives "CHANNEL_03"; from 100 on the number has three digits.
std::string ChannelSectionName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", "CHANNEL_", index);
  return name;
}

// Zero-padded to three digits: 7 gives "007" and 123 gives "123".
std::string PlcKeyName(int plc) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d", plc);
  return name;
}

// Every entry starts at -1. A key that is not an integer ends the read at once. A key outside
// 1..1023 is flagged and skipped, while the other keys are still filled in. Values are stored
// without a range check.
StatusCode ReadPlcIdSection(const IniFile& ini, int* table) {
  std::fill(table, table + kPlcMapSize, -1);
  StatusCode status = kStatusOk;
  for (const std::string& key : ini.Keys(kPlcIdSection)) {
    int plc;
    if (!IniFile::ParseInteger(key, plc)) return kCfgPlcIdFailed;
    if (plc < 1 || plc >= kPlcMapSize) {
      status = kCfgPlcIdFailed;
      continue;
    }
    table[plc] = ini.ReadInteger(kPlcIdSection, key, -1);
  }
  return status;
}

namespace {

// Every failure replaces the status and the reading goes on; the last one is returned.
StatusCode ReadCommConfigIni(const IniFile& ini, TCommConfig& config, const CommConfigChannelSetUp& channelSetUp) {
  // Cleared first, so every field the file lacks stays zero, including the channel entries from
  // channelCount on.
  ClearCommConfig(config);
  StatusCode status = kStatusOk;
  // Later failures overwrite earlier ones, so the status returned is the last failure met.
  auto step = [&status](StatusCode failure) {
    if (failure != kStatusOk) status = failure;
  };
  step(ReadCommConfigKeys(ini, CommServerKeys(), config));
  step(ReadChannels(ini, config));
  // The callback runs after the channels and the station map are read and before the port keys, so
  // it sees only that part of the record filled.
  if (channelSetUp) step(channelSetUp(ini, config));
  step(ReadCommConfigKeys(ini, CommPortKeys(), config));
  // The transport is always derived from pcpsTCP and never read from the file.
  config.transport = config.pcpsTCP ? kTransportEthernet : kTransportSerial;
  // This step comes last, so a missing port section replaces any earlier failure.
  if (!ini.SectionExists(kPcPortSection)) step(kCfgNoPortSection);
  return status;
}

}  // namespace

StatusCode LoadCommConfigFile(const std::string& path, TCommConfig& config,
                              const CommConfigChannelSetUp& channelSetUp) {
  std::string full = AbsolutePath(path);
  IniFile ini;
  // Missing and unloadable files give the same status.
  if (!platform::FileExists(full) || IniFile::Load(full, ini) != 0) return kCfgFileNotAccessible;
  StatusCode status = ReadCommConfigIni(ini, config, channelSetUp);
  // A read failure is returned in place of the range checks, so a record with read faults is never
  // range-checked.
  return status != kStatusOk ? status : CheckCommConfig(config);
}

// Returns an empty list when the file cannot be loaded. Channel sections are scanned up to the
// first gap, as a load reads them.
std::vector<CommConfigUnreadValue> UnreadCommConfigValues(const std::string& path) {
  std::vector<CommConfigUnreadValue> unread;
  IniFile ini;
  if (IniFile::Load(AbsolutePath(path), ini) != 0) return unread;
  FindUnreadCommConfigValues(ini, CommServerKeys(), unread);
  for (int n = 0; n < kMaxEthChannels; ++n) {
    const std::string section = ChannelSectionName(n);
    if (!ini.SectionExists(section)) break;
    FindUnreadCommConfigValues(ini, CommChannelKeys(), section.c_str(), unread);
  }
  for (const std::string& key : ini.Keys(kPlcIdSection)) {
    const std::string value = ini.ReadString(kPlcIdSection, key, "");
    int channel;
    // A station value that is not an integer is reported with its raw text.
    if (!IniFile::ParseInteger(value, channel)) unread.push_back({kPlcIdSection, key, value, -1, true});
  }
  FindUnreadCommConfigValues(ini, CommPortKeys(), unread);
  return unread;
}

// Only statuses drawn from the file's contents are listed; access and OS failures such as
// kCfgFileNotAccessible are not.
bool IsCommConfigContentFault(StatusCode status) {
  static constexpr StatusCode kContentFaults[] = {
      kMoxInvalidPort,          kCfgInvalidBaud,          kCfgInvalidParity,           kCfgInvalidStopBits,
      kCfgInvalidDataBits,      kCfgInvalidModemPort,     kCfgTextOverflow,            kCfgServerPortMissing,
      kCfgServerClassMissing,   kCfgServerNameMissing,    kCfgInvalidTimeout,          kCfgInvalidRetry,
      kCfgConnectAboveResponse, kCfgServerNotAboveResponse, kCfgInvalidFrameLength,    kCfgInvalidDelay,
      kCfgInvalidNullBytes,     kCfgInvalidCarrierAddedTime, kCfgInvalidCarrierOffTime, kCfgInvalidShortModemTmo,
      kCfgNoPortSection,        kCfgInvalidFailsToReset,  kCfgPhoneMissing,            kCfgModemStringMissing,
      kCfgPlcIdFailed,          kCfgInvalidIpAddress};
  return std::find(std::begin(kContentFaults), std::end(kContentFaults), status) != std::end(kContentFaults);
}

StatusCode SaveCommConfigFile(const std::string& path, const TCommConfig& c) {
  std::string full = AbsolutePath(path);
  // Saving never creates a file. The existing one is loaded, so sections and keys the writer does
  // not touch are kept.
  if (!platform::FileExists(full)) return kCfgSaveFileNotFound;
  IniFile ini;
  if (int rc = IniFile::Load(full, ini); rc != 0) return OsErrorStatus(rc);

  WriteCommConfigKeys(ini, CommServerKeys(), c);
  // Every channel section goes, gaps or not, so no channel of an older set can come back.
  for (int n = 0; n < kMaxEthChannels; ++n) ini.EraseSection(ChannelSectionName(n));
  // Clamped to 0..64, so a negative count writes no channel section.
  int channels = std::clamp(c.channelCount, 0, kMaxEthChannels);
  for (int n = 0; n < channels; ++n)
    WriteCommConfigKeys(ini, CommChannelKeys(), ChannelSectionName(n).c_str(), c.ethChannel[n]);
  ini.EraseSection(kPlcIdSection);
  // Only mapped stations are written: plcChannel[5] == 2 writes the key "005" with 2.
  for (int p = 0; p < kPlcMapSize; ++p)
    if (c.plcChannel[p] != -1) ini.WriteInteger(kPlcIdSection, PlcKeyName(p), c.plcChannel[p]);
  WriteCommConfigKeys(ini, CommPortKeys(), c);

  if (int rc = ini.Save(full); rc != 0) return OsErrorStatus(rc);
  return kStatusOk;
}

// The checks run in a fixed order and the first failure is returned, so one call reports only one
// fault.
StatusCode CheckCommConfig(const TCommConfig& c) {
  if (c.M_USE_MOX_SERVER) {
    // A TCP port is 1..65535; anything else would be cut to another port.
    if (Outside(c.M_SERVER_PORT, 1, 65535)) return kCfgServerPortMissing;
    // The class and the name are required only when a server file is named.
    if (!IsEmpty(c.M_MOX_SERVER_FILE) && IsEmpty(c.M_MOX_SERVER_CLASS)) return kCfgServerClassMissing;
    if (!IsEmpty(c.M_MOX_SERVER_FILE) && IsEmpty(c.M_MOX_SERVER_NAME)) return kCfgServerNameMissing;
    if (!IsEmpty(c.M_SERVER_IPADD) && !IsIpAddressText(c.M_SERVER_IPADD)) return kCfgInvalidIpAddress;
  }
  if (Outside(c.pcpsRespThreadTmo, 1, 60000)) return kCfgInvalidTimeout;
  if (Outside(c.pcpsDlyStartTransmition, 0, 60000)) return kCfgInvalidDelay;
  if (Outside(c.MAX_DATA_FRAME_LEN, 49, 249)) return kCfgInvalidFrameLength;
  if (c.pcpsFailFramesToReset < 5) return kCfgInvalidFailsToReset;
  if (Outside(c.pcpsMoxConnectionRetry, 1, 5)) return kCfgInvalidRetry;
  if (Outside(c.pcpsMoxConexTmo, 1, 60000)) return kCfgInvalidTimeout;
  if (Outside(c.pcpsMoxComRetry, 1, 5)) return kCfgInvalidRetry;
  if (Outside(c.pcpsMoxRespTmo, 1, 60000)) return kCfgInvalidTimeout;
  // The time-outs must keep the order ConexTmo <= RespTmo < RespThreadTmo. For example, conex 3000
  // with resp 2000 fails here, and resp 5000 with thread 5000 fails on the next line.
  if (c.pcpsMoxRespTmo < c.pcpsMoxConexTmo) return kCfgConnectAboveResponse;
  if (c.pcpsMoxRespTmo >= c.pcpsRespThreadTmo) return kCfgServerNotAboveResponse;

  // Ethernet returns before any serial check; a channel that no station maps to may hold any
  // address text.
  if (c.transport == kTransportEthernet) {
    // The serial keys do not matter on Ethernet; the address of every channel in use does.
    int channels = std::clamp(c.channelCount, 0, kMaxEthChannels);
    for (int n = 0; n < channels; ++n)
      if (ChannelInUse(c, n) && !IsIpAddressText(c.ethChannel[n].IP)) return kCfgInvalidIpAddress;
    return kStatusOk;
  }

  // Only these exact rates pass; 14400, for example, gives kCfgInvalidBaud.
  static constexpr std::int32_t kBauds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  // The COM port is checked even when a modem is used and its port is the one opened.
  if (Outside(c.pcpsPort, 1, 256)) return kMoxInvalidPort;
  if (std::find(std::begin(kBauds), std::end(kBauds), c.pcpsBaud) == std::end(kBauds)) return kCfgInvalidBaud;
  if (Outside(c.pcpsParity, 0, 4)) return kCfgInvalidParity;
  if (Outside(c.pcpsStopBits, 1, 2)) return kCfgInvalidStopBits;
  if (Outside(c.pcpsDataBits, 5, 8)) return kCfgInvalidDataBits;
  if (c.pcpsModemSuport && Outside(c.pcpsModemPort, 1, 256)) return kCfgInvalidModemPort;
  // A phone number is needed only when the modem dials automatically.
  if (c.pcpsModemSuport && c.pcpsAutoConnect && IsEmpty(c.pcpsPhone)) return kCfgPhoneMissing;
  if (Outside(c.pcpsRadioExtraBytes, 0, 10) || Outside(c.pcpsRS485ExtraBytes, 0, 10)) return kCfgInvalidNullBytes;
  if (Outside(c.pcpsRadioRTSExtTime, 0, 200) || Outside(c.pcpsRS485RTSExtTime, 0, 200))
    return kCfgInvalidCarrierAddedTime;
  if (Outside(c.pcpsRadioRemCarrierOffTime, 0, 200) || Outside(c.pcpsRS485RemRtsOffTime, 0, 200))
    return kCfgInvalidCarrierOffTime;
  if (c.pcpsModemSuport) {
    // Every modem string must be filled in; the first empty one fails the check.
    for (const char* text : {c.pcpsModemCheckString, c.pcpsModemResetString, c.pcpsModemInitString,
                             c.pcpsModemDialString, c.pcpsModemExitString, c.pcpsModemHangupString,
                             c.pcpsModemAnswerString})
      if (IsEmpty(text)) return kCfgModemStringMissing;
    // The modem's replies are read in slices of this wait: it must be a real wait.
    if (c.pcpsShortModemTmo < 1) return kCfgInvalidShortModemTmo;
  }
  return kStatusOk;
}
