#include "comm/server/server_reply.h"

#include <cstddef>
#include <cstring>

namespace {

std::int32_t FieldAt(const std::uint8_t* bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

TServerRequestKey RequestKeyOf(const TMoxPacket& request) {
  return {request.sequence, request.command, request.maxReplyLength};
}

TServerReplyCheck CheckServerReply(const TServerRequestKey& request, const std::uint8_t* reply, std::int32_t length) {
  if (reply == nullptr || length != kMoxPacketSize) return TServerReplyCheck::Invalid;
  if (FieldAt(reply, offsetof(TMoxPacket, size)) != kMoxPacketSize) return TServerReplyCheck::Invalid;
  auto sequence = static_cast<std::uint32_t>(FieldAt(reply, offsetof(TMoxPacket, sequence)));
  if (sequence != request.sequence) {
    // Sequence numbers only grow (and wrap): one behind this request is an earlier one's.
    bool earlier = static_cast<std::int32_t>(request.sequence - sequence) > 0;
    return earlier ? TServerReplyCheck::Stale : TServerReplyCheck::Invalid;
  }
  if (FieldAt(reply, offsetof(TMoxPacket, command)) != request.command) return TServerReplyCheck::Invalid;
  // A failure carries no reply data: its length is whatever the server left there (the
  // request's, as a worker leaves it), never a reason to lose the failure itself.
  if (FieldAt(reply, offsetof(TMoxPacket, result)) != 0) return TServerReplyCheck::Taken;
  std::int32_t dataLength = FieldAt(reply, offsetof(TMoxPacket, dataLength));
  if (dataLength < 0 || dataLength > kMoxPacketDataSize || dataLength > request.maxReplyLength)
    return TServerReplyCheck::Invalid;
  return TServerReplyCheck::Taken;
}

void TakeServerReply(TMoxPacket& packet, const std::uint8_t* reply) {
  auto* target = reinterpret_cast<std::uint8_t*>(&packet);
  auto copy = [&](std::size_t from, std::size_t to) { std::memcpy(target + from, reply + from, to - from); };
  copy(offsetof(TMoxPacket, size), offsetof(TMoxPacket, async));
  copy(offsetof(TMoxPacket, result), offsetof(TMoxPacket, abandoned));
  const std::int32_t requestLength = packet.dataLength;
  copy(offsetof(TMoxPacket, timing), sizeof(TMoxPacket));
  // A failed reply keeps the request's length, so the packet's length is always one it can hold.
  if (packet.result != 0) packet.dataLength = requestLength;
}
