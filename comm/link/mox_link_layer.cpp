// The Mox link layer: open and close, the transaction with its attempts and tries, and the
// serial line. The Ethernet channel's line is in mox_link_eth.cpp, raw frames in mox_link_raw.cpp;
// both lines hand their reply bytes to the one frame receiver (mox_frame_receiver.h).
#include "comm/link/mox_link_layer.h"

#include <algorithm>
#include <cstring>

#include "comm/driver/os_platform.h"
#include "comm/status/link_status.h"

namespace {

constexpr std::uint32_t kRadioCtsWaitMs = 200;
constexpr std::uint32_t kPauseAfterLineNoiseMs = 300;
constexpr std::uint32_t kCtsBit = 0x10;

// Results of a try that a further try may mend: line errors, time-outs, spoiled frames.
bool IsRetriedTryResult(StatusCode result) {
  switch (result) {
    case kMoxRxOverrun:
    case kMoxRxFraming:
    case kMoxRxParity:
    case kLinkFrameTimeout:
    case kLinkCrcError:
    case kLinkStartByteError:
    case kMoxResponseInconsistent:
      return true;
    default:
      return false;
  }
}

// A failed try after which its own reply may still arrive later than a drain would see it: no
// start byte came, the frame stopped on its way, or a whole frame came that was not its reply.
// A frame cut by a line error or a spoiled checksum was the reply itself, and what is left of
// it follows at once.
bool ReplyMayStillCome(StatusCode result, bool replyBegun) {
  switch (result) {
    case kLinkCharTimeout:
    case kMoxResponseInconsistent:
    case kLinkCommandFrame:
      return true;
    default:
      return !replyBegun && result != kStatusOk;
  }
}

// A time-out of the configuration as a wait: a read time-out of 0 would wait without limit.
std::uint32_t AtLeastOneMs(std::int32_t ms) { return static_cast<std::uint32_t>(std::max(ms, 1)); }

}  // namespace

TMoxLinkLayer::TMoxLinkLayer() : clock_(&platform::SystemClock()) { ClearStatistics(); }

TMoxLinkLayer::~TMoxLinkLayer() = default;

void TMoxLinkLayer::SetClock(platform::Clock* clock) { clock_ = clock != nullptr ? clock : &platform::SystemClock(); }

void TMoxLinkLayer::TakeTiming() { timing_ = TimingBlockOf(LiveConfig()); }

void TMoxLinkLayer::SetStationId(const std::uint8_t* id) { std::copy_n(id, kMoxStationIdLength, stationId_.begin()); }

void TMoxLinkLayer::ClearStatistics() { statistics_ = TLinkStatistics{}; }

StatusCode TMoxLinkLayer::OpenLink(const std::string& path) {
  TCommConfig fresh;
  ClearCommConfig(fresh);
  // Channel objects are built only by a load into a driver that has none: channels of an
  // earlier opening go, but only once the file is known to load, so that a failed load leaves
  // the link as it was.
  if (ChannelCount() > 0) {
    if (StatusCode failure = LoadCommConfig(path, fresh); failure != kStatusOk) return failure;
    CloseChannels();
    ClearCommConfig(fresh);
  }
  if (StatusCode failure = LoadCommConfig(path, fresh, CommConfigLoad::OpenLink); failure != kStatusOk) return failure;
  try {
    ApplyCommConfig(&fresh);
    if (EthernetTransport() && LiveConfig().pcpsTCP != 0) return OpenChannels();
    if (IsOpen()) Close();
    Open();
  } catch (const EMox& e) {
    return e.Ident;
  }
  return kStatusOk;
}

StatusCode TMoxLinkLayer::CloseLink() {
  if (!ConfigApplied()) return kStatusOk;
  if (EthernetTransport()) return CloseChannels();
  try {
    Close();
  } catch (const EMox& e) {
    return e.Ident;
  }
  return kStatusOk;
}

StatusCode TMoxLinkLayer::Transaction(int station, int command, const std::uint8_t* request, int* length,
                                      std::uint8_t* reply, int maxReply) {
  if (!IsOpen()) return kMoxChannelNotOpen;
  if (station < 0 || station > kMoxMaxStation) return kLinkInvalidStation;
  if (length == nullptr || *length < 0 || (*length > 0 && request == nullptr)) return kLinkDataOverflow;
  const int requestLength = *length;
  TakeTiming();
  const bool sendOnce = IsDataFifoRead(command, {request, static_cast<std::size_t>(requestLength)});
  replyLength_ = MoxReplyLengthOf(command, {request, static_cast<std::size_t>(requestLength)});
  StatusCode result = kStatusOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    frameWritten_ = false;
    try {
      return Attempt(station, command, request, requestLength, reply, maxReply, length, sendOnce);
    } catch (const EMox& e) {
      result = e.Ident;
      ResetPortAfter(e);
      // A data FIFO read whose frame may have reached the controller is not sent again.
      if (sendOnce && frameWritten_) break;
    }
  }
  return result;
}

