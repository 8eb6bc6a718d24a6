/*
 * Adds a Hayes-style modem and Ethernet channels to the serial driver. Open and Close wrap the
 * base port with dialling and hang-up. A modem command drains stale input, writes the command with
 * a CR, then reads bytes into a ModemReplyLine until a line completes, and ModemReplyStatus maps
 * that line to a status. commandPending_, held through PendingCommand, stops commands from
 * nesting; the answer poll is a tick deadline in pollDue_ that the owner's loop services. Channel
 * sections become TEscComm objects in channels_, and their open state is mirrored in the base's
 * open flag.
 */
#include "comm/driver/asc_modem_drv.h"

#include <algorithm>
#include <cstring>

#include "comm/driver/modem_reply.h"
#include "comm/status/driver_status.h"
#include "platform/tick.h"

namespace {

// Commands are cut to 98 characters, so with the CR they take 99 bytes; a reply keeps at most 99
// characters.
constexpr std::size_t kCommandBufferSize = 100;  // command and "\r", or a reply and its NUL
constexpr std::size_t kPollReplyStored = 49;
constexpr int kPollReplyTimeoutMs = 100;
constexpr int kLoneCrTimeoutMs = 1000;

// Clears the pending-command flag on every way out of a command, exceptions included.
class PendingCommand {
 public:
  explicit PendingCommand(bool& flag) : flag_(flag) { flag_ = true; }
  ~PendingCommand() { flag_ = false; }
  PendingCommand(const PendingCommand&) = delete;
  PendingCommand& operator=(const PendingCommand&) = delete;

 private:
  bool& flag_;
};

// Reading stops at the first NUL or at the field's full size, so an unterminated field is still
// read within bounds.
std::string Text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return Text(field, N);
}

}  // namespace

TAscModemDrv::TAscModemDrv() = default;

TAscModemDrv::~TAscModemDrv() {
  // With Ethernet transport Close would throw kMoxEthernetNotCom, so it runs only for serial
  // transport.
  if (live_.transport != kTransportEthernet) {
    try {
      TAscModemDrv::Close();
    } catch (const EMox&) {
      // Nothing can be reported from here; the base destructor releases the device.
    }
  }
}

// A configured 0 or negative value gives 1 ms.
int TAscModemDrv::ShortModemTmo() const { return std::max(live_.pcpsShortModemTmo, 1); }

void TAscModemDrv::Open() {
  // Checked before the port is touched, so a refusal leaves nothing open.
  CheckSerial();
  if (live_.transport == kTransportEthernet) throw EMox(kMoxEthernetNotCom, 0);
  TAscDrv::Open();
  if (!Modem()) return;
  std::string phone = Text(live_.pcpsPhone);
  // Dial runs only with auto-connect set and a non-empty number, and it counts only if it returns
  // 0 and leaves MODEM_CONNECTED. Otherwise, including after a failed dial that set MODEM_FAILED,
  // the state ends as MODEM_IDLE.
  if (live_.pcpsAutoConnect != 0 && !phone.empty() && Dial(phone) == 0 && modemState_ == MODEM_CONNECTED) return;
  SetModemState(MODEM_IDLE);
}

void TAscModemDrv::Close() {
  if (live_.transport == kTransportEthernet) throw EMox(kMoxEthernetNotCom, 0);
  StopPollTimer();
  if (Modem() && IsOpen() && modemState_ == MODEM_CONNECTED) {
    try {
      HangUp();
    } catch (const EMox&) {
      // The port is closed all the same; the modem drops the call with DTR.
    }
  }
  commandPending_ = false;
  modemState_ = MODEM_NONE;
  TAscDrv::Close();
}

int TAscModemDrv::SetModemState(int state) {
  // With Ethernet transport nothing is stored and no handler fires; the result is 0 in every case.
  if (live_.transport == kTransportEthernet) return 0;
  modemState_ = state;
  if (OnModemStateChange) OnModemStateChange(this, state);
  return 0;
}

