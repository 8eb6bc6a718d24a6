#pragma once
#include <cstdint>

#include "comm/port/mox_packet.h"

// What the communication server's reply to a request must look like to be taken.

// The header fields of a request that its reply must match.
struct TServerRequestKey {
  std::uint32_t sequence = 0;
  std::int32_t command = 0;
  std::int32_t maxReplyLength = 0;
};

TServerRequestKey RequestKeyOf(const TMoxPacket& request);

enum class TServerReplyCheck {
  Taken,    // the reply to this request
  Stale,    // a whole reply to an earlier request, late: skip it
  Invalid,  // anything else
};

// Checks `length` received bytes against the request: exactly one packet whose size field is
// the packet size, with the request's sequence number and command; a successful reply (result
// 0) also with a data length within both the packet's data and the request's maximum reply
// length. A failed reply is taken whatever its data length: it carries no reply data.
TServerReplyCheck CheckServerReply(const TServerRequestKey& request, const std::uint8_t* reply, std::int32_t length);

// Takes a checked reply into the packet: header, result, timing, request fields and data. The
// fields that only mean something in this process (asynchronous flag, abandoned flag, reply
// thread, the two pointer slots) keep their values, so a server can never redirect a reply. A
// failed reply leaves the packet's data length as the request had it.
void TakeServerReply(TMoxPacket& packet, const std::uint8_t* reply);