StatusCode TMoxLinkLayer::Attempt(int station, int command, const std::uint8_t* request, int requestLength,
                                  std::uint8_t* reply, int maxReply, int* length, bool sendOnce) {
  int frameLength = 0;
  if (StatusCode failure = BuildMoxFrame(station, command, {request, static_cast<std::size_t>(requestLength)},
                                         stationId_, frame_, &frameLength);
      failure != kStatusOk)
    return failure;
  return Transact(frameLength, reply, maxReply, length, sendOnce);
}

void TMoxLinkLayer::ResetPortAfter(const EMox& failure) {
  const bool portFault = failure.osError != 0 || failure.Ident == kMoxWriteFailed || failure.Ident == kMoxDriverFail ||
                         failure.Ident == kMoxModemLinesFail;
  if (!portFault || EthernetTransport()) return;
  try {
    ResetPort();
  } catch (const EMox&) {
    // The next attempt meets the port as it is and reports its own failure.
  }
}

StatusCode TMoxLinkLayer::CheckModemConnected() const {
  return Modem() && ModemState() != MODEM_CONNECTED ? kLinkModemNotConnected : kStatusOk;
}

void TMoxLinkLayer::PauseMs(std::int32_t ms) {
  if (ms > 0) clock_->Sleep(static_cast<std::uint32_t>(ms));
}

void TMoxLinkLayer::ResetPortByFailCounter() {
  failCounter_ = timing_.pcpsFailFramesToReset;
  ResetPort();
  ++statistics_.counter[kStatPortResets];
}

StatusCode TMoxLinkLayer::Transact(int frameLength, std::uint8_t* reply, int maxReply, int* length, bool sendOnce) {
  if (!IsOpen()) return kMoxChannelNotOpen;
  // On a serial line the drain runs during the pause (SerialLine::Send), not after it.
  if (EthernetTransport()) PauseMs(LiveConfig().pcpsDlyStartTransmition);
  pauseStart_ = clock_->Now();
  StatusCode result = EthernetTransport() ? TransactEth(frameLength) : TransactSerial(frameLength, sendOnce);
  return result == kStatusOk ? HandOverReply(reply, maxReply, length) : result;
}

// The serial line: the frame with its RS-485 or radio turn-around, and a reply read byte by byte
// after a start-byte hunt that skips two foreign bytes.
class TMoxLinkLayer::SerialLine final : public TMoxLinkLayer::Line {
 public:
  SerialLine(TMoxLinkLayer& layer, int frameLength, bool sendOnce)
      : layer_(layer), interCharMs_(static_cast<int>(AtLeastOneMs(layer.timing_.pcpsMoxInterCharTmo))) {
    const TMoxTimingBlock& timing = layer.timing_;
    const bool connection = IsMoxConnectionFrame({layer.frame_.data(), static_cast<std::size_t>(frameLength)});
    tries = sendOnce ? 1 : std::max(connection ? timing.pcpsMoxConnectionRetry : timing.pcpsMoxComRetry, 1);
    replyTimeoutMs_ = AtLeastOneMs(connection ? timing.pcpsMoxConexTmo : timing.pcpsMoxRespTmo);
    if (layer.Modem()) replyTimeoutMs_ += kModemExtraTimeoutMs;
    failReload = timing.pcpsFailFramesToReset;
    // A station answers within twice the reply time-out or not at all: its late reply has begun
    // by then, and is through one longest frame later.
    lateReplyMs = 2 * replyTimeoutMs_ + layer.LongestFrameMs();
  }

  StatusCode Send(int frameLength) override {
    // The frame leaves after the pause and once a late reply of an earlier try has come and
    // gone; the drain takes it in as it comes.
    const std::int32_t pause = layer_.LiveConfig().pcpsDlyStartTransmition;
    std::uint32_t wait = static_cast<std::uint32_t>(std::max(pause, 0));
    LateReplyWindow& window = layer_.serialWindow_;
    if (window.open) wait = std::max(wait, layer_.clock_->Since(layer_.pauseStart_) + window.Left(*layer_.clock_));
    // A line that never falls silent would spoil any reply: the frame is not sent into it.
    const bool silent = layer_.Drain(replyTimeoutMs_, true, layer_.pauseStart_, wait);
    window.open = false;
    if (!silent) return kLinkStartByteError;
    if (StatusCode result = layer_.SendFrame(frameLength); result != kStatusOk) return result;
    layer_.SetReadWriteTimeouts(static_cast<int>(replyTimeoutMs_), -1);
    huntStart_ = sentAt = layer_.clock_->Now();
    replyBegun = false;
    return kStatusOk;
  }

