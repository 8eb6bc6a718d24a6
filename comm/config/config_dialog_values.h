#pragma once
#include <array>
#include <string>

#include "comm/config/comm_config.h"

// What the communication configuration dialog shows of a record, control by control, and how
// a confirmed dialog turns its controls back into the record. The dialog only moves these
// values into and out of its widgets, so the mapping is tested without a display.
//
// A list or radio choice is an item index, -1 for no selection. A value that has no item of
// its own (COM40 in a list of COM1..COM31, mark parity, a rate outside the list) shows no
// selection and, unless the operator picks an item, is kept as it is on confirmation.

// Items of the choices, in the order the dialog lists them.
constexpr int kCfgPortItems = 31;        // "COM1" .. "COM31"
constexpr int kCfgModemPortItems = 8;    // "COM1" .. "COM8"
constexpr int kCfgBaudItems = 10;        // nine rates and "Inválido"
constexpr std::array<int, 9> kCfgBaudRates = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kCfgParityItems = 3;       // none, odd, even
constexpr int kCfgStopItems = 2;         // 1, 2
constexpr int kCfgDataItems = 4;         // 5 .. 8 bits

// Channel kinds (rgCat), serial kinds (rgSer) and Ethernet kinds (rgEth).
enum { kCatSerial = 0, kCatEthernet = 1 };
enum { kSerDirect = 0, kSerModem = 1, kSerRadio = 2, kSerRs485 = 3 };
enum { kEthChannels = 0, kEthMoxServer = 1, kEthWebServer = 2 };

struct TMoxCfgControls {
  int rgCat = kCatSerial;
  int rgSer = kSerDirect;
  int rgEth = kEthChannels;
  int CbPort = -1;
  int CbBaud = -1;
  int RgParity = -1;
  int RgStop = -1;
  int RgData = -1;
  int CbMPort = -1;
  bool CbAutoCon = false;
  std::string EdFone;
  std::string EdNbytes, EdTPortOn, EdTPortOff;  // radio
  std::string EdNullB, EdTRNet, EdTRemNet;      // RS-485
  std::string EdClass, EdName, EdFile, EdHostName, EdIP, EdPort, EdSokTmo;  // Mox server
  std::string EdT, EdR, EdI, EdD, EdP, EdH, EdA;  // modem strings
  std::string edIntCharTmo, edConRetry, edMaxPack, edConTmo, edFrameRetry, edFrameTmo, edThreadTmo, edDlyStartTx;
};

// The controls for a record (the dialog's ShowConfig, without the channels).
TMoxCfgControls ShowCommConfigControls(const TCommConfig& config);

// Stores the controls into the record and tells whether any field changed. The server
// address is normalised; a good address is written back into `controls.EdIP`, a bad one
// leaves the stored address (both count as a change). M_MOX_SERVER_FILE is never stored and
// M_USE_WEB_SERVER always ends at 0. Texts longer than their field are cut at a character
// boundary, never beyond the field.
bool CollectCommConfigControls(TMoxCfgControls& controls, TCommConfig& config);

// The defaults of "Refaz": the serial line, the modem and the server controls; the channel
// kind, the timing edits, the radio and RS-485 edits are left as they are.
void SetDefaultCommControls(TMoxCfgControls& controls);

// The most bytes a text of a field of `width` bytes may hold: width less one.
constexpr int TextLimit(int width) { return width - 1; }
// Copies `text` into a field of `width` bytes, cut at a character boundary to width - 1 bytes.
void CopyFieldText(char* field, int width, const std::string& text);

// The Ethernet channels and their stations, edited on the record.

// The edits of one channel, as the channel tab shows them.
struct TEthChannelControls {
  int cbTransport = 0;  // 0 "TCP/IP", 1 "UDP"
  bool cbBroadcast = false;
  bool broadcastEnabled = false;
  std::string edtIP, edtPort, edtTraTmo, edtRespTmo, edtConTmo, edtFails;
};
TEthChannelControls ShowEthChannel(const TEthChannelConfig& channel);
// Stores the channel edits (all but the address): a port is kept to its low 16 bits; a text
// that is no number gives the channel default.
void StoreEthChannel(const TEthChannelControls& controls, TEthChannelConfig& channel);

// Appends a channel with the defaults (127.0.0.1:1001 over TCP); false with 64 channels.
bool AddEthChannel(TCommConfig& config);
// Removes channel k: the later ones move down, stations on k lose their channel and those on
// later channels follow them. False when k is no channel.
bool DeleteEthChannel(TCommConfig& config, int k);
// The channel to select after deleting channel k of a list that now holds `count` channels.
int ChannelAfterDelete(int k, int count);

// The address typed for a channel: its canonical dotted text, or nothing when it is not a
// dotted quad.
bool CanonicalChannelAddress(const std::string& text, std::string& canonical);
