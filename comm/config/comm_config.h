#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The communication configuration: everything the stack needs to know about its line, as one
// plain record that is copied byte for byte (into the driver's live configuration, into every
// pooled request and into the dialog's working copy). Integers are 32-bit, booleans 32-bit 0
// or 1; texts are NUL-terminated UTF-8 in fixed arrays, so an array of N bytes holds at most
// N - 1 bytes of text. A field with a key in the configuration file bears the key's name.

constexpr int kMaxEthChannels = 64;
constexpr int kPlcMapSize = 1024;  // station addresses 0..1023

// Values of `TCommConfig::transport`.
constexpr std::int32_t kTransportSerial = 0;
constexpr std::int32_t kTransportEthernet = 2;

// Bits of `TCommConfig::cfgFlags`.
constexpr std::int32_t kCfgHideMoxServer = 1;  // the dialog offers no Mox-server choice

// One Ethernet channel (a "CHANNEL_nn" section of the file).
struct TEthChannelConfig {
  char IP[32];                   // dotted IPv4 text
  std::int32_t PORT;
  std::int32_t UDP;              // UDP instead of TCP
  std::int32_t BROADCAST;        // UDP broadcast
  std::int32_t pcpsFailFramesToReset;
  std::int32_t pcpsMoxRespTmo;   // ms
  std::int32_t pcpsMoxConexTmo;  // ms
  std::int32_t pcpsMoxTransmitTimeout;  // ms, wait for a socket send
};

struct TCommConfig {
  // The timing block: these eleven values, in this order, travel in every request packet.
  std::int32_t pcpsFailFramesToReset;   // failed transactions before the serial port is reset
  std::int32_t pcpsMoxConnectionRetry;  // tries of a connection frame
  std::int32_t pcpsMoxConexTmo;         // ms, reply time-out of a connection frame
  std::int32_t pcpsMoxComRetry;         // tries of every other frame
  std::int32_t pcpsMoxRespTmo;          // ms, reply time-out of every other frame
  std::int32_t pcpsMoxInterCharTmo;     // ms, between two received characters
  std::int32_t pcpsShortModemTmo;       // ms, short modem wait (one reply slice)
  std::int32_t pcpsModemFastResponse;   // ms, wait for a quick modem reply
  std::int32_t pcpsModemConnectTmo;     // ms, wait for a modem connection
  std::int32_t pcpsModemDiscTmo;        // ms, wait for a modem disconnection
  std::int32_t M_SERVER_TMO;            // ms, extra wait for a reply of the Mox server

  std::int32_t transport;  // kTransportEthernet when pcpsTCP is set, else kTransportSerial; never stored
  std::int32_t pcpsRespThreadTmo;        // ms, server access time-out; above pcpsMoxRespTmo
  std::int32_t MAX_DATA_FRAME_LEN;       // bytes, largest data field of one frame
  std::int32_t pcpsDlyStartTransmition;  // ms, pause before each transmission
  std::int32_t pcpsTCP;                  // Ethernet channels instead of a serial port
  std::int32_t pcpsPort;                 // COM port number
  std::int32_t pcpsBaud;
  std::int32_t pcpsParity;               // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t pcpsStopBits;             // 1 or 2
  std::int32_t pcpsDataBits;             // 5..8
  std::int32_t pcpsRS485Suport;
  std::int32_t pcpsRS485ExtraBytes;      // null bytes sent after each frame
  std::int32_t pcpsRS485RemRtsOffTime;   // ms, wait for the remote end to release the bus
  std::int32_t pcpsRS485RTSExtTime;      // ms, extra time that keeps the bus active
  std::int32_t pcpsDataRadioSuport;      // radio modem line when not 0
  std::int32_t pcpsRadioExtraBytes;
  std::int32_t pcpsRadioRemCarrierOffTime;  // ms
  std::int32_t pcpsRadioRTSExtTime;         // ms
  std::int32_t pcpsModemSuport;          // dial-up modem line
  std::int32_t pcpsModemPort;            // COM port number of the modem
  char pcpsPhone[32];
  std::int32_t pcpsAutoConnect;          // dial automatically
  std::int32_t M_USE_MOX_SERVER;         // talk through the Mox communication server
  char M_MOX_SERVER_CLASS[32];
  char M_MOX_SERVER_NAME[64];
  char M_MOX_SERVER_FILE[64];            // location of the server program; read, never written
  char M_SERVER_HOST_NAME[64];
  char M_SERVER_IPADD[32];               // dotted IPv4 text
  std::int32_t M_SERVER_PORT;
  char pcpsModemCheckString[16];
  char pcpsModemResetString[16];
  char pcpsModemInitString[32];
  char pcpsModemDialString[16];
  char pcpsModemExitString[16];
  char pcpsModemHangupString[16];
  char pcpsModemAnswerString[16];
  std::int32_t M_USE_WEB_SERVER;         // web-gateway fields: kept, shown, not acted on
  char M_WEB_SERVER_NAME[64];
  std::int32_t M_WEB_SERVER_PORT;
  char M_WEB_USER_NAME[32];
  char M_WEB_LINK_NAME[32];
  std::int32_t channelCount;             // channels in use, 0..64
  TEthChannelConfig ethChannel[kMaxEthChannels];  // entries from channelCount on are zero
  std::int32_t plcChannel[kPlcMapSize];  // channel index of each station address, -1 for none
  std::int32_t cfgFlags;                 // dialog flags (kCfgHideMoxServer); never stored
};

