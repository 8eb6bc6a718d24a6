#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "comm/config/comm_config.h"
#include "comm/driver/modem_config.h"
#include "comm/driver/asc_drv.h"
#include "comm/driver/modem_state.h"
#include "comm/net/eth_channel_set.h"
#include "shared/status_code.h"

// The serial driver with what the Mox link layer needs below it: the live communication
// configuration, a Hayes-compatible dial-up modem on the serial port (driven in numeric
// reply mode) and the Ethernet channels that replace the port when the configuration selects
// Ethernet.
//
// Modem operations return a catalog id (0 = success); failures of the serial driver below
// them arrive as EMox, except the write of a command, which becomes its status. A modem
// command waits for its reply on the calling thread, in slices of pcpsShortModemTmo.
class TAscModemDrv : public TAscDrv {
 public:
  using ModemStateHandler = std::function<void(TAscModemDrv* driver, int state)>;
  using ModemConnectHandler = std::function<void(TAscModemDrv* driver)>;

  static constexpr std::uint32_t kModemPollPeriodMs = 1000;

  TAscModemDrv();
  ~TAscModemDrv() override;

  // Fired by SetModemState; the worker thread installs its handler.
  ModemStateHandler OnModemStateChange;
  // Fired when polling sees CONNECT.
  ModemConnectHandler OnModemConnect;

  // In modem mode also dials pcpsPhone when pcpsAutoConnect is set; the state becomes
  // MODEM_IDLE, or stays MODEM_CONNECTED after a dial that connected.
  void Open() override;
  // Hangs up a connected modem first (a failing hang-up does not keep the port open),
  // then closes the port; the state becomes MODEM_NONE without firing the handler.
  void Close() override;

  int SetModemState(int state);
  // One command ("%s\r") and its reply within `timeoutMs`; kMoxTimeout when no reply came.
  int SendModemCommand(const std::string& command, int timeoutMs);
  // One reply line within `timeoutMs` per byte and `limitMs` in all (no less than one byte's
  // wait), so a line that keeps sending without a CR cannot hold the caller; at most
  // `maxStored` characters kept. kMoxTimeout when no line came in time.
  int ReadModemReply(const std::string& command, std::string& reply, int timeoutMs, int limitMs,
                     std::size_t maxStored = 99);
  // 0 sends the check string, 1 the reset string.
  int ModemCommand(int which);
  int CheckModem();
  int ResetModem();
  int Dial(const std::string& phone);
  int HangUp();
  int SetAutoAnswer(bool on);
  int PollModem(bool* connected);

  // The answer poll: runs every kModemPollPeriodMs while enabled, on the thread that owns
  // the driver. The owner's wait loop sleeps at most ModemTimerWaitMs() and then calls
  // ServiceModemTimer(), which runs ModemTimerTick() when it is due.
  void ModemTimerTick();
  bool ModemTimerEnabled() const { return pollTimerEnabled_; }
  std::uint32_t ModemTimerWaitMs() const;
  void ServiceModemTimer();

  int ModemState() const { return modemState_; }
  bool AutoAnswer() const { return autoAnswer_; }
  bool CommandPending() const { return commandPending_; }

  // The configuration file and record (modem_config.cpp). A load fills `config` from the file and
  // checks it; only a load for opening the link builds the channel objects (when there are none)
  // and switches the transport. Apply makes a record (or, with none, the one last loaded) the live
  // configuration and programs the serial line; throws EMox kCfgNoParameters when there is nothing
  // to apply.
  StatusCode LoadCommConfig(const std::string& path, TCommConfig& config,
                            CommConfigLoad purpose = CommConfigLoad::Read);
  StatusCode SaveCommConfig(const std::string& path, const TCommConfig& config);
  StatusCode CheckCommConfig(const TCommConfig& config) const;
  void ApplyCommConfig(const TCommConfig* config);

  // The configuration in force.
  TCommConfig& LiveConfig() { return live_; }
  const TCommConfig& LiveConfig() const { return live_; }
  bool ConfigLoaded() const { return configLoaded_; }
  bool ConfigApplied() const { return configApplied_; }
  void SetConfigLoaded() { configLoaded_ = true; }
  void SetConfigApplied() { configApplied_ = true; }

  // Switches between the serial port and the Ethernet channels. Only opening the link does
  // this; whatever is open on the transport that is left is closed first.
  void SelectTransport(bool ethernet);
  bool EthernetTransport() const { return live_.transport == kTransportEthernet; }

  // The Ethernet channels, in section order, and the map from PLC address to channel
  // (TEthChannelSet). Appends a channel with the values of one channel section.
  StatusCode AddChannel(const TEthChannelConfig& section, bool used);
  // For every PLC address 0..1023 whose entry is a valid channel index, maps the PLC to
  // that channel; other entries (-1, too large, negative) are ignored.
  StatusCode MapPlcChannels(const int* table);
  // Connects every channel: the link is open when each one connected or timed out
  // (kMoxSocketConnectTimeout, tolerated); the last other failure is returned.
  StatusCode OpenChannels();
  // Disconnects and deletes every channel, empties the map and closes the link; the last
  // non-zero result of a disconnect is returned.
  StatusCode CloseChannels();
  int ChannelCount() const { return channels_.Count(); }
  TEscComm* Channel(int index) const { return channels_.At(index); }
  // The channel of a PLC address, or none.
  TEscComm* ChannelOfPlc(int plc) const { return channels_.OfPlc(plc); }

 private:
  // pcpsShortModemTmo as a usable wait: at least 1 ms.
  int ShortModemTmo() const;
  // Reads and drops whatever the modem sends until it is silent for one short wait (or
  // `limitMs` passed), then flushes the port.
  void DrainModem(int limitMs);
  void StartPollTimer();
  void StopPollTimer() { pollTimerEnabled_ = false; }
  void ModemConnected(bool* connected);

  bool autoAnswer_ = false;
  bool commandPending_ = false;
  std::int32_t modemState_ = MODEM_NONE;
  bool configLoaded_ = false;
  bool configApplied_ = false;
  TCommConfig live_{};
  bool pollTimerEnabled_ = false;
  std::uint32_t pollDue_ = 0;
  TEthChannelSet channels_;
};
