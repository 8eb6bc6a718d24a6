#include "comm/config/comm_config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "comm/net/ip_address.h"
#include "platform/files.h"

namespace {

// Host of the maker's web gateway, the default of M_WEB_SERVER_NAME.
constexpr char kDefaultWebServerName[] = "gateway.zorvvantora.com.br";

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

bool IsEmpty(const char* text) { return text[0] == '\0'; }

// A dotted IPv4 address of four parts, each 0..255.
template <std::size_t N>
bool IsIpAddressText(const char (&field)[N]) {
  std::uint32_t address;
  return ParseIpAddress(TextOf(field), &address) == 0;
}

// What a load does with a text too long for its field.
enum class Overflow { Refuse, Skip };

class Reader {
 public:
  explicit Reader(const IniFile& ini) : ini_(ini) {}

  StatusCode status = 0;

  void Fail(StatusCode failure) { status = failure; }

  std::int32_t Int(const char* section, const std::string& key, int def) const {
    return ini_.ReadInteger(section, key, def);
  }
  std::int32_t Bool(const char* section, const std::string& key, bool def) const {
    return ini_.ReadBool(section, key, def) ? 1 : 0;
  }

  // A text that does not fit leaves the field empty, as the cleared record has it.
  template <std::size_t N>
  void Text(const char* section, const char* key, const char* def, char (&field)[N], Overflow overflow) {
    std::string text = ini_.ReadString(section, key, def);
    if (text.size() > N - 1) {
      if (overflow == Overflow::Refuse) Fail(kCfgTextOverflow);
      return;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
  }

 private:
  const IniFile& ini_;
};

void ReadServerKeys(Reader& r, TCommConfig& c) {
  c.M_USE_WEB_SERVER = r.Bool(kWebServerSection, "M_USE_WEB_SERVER", false);
  r.Text(kWebServerSection, "M_WEB_SERVER_NAME", kDefaultWebServerName, c.M_WEB_SERVER_NAME, Overflow::Skip);
  c.M_WEB_SERVER_PORT = r.Int(kWebServerSection, "M_WEB_SERVER_PORT", 5000);
  r.Text(kWebServerSection, "M_WEB_LINK_NAME", "", c.M_WEB_LINK_NAME, Overflow::Skip);
  r.Text(kWebServerSection, "M_WEB_USER_NAME", "", c.M_WEB_USER_NAME, Overflow::Skip);

  c.M_USE_MOX_SERVER = r.Bool(kPcServerSection, "M_USE_MOX_SERVER", false);
  r.Text(kPcServerSection, "M_MOX_SERVER_CLASS", "", c.M_MOX_SERVER_CLASS, Overflow::Refuse);
  r.Text(kPcServerSection, "M_MOX_SERVER_NAME", "", c.M_MOX_SERVER_NAME, Overflow::Refuse);
  r.Text(kPcServerSection, "M_MOX_SERVER_FILE", "", c.M_MOX_SERVER_FILE, Overflow::Skip);
  r.Text(kPcServerSection, "M_SERVER_HOST_NAME", "", c.M_SERVER_HOST_NAME, Overflow::Refuse);
  r.Text(kPcServerSection, "M_SERVER_IPADD", "", c.M_SERVER_IPADD, Overflow::Refuse);
  c.M_SERVER_PORT = r.Int(kPcServerSection, "M_SERVER_PORT", 2000);
  c.M_SERVER_TMO = r.Int(kPcServerSection, "M_SERVER_TMO", 5000);
}

void ReadChannels(const IniFile& ini, Reader& r, TCommConfig& c) {
  // A gap ends the list.
  for (int n = 0; n < kMaxEthChannels; ++n) {
    std::string section = ChannelSectionName(n);
    if (!ini.SectionExists(section)) break;
    TEthChannelConfig& ch = c.ethChannel[n];
    const char* s = section.c_str();
    // The address is refused when too long, like the other texts of the file.
    r.Text(s, "IP", "", ch.IP, Overflow::Refuse);
    ch.PORT = r.Int(s, "PORT", 1001);
    ch.UDP = r.Bool(s, "UDP", false);
    ch.BROADCAST = r.Bool(s, "BROADCAST", false);
    ch.pcpsFailFramesToReset = r.Int(s, "pcpsFailFramesToReset", 20);
    ch.pcpsMoxRespTmo = r.Int(s, "pcpsMoxRespTmo", 800);
    ch.pcpsMoxConexTmo = r.Int(s, "pcpsMoxConexTmo", 350);
    ch.pcpsMoxTransmitTimeout = r.Int(s, "pcpsMoxTransmitTimeout", 300);
    c.channelCount = n + 1;
  }
  bool mapped = ini.SectionExists(kPlcIdSection);
  for (int p = 0; p < kPlcMapSize; ++p) c.plcChannel[p] = mapped ? r.Int(kPlcIdSection, PlcKeyName(p), -1) : -1;
}

void ReadPortKeys(Reader& r, TCommConfig& c) {
  const char* s = kPcPortSection;
  c.pcpsRespThreadTmo = r.Int(s, "pcpsRespThreadTmo", 3000);
  c.pcpsPort = r.Int(s, "pcpsPort", 1);
  c.pcpsBaud = r.Int(s, "pcpsBaud", 9600);
  c.pcpsParity = r.Int(s, "pcpsParity", 0);
  c.pcpsStopBits = r.Int(s, "pcpsStopBits", 1);
  c.pcpsDataBits = r.Int(s, "pcpsDataBits", 8);
  c.MAX_DATA_FRAME_LEN = r.Int(s, "MAX_DATA_FRAME_LEN", 249);
  c.pcpsDlyStartTransmition = r.Int(s, "pcpsDlyStartTransmition", 5);
  c.pcpsFailFramesToReset = r.Int(s, "pcpsFailFramesToReset", 20);
  c.pcpsMoxRespTmo = r.Int(s, "pcpsMoxRespTmo", 800);
  c.pcpsMoxConexTmo = r.Int(s, "pcpsMoxConexTmo", 350);
  c.pcpsMoxComRetry = r.Int(s, "pcpsMoxComRetry", 3);
  c.pcpsMoxConnectionRetry = r.Int(s, "pcpsMoxConnectionRetry", 1);
  c.pcpsMoxInterCharTmo = r.Int(s, "pcpsMoxInterCharTmo", 200);
  c.pcpsShortModemTmo = r.Int(s, "pcpsShortModemTmo", 500);
  c.pcpsModemFastResponse = r.Int(s, "pcpsModemFastResponse", 2000);
  c.pcpsModemConnectTmo = r.Int(s, "pcpsModemConnectTmo", 45000);
  c.pcpsModemDiscTmo = r.Int(s, "pcpsModemDiscTmo", 5000);
  c.pcpsAutoConnect = r.Bool(s, "pcpsAutoConnect", false);
  c.pcpsRS485Suport = r.Bool(s, "pcpsRS485Suport", false);
  c.pcpsRS485ExtraBytes = r.Int(s, "pcpsRS485ExtraBytes", 1);
  c.pcpsRS485RemRtsOffTime = r.Int(s, "pcpsRS485RemRtsOffTime", 0);
  c.pcpsRS485RTSExtTime = r.Int(s, "pcpsRS485RTSExtTime", 0);
  c.pcpsDataRadioSuport = r.Int(s, "pcpsDataRadioSuport", 0);
  c.pcpsRadioExtraBytes = r.Int(s, "pcpsRadioExtraBytes", 0);
  c.pcpsRadioRemCarrierOffTime = r.Int(s, "pcpsRadioRemCarrierOffTime", 20);
  c.pcpsRadioRTSExtTime = r.Int(s, "pcpsRadioRTSExtTime", 20);
  c.pcpsModemSuport = r.Bool(s, "pcpsModemSuport", false);
  c.pcpsModemPort = r.Int(s, "pcpsModemPort", 0);
  // The number is refused when too long, like the modem strings beside it.
  r.Text(s, "pcpsPhone", "", c.pcpsPhone, Overflow::Refuse);
  r.Text(s, "pcpsModemCheckString", "AT", c.pcpsModemCheckString, Overflow::Refuse);
  r.Text(s, "pcpsModemResetString", "ATZ", c.pcpsModemResetString, Overflow::Refuse);
  r.Text(s, "pcpsModemInitString", "ATV0 E0 F1 H0r", c.pcpsModemInitString, Overflow::Refuse);
  r.Text(s, "pcpsModemDialString", "ATD", c.pcpsModemDialString, Overflow::Refuse);
  r.Text(s, "pcpsModemExitString", "+++", c.pcpsModemExitString, Overflow::Refuse);
  r.Text(s, "pcpsModemHangupString", "ATH0", c.pcpsModemHangupString, Overflow::Refuse);
  r.Text(s, "pcpsModemAnswerString", "ATA", c.pcpsModemAnswerString, Overflow::Refuse);
}

bool Outside(std::int32_t value, std::int32_t low, std::int32_t high) { return value < low || value > high; }

bool ChannelInUse(const TCommConfig& c, int channel) {
  return std::find(std::begin(c.plcChannel), std::end(c.plcChannel), channel) != std::end(c.plcChannel);
}

}  // namespace

std::string ChannelSectionName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", "CHANNEL_", index);
  return name;
}

