/*
 * Moves values between the communication record and the dialog's control values in both
 * directions. ShowCommConfigControls turns record fields into item indexes and texts, and
 * CollectCommConfigControls writes them back, returning whether any field differs or an edit could
 * not be taken as typed. Item indexes count from each list's first value (port 1, data bits 5,
 * parity 0), and -1 stands for a value without an item, which collecting then leaves as it is. The
 * channel helpers do the same for one Ethernet channel and keep the station-to-channel map in step
 * when a channel is removed.
 */
#include "comm/config/config_dialog_values.h"

#include <algorithm>
#include <cstring>

#include "comm/config/comm_config_keys.h"
#include "comm/net/ip_address.h"
#include "shared/int_text.h"

namespace {

// What "Refaz" offers as the server class, and the address of a channel the operator adds.
constexpr char kDefaultServerClass[] = "TMoxServer";
constexpr char kNewChannelAddress[] = "127.0.0.1";

std::string Number(int value) { return std::to_string(value); }

// An item index for a value counted from `first`, -1 when the list has no item for it.
int ItemOf(int value, int first, int items) {
  // Example: port 3 with first 1 gives index 2; port 0 gives -1, as does any value at or past
  // first + items.
  int index = value - first;
  return index >= 0 && index < items ? index : -1;
}

// Stores a value and records whether the field changed.
void Store(std::int32_t& field, int value, bool& changed) {
  // Writing only on a difference keeps changed false when the dialog is confirmed without edits.
  if (field != value) {
    field = value;
    changed = true;
  }
}

// A choice whose control shows no item keeps the field as it is.
void StoreChoice(std::int32_t& field, int index, int first, bool& changed) {
  if (index >= 0) Store(field, index + first, changed);
}

template <std::size_t N>
void StoreText(char (&field)[N], const std::string& text, bool& changed) {
  // The text is cut to the field before comparing, so an over-long entry compares in its stored
  // form and does not report a change on every confirm.
  char cut[N];
  CopyFieldText(cut, static_cast<int>(N), text);
  if (std::strcmp(field, cut) != 0) {
    // All N bytes are copied, since CopyFieldText zero-filled cut past the text.
    std::memcpy(field, cut, N);
    changed = true;
  }
}

void StoreNumber(std::int32_t& field, const std::string& text, bool& changed) {
  // Text that is no number stores -1, which counts as a change unless the field already held -1.
  Store(field, StrToIntDef(text, -1), changed);
}

}  // namespace

void CopyFieldText(char* field, int width, const std::string& text) {
  // Example with a limit of 4 and "abcé" (é is two bytes): text[4] is é's second byte, a
  // continuation byte, so length backs up to 3 and only "abc" is kept.
  std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(TextLimit(width)));
  // Back up over continuation bytes so that no character is cut in half.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  // The whole width is zeroed first, so nothing of the previous text remains after the new one.
  std::memset(field, 0, static_cast<std::size_t>(width));
  std::memcpy(field, text.data(), length);
}