  StatusCode StartByte(std::uint8_t* byte) override {
    for (;;) {
      std::int32_t one = 1;
      StatusCode read = layer_.ReadBytes(byte, &one);
      if (read == kStatusOk) {
        replyBegun = replyBegun || *byte == kMoxStartByte;
        return kStatusOk;
      }
      if (read == kMoxTimeout) return kLinkFrameTimeout;
      // A line error before the start byte is not counted, but the hunt ends with the reply
      // time-out on a line that keeps failing.
      if (layer_.clock_->Since(huntStart_) >= replyTimeoutMs_) return read;
    }
  }

  StatusCode FrameBytes(std::uint8_t* into, int count, Part) override {
    StatusCode result = layer_.ReadCount(into, count, interCharMs_);
    return result == kMoxTimeout ? kLinkCharTimeout : result;
  }

  int SkippedForeignBytes() const override { return 2; }

  void FrameEnded() override {
    const TCommConfig& config = layer_.LiveConfig();
    if (layer_.Radio()) layer_.PauseMs(config.pcpsRadioRemCarrierOffTime);
    if (layer_.Rs485()) layer_.PauseMs(config.pcpsRS485RemRtsOffTime);
  }

 private:
  TMoxLinkLayer& layer_;
  const int interCharMs_;
  std::uint32_t replyTimeoutMs_ = 1;
  std::uint32_t huntStart_ = 0;
};

StatusCode TMoxLinkLayer::TransactSerial(int frameLength, bool sendOnce) {
  if (StatusCode failure = CheckModemConnected(); failure != kStatusOk) return failure;
  SerialLine line(*this, frameLength, sendOnce);
  if (failCounter_ <= 0) ResetPortByFailCounter();
  return TryFrame(line, serialWindow_, frameLength);
}

std::uint32_t TMoxLinkLayer::LongestFrameMs() const {
  const int bits = 1 + DataBits() + (Parity() != 0 ? 1 : 0) + (StopBits() == 1 ? 1 : 2);
  const long long baud = std::max(Baud(), 1);
  return static_cast<std::uint32_t>((1000LL * kMoxMaxFrameLength * bits + baud - 1) / baud);
}

StatusCode TMoxLinkLayer::TryFrame(Line& line, LateReplyWindow& window, int frameLength) {
  StatusCode result = kStatusOk;
  for (int attempt = 1;; ++attempt) {
    if ((result = line.Send(frameLength)) == kStatusOk) {
      result = ReceiveMoxFrame(line, receive_);
      if (result == kStatusOk && !replyLength_.Fits(receive_[1])) result = kMoxResponseInconsistent;
      if (ReplyMayStillCome(result, line.replyBegun)) window = {true, line.sentAt, line.lateReplyMs};
    }
    ++statistics_.counter[kStatTries];
    if (result == kStatusOk) break;
    CountFailedTry(result, line.ethernet);
    if (result == kMoxRxFraming || result == kLinkStartByteError) clock_->Sleep(kPauseAfterLineNoiseMs);
    if (!IsRetriedTryResult(result) || attempt >= line.tries) break;
    LogText("\nRetrying ");
  }
  if (result != kStatusOk) {
    --failCounter_;
    return result;
  }
  failCounter_ = line.failReload;
  return kStatusOk;
}

void TMoxLinkLayer::CountFailedTry(StatusCode result, bool ethernet) {
  ++statistics_.counter[kStatFailedTries];
  statistics_.counter[kStatLastFailure] = result;
  int index = kStatOther;
  if (!ethernet) {
    switch (result) {
      case kLinkFrameTimeout: index = kStatTimeouts; break;
      case kMoxRxParity: index = kStatParity; break;
      case kMoxRxOverrun: index = kStatOverrun; break;
      case kMoxRxFraming: index = kStatFraming; break;
      case kLinkCrcError: index = kStatCrc; break;
      case kLinkStartByteError: index = kStatStartByte; break;
      case kLinkCommandFrame: index = kStatCommandFrame; break;
      default: break;
    }
  }
  ++statistics_.counter[index];
}