std::string PlcKeyName(int plc) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d", plc);
  return name;
}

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
StatusCode ReadCommConfigKeys(const IniFile& ini, TCommConfig& config, const CommConfigChannelSetUp& channelSetUp) {
  ClearCommConfig(config);
  Reader r(ini);
  ReadServerKeys(r, config);
  config.pcpsTCP = r.Bool(kPcPortSection, "pcpsTCP", false);
  config.transport = config.pcpsTCP ? kTransportEthernet : kTransportSerial;
  ReadChannels(ini, r, config);
  if (channelSetUp) {
    if (StatusCode failure = channelSetUp(ini, config); failure != 0) r.Fail(failure);
  }
  ReadPortKeys(r, config);
  if (!ini.SectionExists(kPcPortSection)) r.Fail(kCfgNoPortSection);
  return r.status;
}

}  // namespace

StatusCode LoadCommConfigFile(const std::string& path, TCommConfig& config,
                              const CommConfigChannelSetUp& channelSetUp) {
  std::string full = AbsolutePath(path);
  IniFile ini;
  if (!platform::FileExists(full) || IniFile::Load(full, ini) != 0) return kCfgFileNotAccessible;
  StatusCode status = ReadCommConfigKeys(ini, config, channelSetUp);
  return status != 0 ? status : CheckCommConfig(config);
}