// The timing block as it is laid out in a request packet: the first 44 bytes of the record.
struct TMoxTimingBlock {
  std::int32_t pcpsFailFramesToReset;
  std::int32_t pcpsMoxConnectionRetry;
  std::int32_t pcpsMoxConexTmo;
  std::int32_t pcpsMoxComRetry;
  std::int32_t pcpsMoxRespTmo;
  std::int32_t pcpsMoxInterCharTmo;
  std::int32_t pcpsShortModemTmo;
  std::int32_t pcpsModemFastResponse;
  std::int32_t pcpsModemConnectTmo;
  std::int32_t pcpsModemDiscTmo;
  std::int32_t M_SERVER_TMO;
};
constexpr std::size_t kTimingBlockSize = 44;

// The record is copied byte for byte and its timing block is copied into packets that reach
// the Mox server as they are: hold the layout still.
static_assert(std::is_trivially_copyable_v<TCommConfig> && std::is_standard_layout_v<TCommConfig>);
static_assert(std::is_trivially_copyable_v<TMoxTimingBlock> && std::is_standard_layout_v<TMoxTimingBlock>);
static_assert(sizeof(TMoxTimingBlock) == kTimingBlockSize);
static_assert(offsetof(TCommConfig, pcpsFailFramesToReset) == 0);
static_assert(offsetof(TCommConfig, pcpsMoxConnectionRetry) == 4);
static_assert(offsetof(TCommConfig, pcpsMoxConexTmo) == 8);
static_assert(offsetof(TCommConfig, pcpsMoxComRetry) == 12);
static_assert(offsetof(TCommConfig, pcpsMoxRespTmo) == 16);
static_assert(offsetof(TCommConfig, pcpsMoxInterCharTmo) == 20);
static_assert(offsetof(TCommConfig, pcpsShortModemTmo) == 24);
static_assert(offsetof(TCommConfig, pcpsModemFastResponse) == 28);
static_assert(offsetof(TCommConfig, pcpsModemConnectTmo) == 32);
static_assert(offsetof(TCommConfig, pcpsModemDiscTmo) == 36);
static_assert(offsetof(TCommConfig, M_SERVER_TMO) == 40);
static_assert(offsetof(TCommConfig, transport) == kTimingBlockSize);
static_assert(offsetof(TMoxTimingBlock, M_SERVER_TMO) == 40);
static_assert(sizeof(TEthChannelConfig) == 60);

// The timing block of a record, and a block written back over a record's first 44 bytes.
TMoxTimingBlock TimingBlockOf(const TCommConfig& config);
void SetTimingBlock(TCommConfig& config, const TMoxTimingBlock& block);

// A record with every byte zero, as every load starts from.
void ClearCommConfig(TCommConfig& config);

// The COM number the serial line opens: the modem's port when a modem is used.
inline int LinePortNumber(const TCommConfig& config) {
  return config.pcpsModemSuport ? config.pcpsModemPort : config.pcpsPort;
}