void TAscModemDrv::DrainModem(int limitMs) {
  const int slice = ShortModemTmo();
  SetReadWriteTimeouts(slice, -1);
  // A line that never falls silent must not hold the thread for ever.
  const std::uint32_t start = platform::TickCount();
  // Each read waits one slice, and the loop ends at the first silent slice or once the limit
  // passes. With a slice of 50 ms and limitMs 2000, a modem that never stops sending is read for
  // about 2 s and then flushed.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max(limitMs, slice));
  std::uint8_t byte;
  for (;;) {
    std::int32_t one = 1;
    if (ReadBytes(&byte, &one) == kMoxTimeout) break;
    if (platform::TicksSince(start) >= limit) break;
  }
  FlushPort();
}

int TAscModemDrv::SendModemCommand(const std::string& command, int timeoutMs) {
  if (live_.transport == kTransportEthernet) return kMoxNoModemSupport;
  // A nested command returns kMoxModemPending without touching the port; the guard below clears
  // the flag on every exit.
  if (commandPending_) return kMoxModemPending;
  PendingCommand pending(commandPending_);

  std::string line = command.substr(0, kCommandBufferSize - 2) + "\r";
  // Stale bytes are dropped before the write, so they cannot be taken for this command's reply.
  DrainModem(timeoutMs);

  int result;
  try {
    std::int32_t count = static_cast<std::int32_t>(line.size());
    result = WriteBytes(line.data(), &count);
  } catch (const EMox& e) {
    // A thrown write failure becomes the returned status, like kMoxFrameTxTimeout.
    result = e.Ident;
  }
  if (result != 0) return result;

  // Lines that are no reply (a lone CR LF) are read until the command's time runs out.
  const int slice = ShortModemTmo();
  const std::uint32_t start = platform::TickCount();
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max(timeoutMs, slice));
  result = kMoxTimeout;
  std::string reply;
  for (std::uint32_t spent = 0; spent < limit && result == kMoxTimeout; spent = platform::TicksSince(start))
    result = ReadModemReply(command.substr(0, kCommandBufferSize - 2), reply, slice, static_cast<int>(limit - spent));
  return result;
}

int TAscModemDrv::ReadModemReply(const std::string& command, std::string& reply, int timeoutMs, int limitMs,
                                 std::size_t maxStored) {
  if (live_.transport == kTransportEthernet) return kMoxNoModemSupport;
  const int perByte = std::max(timeoutMs, 1);
  const std::uint32_t start = platform::TickCount();
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max(limitMs, perByte));
  reply.clear();
  ModemReplyLine line(command, std::min(maxStored, kCommandBufferSize - 1));
  for (;;) {
    const std::uint32_t spent = platform::TicksSince(start);
    if (spent >= limit) return kMoxTimeout;
    // Each byte waits min(perByte, time left); with perByte 100, a limit of 250 and 200 spent, the
    // last read waits 50 ms, so the total limit holds.
    SetReadWriteTimeouts(static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(perByte), limit - spent)),
                         -1);
    char c;
    std::int32_t one = 1;
    // A time-out or line error ends the read with that status; the partial line is dropped and
    // reply stays empty.
    if (int status = ReadBytes(&c, &one); status != 0) return status;
    if (line.Add(c)) break;
  }
  reply = line.Text();
  return ModemReplyStatus(reply);
}

int TAscModemDrv::ModemCommand(int which) {
  if (!IsOpen()) return kMoxChannelNotOpen;
  if (!Modem() || live_.transport == kTransportEthernet) return kMoxNoModemSupport;
  switch (which) {
    case 0: return SendModemCommand(Text(live_.pcpsModemCheckString), live_.pcpsModemFastResponse);
    case 1: return SendModemCommand(Text(live_.pcpsModemResetString), live_.pcpsModemFastResponse);
    default: return kMoxInvalidParameters;
  }
}

int TAscModemDrv::CheckModem() {
  int result = ModemCommand(0);
  SetModemState(result == 0 ? MODEM_IDLE : MODEM_FAILED);
  return result;
}