TCommConfig DefaultCommConfig() {
  TCommConfig config;
  ReadCommConfigKeys(IniFile{}, config, {});
  return config;
}

StatusCode SaveCommConfigFile(const std::string& path, const TCommConfig& c) {
  std::string full = AbsolutePath(path);
  if (!platform::FileExists(full)) return kCfgSaveFileNotFound;
  IniFile ini;
  if (int rc = IniFile::Load(full, ini); rc != 0) return OsErrorStatus(rc);

  const char* s = kWebServerSection;
  ini.WriteBool(s, "M_USE_WEB_SERVER", c.M_USE_WEB_SERVER != 0);
  ini.WriteInteger(s, "M_WEB_SERVER_PORT", c.M_WEB_SERVER_PORT);
  ini.WriteString(s, "M_WEB_SERVER_NAME", TextOf(c.M_WEB_SERVER_NAME));
  ini.WriteString(s, "M_WEB_LINK_NAME", TextOf(c.M_WEB_LINK_NAME));
  ini.WriteString(s, "M_WEB_USER_NAME", TextOf(c.M_WEB_USER_NAME));

  // M_MOX_SERVER_FILE belongs to the server's installation: the file keeps its own value.
  s = kPcServerSection;
  ini.WriteBool(s, "M_USE_MOX_SERVER", c.M_USE_MOX_SERVER != 0);
  ini.WriteString(s, "M_MOX_SERVER_CLASS", TextOf(c.M_MOX_SERVER_CLASS));
  ini.WriteString(s, "M_MOX_SERVER_NAME", TextOf(c.M_MOX_SERVER_NAME));
  ini.WriteString(s, "M_SERVER_HOST_NAME", TextOf(c.M_SERVER_HOST_NAME));
  ini.WriteString(s, "M_SERVER_IPADD", TextOf(c.M_SERVER_IPADD));
  ini.WriteInteger(s, "M_SERVER_PORT", c.M_SERVER_PORT);
  ini.WriteInteger(s, "M_SERVER_TMO", c.M_SERVER_TMO);

  // Every channel section goes, gaps or not, so no channel of an older set can come back.
  for (int n = 0; n < kMaxEthChannels; ++n) ini.EraseSection(ChannelSectionName(n));
  int channels = std::clamp(c.channelCount, 0, kMaxEthChannels);
  for (int n = 0; n < channels; ++n) {
    const TEthChannelConfig& ch = c.ethChannel[n];
    std::string section = ChannelSectionName(n);
    ini.WriteString(section, "IP", TextOf(ch.IP));
    ini.WriteInteger(section, "PORT", ch.PORT);
    ini.WriteBool(section, "UDP", ch.UDP != 0);
    ini.WriteBool(section, "BROADCAST", ch.BROADCAST != 0);
    ini.WriteInteger(section, "pcpsFailFramesToReset", ch.pcpsFailFramesToReset);
    ini.WriteInteger(section, "pcpsMoxRespTmo", ch.pcpsMoxRespTmo);
    ini.WriteInteger(section, "pcpsMoxConexTmo", ch.pcpsMoxConexTmo);
    ini.WriteInteger(section, "pcpsMoxTransmitTimeout", ch.pcpsMoxTransmitTimeout);
  }

  ini.EraseSection(kPlcIdSection);
  for (int p = 0; p < kPlcMapSize; ++p)
    if (c.plcChannel[p] != -1) ini.WriteInteger(kPlcIdSection, PlcKeyName(p), c.plcChannel[p]);

  s = kPcPortSection;
  ini.WriteBool(s, "pcpsTCP", c.pcpsTCP != 0);
  ini.WriteInteger(s, "pcpsPort", c.pcpsPort);
  ini.WriteInteger(s, "pcpsBaud", c.pcpsBaud);
  ini.WriteInteger(s, "pcpsParity", c.pcpsParity);
  ini.WriteInteger(s, "pcpsStopBits", c.pcpsStopBits);
  ini.WriteInteger(s, "pcpsDataBits", c.pcpsDataBits);
  ini.WriteInteger(s, "pcpsRespThreadTmo", c.pcpsRespThreadTmo);
  ini.WriteInteger(s, "MAX_DATA_FRAME_LEN", c.MAX_DATA_FRAME_LEN);
  ini.WriteInteger(s, "pcpsDlyStartTransmition", c.pcpsDlyStartTransmition);
  ini.WriteInteger(s, "pcpsFailFramesToReset", c.pcpsFailFramesToReset);
  ini.WriteInteger(s, "pcpsMoxRespTmo", c.pcpsMoxRespTmo);
  ini.WriteInteger(s, "pcpsMoxConexTmo", c.pcpsMoxConexTmo);
  ini.WriteInteger(s, "pcpsMoxComRetry", c.pcpsMoxComRetry);
  ini.WriteInteger(s, "pcpsMoxConnectionRetry", c.pcpsMoxConnectionRetry);
  ini.WriteInteger(s, "pcpsMoxInterCharTmo", c.pcpsMoxInterCharTmo);
  ini.WriteInteger(s, "pcpsShortModemTmo", c.pcpsShortModemTmo);
  ini.WriteInteger(s, "pcpsModemFastResponse", c.pcpsModemFastResponse);
  ini.WriteInteger(s, "pcpsModemConnectTmo", c.pcpsModemConnectTmo);
  ini.WriteInteger(s, "pcpsModemDiscTmo", c.pcpsModemDiscTmo);
  ini.WriteBool(s, "pcpsModemSuport", c.pcpsModemSuport != 0);
  ini.WriteInteger(s, "pcpsModemPort", c.pcpsModemPort);
  ini.WriteString(s, "pcpsPhone", TextOf(c.pcpsPhone));
  ini.WriteBool(s, "pcpsAutoConnect", c.pcpsAutoConnect != 0);
  ini.WriteBool(s, "pcpsRS485Suport", c.pcpsRS485Suport != 0);
  ini.WriteInteger(s, "pcpsRS485ExtraBytes", c.pcpsRS485ExtraBytes);
  ini.WriteInteger(s, "pcpsRS485RemRtsOffTime", c.pcpsRS485RemRtsOffTime);
  ini.WriteInteger(s, "pcpsRS485RTSExtTime", c.pcpsRS485RTSExtTime);
  ini.WriteInteger(s, "pcpsDataRadioSuport", c.pcpsDataRadioSuport);
  ini.WriteInteger(s, "pcpsRadioExtraBytes", c.pcpsRadioExtraBytes);
  ini.WriteInteger(s, "pcpsRadioRemCarrierOffTime", c.pcpsRadioRemCarrierOffTime);
  ini.WriteInteger(s, "pcpsRadioRTSExtTime", c.pcpsRadioRTSExtTime);
  ini.WriteString(s, "pcpsModemCheckString", TextOf(c.pcpsModemCheckString));
  ini.WriteString(s, "pcpsModemResetString", TextOf(c.pcpsModemResetString));
  ini.WriteString(s, "pcpsModemInitString", TextOf(c.pcpsModemInitString));
  ini.WriteString(s, "pcpsModemDialString", TextOf(c.pcpsModemDialString));
  ini.WriteString(s, "pcpsModemExitString", TextOf(c.pcpsModemExitString));
  ini.WriteString(s, "pcpsModemHangupString", TextOf(c.pcpsModemHangupString));
  ini.WriteString(s, "pcpsModemAnswerString", TextOf(c.pcpsModemAnswerString));

  if (int rc = ini.Save(full); rc != 0) return OsErrorStatus(rc);
  return kStatusOk;
}