TMoxCfgControls ShowCommConfigControls(const TCommConfig& c) {
  TMoxCfgControls v;
  // Any of the three Ethernet modes selects the Ethernet category; within it pcpsTCP wins over the
  // server, the server over the gateway, and with none set the channel mode is shown.
  v.rgCat = c.pcpsTCP || c.M_USE_MOX_SERVER || c.M_USE_WEB_SERVER ? kCatEthernet : kCatSerial;
  v.rgEth = c.pcpsTCP ? kEthChannels : c.M_USE_MOX_SERVER ? kEthMoxServer : c.M_USE_WEB_SERVER ? kEthWebServer : kEthChannels;
  v.CbPort = ItemOf(c.pcpsPort, 1, kCfgPortItems);
  auto rate = std::find(kCfgBaudRates.begin(), kCfgBaudRates.end(), c.pcpsBaud);
  // Baud rates are not contiguous, so the index is found by searching the rate table; a rate
  // outside it gives -1.
  v.CbBaud = rate == kCfgBaudRates.end() ? -1 : static_cast<int>(rate - kCfgBaudRates.begin());
  v.RgParity = ItemOf(c.pcpsParity, 0, kCfgParityItems);
  v.RgStop = ItemOf(c.pcpsStopBits, 1, kCfgStopItems);
  v.RgData = ItemOf(c.pcpsDataBits, 5, kCfgDataItems);
  // Later checks win: with several serial modes set, the modem shows over radio and radio over
  // RS-485.
  v.rgSer = kSerDirect;
  if (c.pcpsRS485Suport) v.rgSer = kSerRs485;
  if (c.pcpsDataRadioSuport) v.rgSer = kSerRadio;
  if (c.pcpsModemSuport) v.rgSer = kSerModem;
  v.CbMPort = ItemOf(c.pcpsModemPort, 1, kCfgModemPortItems);
  v.CbAutoCon = c.pcpsAutoConnect != 0;
  v.EdFone = c.pcpsPhone;
  v.EdNbytes = Number(c.pcpsRadioExtraBytes);
  v.EdTPortOff = Number(c.pcpsRadioRemCarrierOffTime);
  v.EdTPortOn = Number(c.pcpsRadioRTSExtTime);
  v.EdNullB = Number(c.pcpsRS485ExtraBytes);
  v.EdTRemNet = Number(c.pcpsRS485RemRtsOffTime);
  v.EdTRNet = Number(c.pcpsRS485RTSExtTime);
  v.EdClass = c.M_MOX_SERVER_CLASS;
  v.EdName = c.M_MOX_SERVER_NAME;
  v.EdFile = c.M_MOX_SERVER_FILE;
  v.EdHostName = c.M_SERVER_HOST_NAME;
  v.EdIP = c.M_SERVER_IPADD;
  v.EdPort = Number(c.M_SERVER_PORT);
  v.EdSokTmo = Number(c.M_SERVER_TMO);
  v.EdT = c.pcpsModemCheckString;
  v.EdR = c.pcpsModemResetString;
  v.EdI = c.pcpsModemInitString;
  v.EdD = c.pcpsModemDialString;
  v.EdP = c.pcpsModemExitString;
  v.EdH = c.pcpsModemHangupString;
  v.EdA = c.pcpsModemAnswerString;
  v.edIntCharTmo = Number(c.pcpsMoxInterCharTmo);
  v.edConRetry = Number(c.pcpsMoxConnectionRetry);
  v.edMaxPack = Number(c.MAX_DATA_FRAME_LEN);
  v.edConTmo = Number(c.pcpsMoxConexTmo);
  v.edFrameRetry = Number(c.pcpsMoxComRetry);
  v.edFrameTmo = Number(c.pcpsMoxRespTmo);
  v.edThreadTmo = Number(c.pcpsRespThreadTmo);
  v.edDlyStartTx = Number(c.pcpsDlyStartTransmition);
  return v;
}