int TAscModemDrv::ResetModem() {
  int result = ModemCommand(1);
  SetModemState(result == 0 ? MODEM_IDLE : MODEM_FAILED);
  return result;
}

int TAscModemDrv::Dial(const std::string& phone) {
  // Dialling starts with the reset command; a failed reset skips the dial and ends in
  // MODEM_FAILED. A number starting with CR counts as none.
  int result = ModemCommand(1);
  if (result == 0 && (phone.empty() || phone[0] == '\r')) result = kMoxNoPhoneNumber;
  if (result == 0) {
    SetModemState(MODEM_DIALLING);
    result = SendModemCommand(Text(live_.pcpsModemInitString), live_.pcpsModemFastResponse);
    if (result == 0) {
      result = SendModemCommand(Text(live_.pcpsModemDialString) + " " + phone, live_.pcpsModemConnectTmo);
      // kModemConnect is the dial's success and becomes 0.
      if (result == kModemConnect) result = 0;
    }
  }
  SetModemState(result == 0 ? MODEM_CONNECTED : MODEM_FAILED);
  return result;
}

int TAscModemDrv::HangUp() {
  if (!IsOpen()) return kMoxChannelNotOpen;
  if (!Modem() || live_.transport == kTransportEthernet) return kMoxNoModemSupport;
  // A pending command returns without any state change.
  if (commandPending_) return kMoxModemPending;

  SetModemState(MODEM_HANGING_UP);
  int result;
  try {
    DrainModem(live_.pcpsModemDiscTmo);
    // Dropping DTR makes most modems hang up; one that answers nothing gets a lone CR so that
    // it is back at the command prompt before the escape.
    SetDtr(false);
    // Silence is judged over one short wait while DTR is low.
    bool silent = WaitSilence(ShortModemTmo()) == 0;
    SetDtr(true);
    if (silent) SendModemCommand("", kLoneCrTimeoutMs);

    result = SendModemCommand(Text(live_.pcpsModemExitString), live_.pcpsModemDiscTmo);
    // If the exit string times out, the check command decides the result; any other failure ends
    // the hang-up as failed.
    if (result == 0)
      result = SendModemCommand(Text(live_.pcpsModemHangupString), live_.pcpsModemFastResponse);
    else if (result == kMoxTimeout)
      result = ModemCommand(0);
  } catch (const EMox&) {
    // A driver exception leaves the modem MODEM_FAILED before it propagates.
    SetModemState(MODEM_FAILED);
    throw;
  }
  SetModemState(result == 0 ? MODEM_IDLE : MODEM_FAILED);
  return result;
}

int TAscModemDrv::SetAutoAnswer(bool on) {
  // An unchanged setting, a closed port or no modem support returns 0 and changes nothing.
  if (on == autoAnswer_ || !IsOpen() || live_.pcpsModemSuport == 0) return 0;
  int result = 0;
  if (on) {
    result = ModemCommand(1);
    if (result == 0) result = SendModemCommand(Text(live_.pcpsModemInitString), live_.pcpsModemFastResponse);
    if (result == 0) {
      StartPollTimer();
      SetModemState(MODEM_WAITING_CALL);
    }
  } else {
    StopPollTimer();
    SetModemState(MODEM_IDLE);
  }
  // A failed reset or init leaves autoAnswer_ and the poll as they were; switching off always
  // succeeds.
  if (result == 0) autoAnswer_ = on;
  return result;
}

void TAscModemDrv::ModemConnected(bool* connected) {
  SetModemState(MODEM_CONNECTED);
  *connected = true;
  if (OnModemConnect) OnModemConnect(this);
}