StatusCode CheckCommConfig(const TCommConfig& c) {
  if (c.M_USE_MOX_SERVER) {
    // A TCP port is 1..65535; anything else would be cut to another port.
    if (Outside(c.M_SERVER_PORT, 1, 65535)) return kCfgServerPortMissing;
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
  if (c.pcpsMoxRespTmo < c.pcpsMoxConexTmo) return kCfgConnectAboveResponse;
  if (c.pcpsMoxRespTmo >= c.pcpsRespThreadTmo) return kCfgServerNotAboveResponse;

  if (c.transport == kTransportEthernet) {
    // The serial keys do not matter on Ethernet; the address of every channel in use does.
    int channels = std::clamp(c.channelCount, 0, kMaxEthChannels);
    for (int n = 0; n < channels; ++n)
      if (ChannelInUse(c, n) && !IsIpAddressText(c.ethChannel[n].IP)) return kCfgInvalidIpAddress;
    return kStatusOk;
  }

  static constexpr std::int32_t kBauds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  if (Outside(c.pcpsPort, 1, 256)) return kMoxInvalidPort;
  if (std::find(std::begin(kBauds), std::end(kBauds), c.pcpsBaud) == std::end(kBauds)) return kCfgInvalidBaud;
  if (Outside(c.pcpsParity, 0, 4)) return kCfgInvalidParity;
  if (Outside(c.pcpsStopBits, 1, 2)) return kCfgInvalidStopBits;
  if (Outside(c.pcpsDataBits, 5, 8)) return kCfgInvalidDataBits;
  if (c.pcpsModemSuport && Outside(c.pcpsModemPort, 1, 256)) return kCfgInvalidModemPort;
  if (c.pcpsModemSuport && c.pcpsAutoConnect && IsEmpty(c.pcpsPhone)) return kCfgPhoneMissing;
  if (Outside(c.pcpsRadioExtraBytes, 0, 10) || Outside(c.pcpsRS485ExtraBytes, 0, 10)) return kCfgInvalidNullBytes;
  if (Outside(c.pcpsRadioRTSExtTime, 0, 200) || Outside(c.pcpsRS485RTSExtTime, 0, 200))
    return kCfgInvalidCarrierAddedTime;
  if (Outside(c.pcpsRadioRemCarrierOffTime, 0, 200) || Outside(c.pcpsRS485RemRtsOffTime, 0, 200))
    return kCfgInvalidCarrierOffTime;
  if (c.pcpsModemSuport) {
    for (const char* text : {c.pcpsModemCheckString, c.pcpsModemResetString, c.pcpsModemInitString,
                             c.pcpsModemDialString, c.pcpsModemExitString, c.pcpsModemHangupString,
                             c.pcpsModemAnswerString})
      if (IsEmpty(text)) return kCfgModemStringMissing;
    // The modem's replies are read in slices of this wait: it must be a real wait.
    if (c.pcpsShortModemTmo < 1) return kCfgInvalidShortModemTmo;
  }
  return kStatusOk;
}
