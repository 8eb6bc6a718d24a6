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
  ChannelLine(TMoxLinkLayer& layer, TEscComm& channel, int frameLength) : layer_(layer), channel_(channel) {
    const bool connection = IsMoxConnectionFrame({layer.frame_.data(), static_cast<std::size_t>(frameLength)});
    replyTimeoutMs_ = std::max(connection ? channel.pcpsMoxConexTmo : channel.pcpsMoxRespTmo, 1);
    failReload = channel.pcpsFailFramesToReset;
    ethernet = true;
  }

  StatusCode Send(int frameLength) override {
    layer_.LogText("\nFlushing: \n");
    // The flush and the send in one request to the channel's socket thread: whatever arrives
    // before this frame goes out (a late reply to an earlier request, say) is dropped, also what
    // was still on its way to the socket thread.
    std::int32_t count = frameLength;
    layer_.frameWritten_ = true;
    return channel_.FlushAndSend(layer_.frame_.data(), &count);
  }

  // The channel's failures come as they are: kIdFrameReceptionTimeout time-out,
  // kIdTcpConnectionClosed connection closed, kMoxChannelNotOpen no socket, -1 channel not in
  // use.
  StatusCode StartByte(std::uint8_t* byte) override {
    std::int32_t one = 1;
    return channel_.Receive(byte, &one, replyTimeoutMs_);
  }

  StatusCode FrameBytes(std::uint8_t* into, int count, Part part) override {
    const std::int32_t wait = part == Part::Header ? kEthHeaderWaitMs : std::max(channel_.pcpsMoxRespTmo, 1);
    return channel_.Receive(into, &count, wait);
  }

  int SkippedForeignBytes() const override { return 0; }

 private:
  TMoxLinkLayer& layer_;
  TEscComm& channel_;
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
  ChannelLine line(*this, *channel, frameLength);
  return TryFrame(line, frameLength);
}
