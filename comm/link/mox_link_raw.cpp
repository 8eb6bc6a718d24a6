// Raw frames: a frame built by the caller goes out unchanged and its reply frame comes back
// whole, for trying a controller by hand.
#include <algorithm>

#include "comm/link/mox_link_layer.h"
#include "comm/status/link_status.h"

namespace {

constexpr std::int32_t kRawRestReadMs = 10;

}  // namespace

StatusCode TMoxLinkLayer::RawTransaction(const std::uint8_t* frame, int* length, std::uint8_t* reply, int maxReply) {
  if (!IsOpen()) return kMoxChannelNotOpen;
  if (frame == nullptr || length == nullptr || *length < kMoxFrameOverhead || *length > kMoxMaxFrameLength)
    return kLinkDataOverflow;
  const int frameLength = *length;
  std::copy_n(frame, frameLength, frame_.begin());
  frameWritten_ = false;
  TakeTiming();
  // A raw reply is handed over as it comes, unchecked.
  replyLength_ = MoxReplyLength{};
  try {
    return RawTransact(frameLength, reply, maxReply, length);
  } catch (const EMox& e) {
    ResetPortAfter(e);
    return kStatusUnspecified;
  }
}

StatusCode TMoxLinkLayer::RawTransact(int frameLength, std::uint8_t* reply, int maxReply, int* length) {
  if (EthernetTransport()) {
    StatusCode result = TransactEth(frameLength);
    return result == kStatusOk ? HandOverFrame(kMoxStartByte, reply, maxReply, length) : result;
  }
  if (!IsOpen()) return kMoxChannelNotOpen;
  if (StatusCode failure = CheckModemConnected(); failure != kStatusOk) return failure;
  // Only the command byte as it stands (station bits included) selects the connection time-out.
  const bool connection = frame_[3] == kMoxSubCommand && frame_[4] == 0;
  std::uint32_t timeout = static_cast<std::uint32_t>(
      std::max(connection ? timing_.pcpsMoxConexTmo : timing_.pcpsMoxRespTmo, 1));
  if (Modem()) timeout += kModemExtraTimeoutMs;
  if (failCounter_ <= 0) ResetPortByFailCounter();

  // Not before a late reply of an earlier try has come and gone.
  Drain(timeout, false, clock_->Now(), serialWindow_.Left(*clock_));
  serialWindow_.open = false;
  std::int32_t count = frameLength;
  frameWritten_ = true;
  if (StatusCode result = WriteBytes(frame_.data(), &count); result != kStatusOk) return result;
  const std::uint32_t sentAt = clock_->Now();
  // A reply not read whole may still be on its way when the next frame is due.
  const auto failed = [&](StatusCode result) {
    serialWindow_ = {true, sentAt, 2 * timeout + LongestFrameMs()};
    return result;
  };

  std::uint8_t start = 0;
  if (ReadCount(&start, 1, static_cast<int>(timeout)) != kStatusOk ||
      ReadCount(receive_.data(), 3, static_cast<int>(timeout)) != kStatusOk)
    return failed(kLinkFrameTimeout);
  const int dataLength = receive_[1];
  if (dataLength > kMoxMaxReplyDataLength) return kLinkDataOverflow;
  if (dataLength + kMoxFrameOverhead > maxReply) return kLinkBufferLength;
  if (ReadCount(receive_.data() + 3, dataLength + 2, kRawRestReadMs) != kStatusOk) return failed(kLinkCharTimeout);
  return HandOverFrame(start, reply, maxReply, length);
}