bool TMoxLinkLayer::Drain(std::uint32_t replyTimeoutMs, bool logged, std::uint32_t pauseStart, std::uint32_t pauseMs) {
  // A late reply to an earlier request may still be arriving: it gets the time of a whole frame
  // on top of the pause and the reply time-out before the line counts as never falling silent.
  const std::uint32_t multiplier = Timeouts().readMultiplier;
  const std::uint32_t limit = pauseMs + replyTimeoutMs + multiplier * kMoxMaxFrameLength;
  if (logged) LogText("\nFlushing: ");
  const std::uint32_t start = clock_->Now();
  bool silent = false;
  // After a silent 5 ms read the rest of the pause is one more read: a byte in it starts the
  // silence again, so the frame leaves neither before the pause nor before 5 ms of silence.
  bool quiet = false;
  std::uint32_t timeout = 0;
  for (;;) {
    std::uint32_t wait = kDrainReadMs;
    bool restOfPause = false;
    if (quiet) {
      const std::uint32_t paused = clock_->Since(pauseStart);
      if (paused >= pauseMs) {
        silent = true;
        break;
      }
      wait = pauseMs - paused;
      restOfPause = true;
    }
    // The read's own per-byte time-out counts toward the wait, so that silence costs 5 ms and
    // not 5 ms and a byte time.
    if (wait != timeout) {
      timeout = wait;
      SetReadWriteTimeouts(static_cast<int>(wait > multiplier ? wait - multiplier : 1), -1);
    }
    std::uint8_t byte;
    std::int32_t one = 1;
    quiet = ReadBytes(&byte, &one) == kMoxTimeout && one == 0;
    if (quiet && restOfPause) {
      silent = true;
      break;
    }
    if (!quiet && clock_->Since(start) >= limit) break;
  }
  if (logged) LogText("\n");
  return silent;
}

StatusCode TMoxLinkLayer::WaitTransmitterEmpty() {
  std::int32_t mask = kEvTxEmpty;
  WaitEvent(&mask);
  return (mask & kEvTxEmpty) != 0 ? kStatusOk : kMoxFrameTxTimeout;
}

StatusCode TMoxLinkLayer::SendFrame(int frameLength) {
  const TCommConfig& config = LiveConfig();
  const bool radio = Radio();
  const bool rs485 = Rs485();
  const bool manualRts485 = rs485 && Platform() == kPlatformWindows9x;
  int total = frameLength;
  if (radio) {
    SetRts(true);
    const std::uint32_t start = clock_->Now();
    for (;;) {
      std::uint32_t status = 0;
      GetModemStatus(&status);
      if ((status & kCtsBit) != 0) break;
      if (clock_->Since(start) >= kRadioCtsWaitMs) {
        SetRts(false);
        return kLinkModemLinesFail;
      }
      clock_->Sleep(1);
    }
    const int extra = std::clamp(config.pcpsRadioExtraBytes, 0, kMaxExtraBytes);
    std::fill_n(frame_.begin() + total, extra, 0xFF);
    total += extra;
  }
  if (rs485) {
    if (manualRts485) SetRts(true);
    const int extra = std::clamp(config.pcpsRS485ExtraBytes, 0, kMaxExtraBytes);
    std::fill_n(frame_.begin() + total, extra, 0xFF);
    total += extra;
  }

  std::int32_t count = total;
  StatusCode result;
  frameWritten_ = true;
  try {
    result = WriteBytes(frame_.data(), &count);
  } catch (const EMox&) {
    if (radio || manualRts485) SetRts(false);
    throw;
  }
  const bool written = result == kStatusOk;
  if (radio) {
    if (written) {
      result = WaitTransmitterEmpty();
      if (result == kStatusOk) PauseMs(config.pcpsRadioRTSExtTime);
    }
    SetRts(false);
  }
  if (rs485) {
    // Transmitter empty is an event of the write, seen once: after the radio's wait for it
    // there is nothing left to wait for.
    if (written && !radio) {
      StatusCode empty = WaitTransmitterEmpty();
      if (result == kStatusOk) result = empty;
    }
    if (manualRts485) {
      PauseMs(config.pcpsRS485RTSExtTime);
      SetRts(false);
    }
  }
  return result;
}

StatusCode TMoxLinkLayer::ReadCount(std::uint8_t* into, int count, int readTimeoutMs) {
  if (count <= 0) return kStatusOk;
  SetReadWriteTimeouts(readTimeoutMs, -1);
  for (int i = 0; i < count; ++i) {
    std::int32_t one = 1;
    if (StatusCode result = ReadBytes(into + i, &one); result != kStatusOk) return result;
  }
  return kStatusOk;
}

StatusCode TMoxLinkLayer::HandOverReply(std::uint8_t* reply, int maxReply, int* length) const {
  const int dataLength = receive_[1];
  if (dataLength > maxReply || (dataLength > 0 && reply == nullptr)) return kLinkBufferLength;
  if (dataLength > 0) std::memmove(reply, receive_.data() + 3, static_cast<std::size_t>(dataLength));
  *length = dataLength;
  return kStatusOk;
}

StatusCode TMoxLinkLayer::HandOverFrame(std::uint8_t startByte, std::uint8_t* reply, int maxReply,
                                        int* length) const {
  const int frameLength = receive_[1] + kMoxFrameOverhead;
  if (frameLength > maxReply || reply == nullptr) return kLinkBufferLength;
  reply[0] = startByte;
  std::memcpy(reply + 1, receive_.data(), static_cast<std::size_t>(frameLength) - 1);
  *length = frameLength;
  return kStatusOk;
}