bool CollectCommConfigControls(TMoxCfgControls& v, TCommConfig& c) {
  bool changed = false;
  bool ethernet = v.rgCat == kCatEthernet;
  // At most one of pcpsTCP and M_USE_MOX_SERVER comes out set, and both are cleared in the serial
  // category.
  Store(c.pcpsTCP, ethernet && v.rgEth == kEthChannels, changed);
  Store(c.M_USE_MOX_SERVER, ethernet && v.rgEth == kEthMoxServer, changed);
  // The web gateway is never offered, so a confirmed dialog always leaves it off.
  Store(c.M_USE_WEB_SERVER, 0, changed);
  StoreChoice(c.pcpsPort, v.CbPort, 1, changed);
  // An index outside the rate table keeps the current rate.
  if (v.CbBaud >= 0 && v.CbBaud < static_cast<int>(kCfgBaudRates.size()))
    Store(c.pcpsBaud, kCfgBaudRates[static_cast<std::size_t>(v.CbBaud)], changed);
  StoreChoice(c.pcpsParity, v.RgParity, 0, changed);
  StoreChoice(c.pcpsStopBits, v.RgStop, 1, changed);
  StoreChoice(c.pcpsDataBits, v.RgData, 5, changed);
  // The serial mode is a single choice, so at most one support flag stays set, and kSerDirect
  // clears all three.
  Store(c.pcpsModemSuport, v.rgSer == kSerModem, changed);
  Store(c.pcpsDataRadioSuport, v.rgSer == kSerRadio, changed);
  Store(c.pcpsRS485Suport, v.rgSer == kSerRs485, changed);
  StoreChoice(c.pcpsModemPort, v.CbMPort, 1, changed);
  Store(c.pcpsAutoConnect, v.CbAutoCon, changed);
  StoreText(c.pcpsPhone, v.EdFone, changed);
  StoreNumber(c.pcpsRadioExtraBytes, v.EdNbytes, changed);
  StoreNumber(c.pcpsRadioRTSExtTime, v.EdTPortOn, changed);
  StoreNumber(c.pcpsRadioRemCarrierOffTime, v.EdTPortOff, changed);
  StoreNumber(c.pcpsRS485ExtraBytes, v.EdNullB, changed);
  StoreNumber(c.pcpsRS485RTSExtTime, v.EdTRNet, changed);
  StoreNumber(c.pcpsRS485RemRtsOffTime, v.EdTRemNet, changed);
  StoreText(c.M_MOX_SERVER_CLASS, v.EdClass, changed);
  StoreText(c.M_MOX_SERVER_NAME, v.EdName, changed);
  // The server program's location is shown only; the file keeps its own value.
  if (v.EdFile != c.M_MOX_SERVER_FILE) changed = true;
  StoreText(c.M_SERVER_HOST_NAME, v.EdHostName, changed);
  // Only an edited address is normalized; when normalization fails the record keeps its old
  // address but changed is still set.
  if (v.EdIP != c.M_SERVER_IPADD) {
    std::string canonical;
    if (NormalizeIpAddress(v.EdIP, canonical) == 0) {
      CopyFieldText(c.M_SERVER_IPADD, sizeof c.M_SERVER_IPADD, canonical);
      // The control is rewritten from the stored field, so it shows the canonical form as cut to
      // the field.
      v.EdIP = c.M_SERVER_IPADD;
    }
    changed = true;
  }
  StoreNumber(c.M_SERVER_PORT, v.EdPort, changed);
  StoreNumber(c.M_SERVER_TMO, v.EdSokTmo, changed);
  StoreText(c.pcpsModemCheckString, v.EdT, changed);
  StoreText(c.pcpsModemResetString, v.EdR, changed);
  StoreText(c.pcpsModemInitString, v.EdI, changed);
  StoreText(c.pcpsModemDialString, v.EdD, changed);
  StoreText(c.pcpsModemExitString, v.EdP, changed);
  StoreText(c.pcpsModemHangupString, v.EdH, changed);
  StoreText(c.pcpsModemAnswerString, v.EdA, changed);
  StoreNumber(c.pcpsMoxInterCharTmo, v.edIntCharTmo, changed);
  StoreNumber(c.pcpsMoxConnectionRetry, v.edConRetry, changed);
  StoreNumber(c.MAX_DATA_FRAME_LEN, v.edMaxPack, changed);
  StoreNumber(c.pcpsMoxConexTmo, v.edConTmo, changed);
  StoreNumber(c.pcpsMoxComRetry, v.edFrameRetry, changed);
  StoreNumber(c.pcpsMoxRespTmo, v.edFrameTmo, changed);
  StoreNumber(c.pcpsRespThreadTmo, v.edThreadTmo, changed);
  StoreNumber(c.pcpsDlyStartTransmition, v.edDlyStartTx, changed);
  return changed;
}

void SetDefaultCommControls(TMoxCfgControls& v) {
  // The file's defaults, but for the two choices that "Refaz" makes its own: the modem on COM1
  // (the file's 0 has no item) and the usual server class.
  const TMoxCfgControls d = ShowCommConfigControls(DefaultCommConfig());
  v.CbPort = d.CbPort;
  v.CbBaud = d.CbBaud;
  v.RgParity = d.RgParity;
  v.RgStop = d.RgStop;
  v.RgData = d.RgData;
  v.rgSer = d.rgSer;
  // Index 0 is modem port 1.
  v.CbMPort = 0;
  v.CbAutoCon = d.CbAutoCon;
  v.EdFone = d.EdFone;
  v.EdClass = kDefaultServerClass;
  v.EdName = d.EdName;
  v.EdFile = d.EdFile;
  v.EdHostName = d.EdHostName;
  v.EdIP = d.EdIP;
  v.EdPort = d.EdPort;
  v.EdSokTmo = d.EdSokTmo;
  v.EdT = d.EdT;
  v.EdR = d.EdR;
  v.EdI = d.EdI;
  v.EdD = d.EdD;
  v.EdP = d.EdP;
  v.EdH = d.EdH;
  v.EdA = d.EdA;
}

