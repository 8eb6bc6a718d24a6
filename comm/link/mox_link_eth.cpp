// The link layer's Ethernet path: every frame goes to the channel the station map gives for its
// station, with the channel's own time-outs, one try and no port reset.
#include <algorithm>

#include "comm/link/mox_link_layer.h"
#include "comm/net/esc_comm.h"
#include "comm/status/link_status.h"

namespace {

constexpr std::int32_t kEthHeaderWaitMs = 300;
// Station 0 has no entry of its own in the map: it is reached through the channel of 255.
constexpr int kStationZeroChannelOf = 255;

}  // namespace

// The station's channel: the frame in one flush-and-send, and a reply whose first byte must be
// the start byte.
class TMoxLinkLayer::ChannelLine final : public TMoxLinkLayer::Line {
 public:
  ChannelLine(TMoxLinkLayer& layer, TEscComm& channel, LateReplyWindow& window, int frameLength)
      : layer_(layer), channel_(channel), window_(window) {
    const bool connection = IsMoxConnectionFrame({layer.frame_.data(), static_cast<std::size_t>(frameLength)});
    replyTimeoutMs_ = std::max(connection ? channel.pcpsMoxConexTmo : channel.pcpsMoxRespTmo, 1);
    failReload = channel.pcpsFailFramesToReset;
    ethernet = true;
    // A station answers within twice the reply time-out or not at all; a reply arrives whole.
    lateReplyMs = 2 * static_cast<std::uint32_t>(replyTimeoutMs_);
  }

  StatusCode Send(int frameLength) override {
    WaitOutLateReply();
    layer_.LogText("\nFlushing: \n");
    // The flush and the send in one request to the channel's socket thread: whatever arrives
    // before this frame goes out (a late reply to an earlier request, say) is dropped, also what
    // was still on its way to the socket thread.
    std::int32_t count = frameLength;
    layer_.frameWritten_ = true;
    sentAt = layer_.clock_->Now();
    replyBegun = false;
    return channel_.FlushAndSend(layer_.frame_.data(), &count);
  }

  // The channel's failures come as they are: kIdFrameReceptionTimeout time-out,
  // kIdTcpConnectionClosed connection closed, kMoxChannelNotOpen no socket, -1 channel not in
  // use.
  StatusCode StartByte(std::uint8_t* byte) override {
    std::int32_t one = 1;
    const StatusCode result = channel_.Receive(byte, &one, replyTimeoutMs_);
    replyBegun = result == kStatusOk && *byte == kMoxStartByte;
    return result;
  }

  StatusCode FrameBytes(std::uint8_t* into, int count, Part part) override {
    const std::int32_t wait = part == Part::Header ? kEthHeaderWaitMs : std::max(channel_.pcpsMoxRespTmo, 1);
    return channel_.Receive(into, &count, wait);
  }

  int SkippedForeignBytes() const override { return 0; }

 private:
  // Drops what arrives on the channel till the window of an earlier try has passed and
  // kDrainReadMs after the last byte: a reply that began within the window is taken in whole. A
  // channel that ends its connection has nothing more to come.
  void WaitOutLateReply() {
    if (!window_.open) return;
    for (;;) {
      const auto wait = static_cast<std::int32_t>(std::max(window_.Left(*layer_.clock_), kDrainReadMs));
      std::uint8_t byte = 0;
      std::int32_t one = 1;
      if (channel_.Receive(&byte, &one, wait) != kStatusOk) break;
    }
    window_.open = false;
  }

  TMoxLinkLayer& layer_;
  TEscComm& channel_;
  LateReplyWindow& window_;
  std::int32_t replyTimeoutMs_ = 1;
};

StatusCode TMoxLinkLayer::TransactEth(int frameLength) {
  int station = MoxFrameStation(frame_[1], frame_[3]);
  if (station == 0) station = kStationZeroChannelOf;
  TEscComm* channel = ChannelOfPlc(station);
  if (channel == nullptr) {
    // Nothing went out, so no try is counted; the failure is.
    CountFailedTry(kLinkNoChannelForPlc, true);
    --failCounter_;
    return kLinkNoChannelForPlc;
  }
  const auto index = static_cast<std::size_t>(std::max(channel->channelIndex, 0));
  if (channelWindows_.size() <= index) channelWindows_.resize(index + 1);
  LateReplyWindow& window = channelWindows_[index];
  ChannelLine line(*this, *channel, window, frameLength);
  return TryFrame(line, window, frameLength);
}
