// The link layer's Ethernet path: every frame goes to the channel the station map gives for its
// station, with the channel's own time-outs, one try and no port reset.
#include <algorithm>

#include "comm/link/mox_link_layer.h"
#include "comm/net/esc_comm.h"
#include "comm/status/link_status.h"

namespace {

constexpr std::int32_t kEthHeaderWaitMs = 300;
constexpr std::uint32_t kPauseAfterLineNoiseMs = 300;
// Station 0 has no entry of its own in the map: it is reached through the channel of 255.
constexpr int kStationZeroChannelOf = 255;

}  // namespace

StatusCode TMoxLinkLayer::TransactEth(int frameLength) {
  int station = MoxFrameStation(frame_[1], frame_[3]);
  if (station == 0) station = kStationZeroChannelOf;
  TEscComm* channel = ChannelOfPlc(station);
  if (channel == nullptr) {
    CountFailedTry(kLinkNoChannelForPlc, true);
    --failCounter_;
    return kLinkNoChannelForPlc;
  }
  const bool connection = IsMoxConnectionFrame({frame_.data(), static_cast<std::size_t>(frameLength)});
  const std::int32_t timeout = std::max(connection ? channel->pcpsMoxConexTmo : channel->pcpsMoxRespTmo, 1);

  LogText("\nFlushing: \n");
  // The flush and the send in one request to the channel's socket thread: whatever arrives
  // before this frame goes out (a late reply to an earlier request, say) is dropped, also what
  // was still on its way to the socket thread.
  std::int32_t count = frameLength;
  frameWritten_ = true;
  StatusCode result = channel->FlushAndSend(frame_.data(), &count);
  if (result == kStatusOk) result = ReceiveEthFrame(*channel, timeout);
  ++statistics_.counter[kStatTries];
  if (result != kStatusOk) {
    CountFailedTry(result, true);
    if (result == kMoxRxFraming || result == kLinkStartByteError) clock_->Sleep(kPauseAfterLineNoiseMs);
    --failCounter_;
    return result;
  }
  failCounter_ = channel->pcpsFailFramesToReset;
  return kStatusOk;
}

StatusCode TMoxLinkLayer::ReceiveEthFrame(TEscComm& channel, std::int32_t replyTimeoutMs) {
  std::uint8_t start = 0;
  std::int32_t count = 1;
  if (StatusCode result = channel.Receive(&start, &count, replyTimeoutMs); result != kStatusOk) return result;
  if (start != kMoxStartByte) return kLinkStartByteError;
  count = 3;
  if (StatusCode result = channel.Receive(receive_.data(), &count, kEthHeaderWaitMs); result != kStatusOk)
    return result;
  const int dataLength = receive_[1];
  if (dataLength > kMoxMaxReplyDataLength) return kLinkDataOverflow;
  count = dataLength + 2;
  if (StatusCode result = channel.Receive(receive_.data() + 3, &count, std::max(channel.pcpsMoxRespTmo, 1));
      result != kStatusOk)
    return result;
  return CheckMoxReply({receive_.data(), static_cast<std::size_t>(dataLength) + 5});
}