TEthChannelControls ShowEthChannel(const TEthChannelConfig& channel) {
  TEthChannelControls v;
  // Index 1 is UDP, 0 is TCP.
  v.cbTransport = channel.UDP ? 1 : 0;
  // Broadcast shows checked only for UDP, even when the record holds it set for TCP.
  v.cbBroadcast = channel.UDP && channel.BROADCAST;
  v.broadcastEnabled = channel.UDP != 0;
  v.edtIP = channel.IP;
  v.edtPort = Number(channel.PORT);
  v.edtTraTmo = Number(channel.pcpsMoxTransmitTimeout);
  v.edtRespTmo = Number(channel.pcpsMoxRespTmo);
  v.edtConTmo = Number(channel.pcpsMoxConexTmo);
  v.edtFails = Number(channel.pcpsFailFramesToReset);
  return v;
}

void StoreEthChannel(const TEthChannelControls& v, TEthChannelConfig& channel) {
  // The defaults stand in for any edit that is no number.
  const TEthChannelConfig d = DefaultEthChannel();
  channel.UDP = v.cbTransport != 0;
  // BROADCAST is stored as the box shows it, whatever the transport.
  channel.BROADCAST = v.cbBroadcast;
  // The port is cut to 16 bits: 70000 is stored as 4464.
  channel.PORT = StrToIntDef(v.edtPort, d.PORT) & 0xFFFF;
  channel.pcpsFailFramesToReset = StrToIntDef(v.edtFails, d.pcpsFailFramesToReset);
  channel.pcpsMoxRespTmo = StrToIntDef(v.edtRespTmo, d.pcpsMoxRespTmo);
  channel.pcpsMoxConexTmo = StrToIntDef(v.edtConTmo, d.pcpsMoxConexTmo);
  channel.pcpsMoxTransmitTimeout = StrToIntDef(v.edtTraTmo, d.pcpsMoxTransmitTimeout);
}

bool AddEthChannel(TCommConfig& config) {
  // A negative count or a full list refuses the add.
  if (config.channelCount < 0 || config.channelCount >= kMaxEthChannels) return false;
  TEthChannelConfig& channel = config.ethChannel[config.channelCount];
  channel = DefaultEthChannel();
  // The new channel takes the table defaults except for its address.
  CopyFieldText(channel.IP, sizeof channel.IP, kNewChannelAddress);
  ++config.channelCount;
  return true;
}

bool DeleteEthChannel(TCommConfig& config, int k) {
  // Clamped so a count outside 0..kMaxEthChannels never indexes past the array.
  int count = std::clamp(config.channelCount, 0, kMaxEthChannels);
  if (k < 0 || k >= count) return false;
  // The later channels move down by one to close the gap.
  std::copy(config.ethChannel + k + 1, config.ethChannel + count, config.ethChannel + k);
  --count;
  config.channelCount = count;
  // The freed last slot is zeroed so it holds no stale channel.
  std::memset(&config.ethChannel[count], 0, sizeof config.ethChannel[count]);
  // Stations on the deleted channel lose it, and stations on later channels follow their channel
  // down; deleting 2 of 5 turns 2 into -1 and 4 into 3.
  for (std::int32_t& channel : config.plcChannel) {
    if (channel == k)
      channel = -1;
    else if (channel > k)
      --channel;
  }
  return true;
}

// The channel to select after deleting k with count left: the one that moved into k, else the new
// last one, and -1 when none remain.
int ChannelAfterDelete(int k, int count) { return k < count ? k : count - 1; }

// Parsing and reformatting gives the caller one spelling of the address; on failure canonical is
// left untouched.
bool CanonicalChannelAddress(const std::string& text, std::string& canonical) {
  std::uint32_t address = 0;
  if (ParseIpAddress(text, &address) != 0) return false;
  canonical = FormatIpAddress(address);
  return true;
}