int TAscModemDrv::PollModem(bool* connected) {
  *connected = false;
  std::string reply;
  // A negative fast-response time counts as 0, which still allows one byte's wait of 100 ms.
  int result = ReadModemReply("", reply, kPollReplyTimeoutMs, std::max(live_.pcpsModemFastResponse, 0), kPollReplyStored);
  switch (result) {
    case kMoxTimeout:
      // No reply is the normal result of an idle poll.
      return 0;
    case kModemConnect:
      ModemConnected(connected);
      return 0;
    case kModemRing:
      // The CONNECT may come as the answer command's own reply.
      if (SendModemCommand(Text(live_.pcpsModemAnswerString), live_.pcpsModemFastResponse) == kModemConnect)
        ModemConnected(connected);
      else
        SetModemState(MODEM_ANSWERING);
      return 0;
    case kModemNoCarrier:
      SetModemState(MODEM_WAITING_CALL);
      return 0;
    default:
      SetModemState(MODEM_FAILED);
      return result;
  }
}

void TAscModemDrv::StartPollTimer() {
  pollTimerEnabled_ = true;
  pollDue_ = platform::TickCount() + kModemPollPeriodMs;
}

std::uint32_t TAscModemDrv::ModemTimerWaitMs() const {
  if (!pollTimerEnabled_) return platform::kInfinite;
  // The difference is taken as signed, so a deadline past a tick wraparound still works. For
  // example, a due time of 0x100 at tick 0xFFFFFF00 leaves 512 ms; an overdue poll gives 0.
  std::int32_t left = static_cast<std::int32_t>(pollDue_ - platform::TickCount());
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

void TAscModemDrv::ServiceModemTimer() {
  if (!pollTimerEnabled_ || ModemTimerWaitMs() != 0) return;
  // The next deadline counts from now, so missed periods are not caught up with back-to-back
  // ticks.
  pollDue_ = platform::TickCount() + kModemPollPeriodMs;
  ModemTimerTick();
}

void TAscModemDrv::ModemTimerTick() {
  bool connected = false;
  try {
    PollModem(&connected);
  } catch (const EMox&) {
    SetModemState(MODEM_FAILED);
  }
  // Polling continues in every other state, such as MODEM_ANSWERING.
  if (modemState_ == MODEM_CONNECTED || modemState_ == MODEM_FAILED) StopPollTimer();
}

void TAscModemDrv::SelectTransport(bool ethernet) {
  if (ethernet == EthernetTransport() && ethernet == EthernetMode()) return;
  if (ethernet && IsOpen() && !EthernetMode()) Close();
  if (!ethernet && EthernetMode()) CloseChannels();
  live_.transport = ethernet ? kTransportEthernet : kTransportSerial;
  SetEthernetMode(ethernet);
}

StatusCode TAscModemDrv::AddChannel(const TEthChannelConfig& section, bool used) {
  auto channel = std::make_unique<TEscComm>();
  channel->ip.assign(section.IP, strnlen(section.IP, sizeof section.IP));
  // Only the low 16 bits of PORT are kept.
  channel->port = static_cast<std::uint16_t>(section.PORT);
  channel->SetUdp(section.UDP != 0);
  channel->SetBroadcast(section.BROADCAST != 0);
  channel->pcpsFailFramesToReset = section.pcpsFailFramesToReset;
  channel->pcpsMoxRespTmo = section.pcpsMoxRespTmo;
  channel->pcpsMoxConexTmo = section.pcpsMoxConexTmo;
  channel->pcpsMoxTransmitTimeout = section.pcpsMoxTransmitTimeout;
  channel->used = used;
  channels_.Add(std::move(channel));
  return kStatusOk;
}

StatusCode TAscModemDrv::MapPlcChannels(const int* table) {
  channels_.Map(table, kPlcMapSize);
  return kStatusOk;
}

StatusCode TAscModemDrv::OpenChannels() {
  bool open = false;
  StatusCode result = channels_.Open(&open);
  // IsOpen then reports whether the Ethernet link is up.
  SetOpenFlag(open);
  return result;
}

StatusCode TAscModemDrv::CloseChannels() {
  StatusCode result = channels_.Close();
  SetOpenFlag(false);
  return result;
}
