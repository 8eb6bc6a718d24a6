/*
 * Tests the simulated communication server over TCP with 376-byte packets written field by field.
 * Transaction fills a request's header fields through simpacket::Put and copies its data after
 * kData. Bytes and AsPacket convert between a packet and the raw bytes a WireClient sends and
 * receives. The server either echoes each packet with a set result or forwards transactions to a
 * SimStation, and each scripted fault changes the reply to the next request.
 */
#include <gtest/gtest.h>

#include "tests/sim/wire_fixture.h"
#include "tests/support/sim/sim_server.h"

// The simulated communication server with packets built by hand.

namespace {

using simpacket::Get;
using simpacket::Packet;
using simpacket::Put;

// The record size is the packet's full 376 bytes, and maxReply limits the reply data the station
// may return (264 unless given).
Packet Transaction(int sequence, int station, int moxCommand, const WireBytes& data, int maxReply = 264) {
  Packet p{};
  Put(p, simpacket::kRecordSize, 376);
  Put(p, simpacket::kCommand, 2);
  Put(p, simpacket::kSequence, sequence);
  Put(p, simpacket::kResult, 19095);
  Put(p, simpacket::kStation, station);
  Put(p, simpacket::kMoxCommand, moxCommand);
  Put(p, simpacket::kMaxReply, maxReply);
  Put(p, simpacket::kDataLength, static_cast<std::int32_t>(data.size()));
  std::copy(data.begin(), data.end(), p.begin() + simpacket::kData);
  return p;
}

WireBytes Bytes(const Packet& p) { return WireBytes(p.begin(), p.end()); }

Packet AsPacket(const WireBytes& b) {
  Packet p{};
  // Longer input is cut to the packet size, and shorter input leaves the rest zero, so a short
  // reply does not compare equal to a full one.
  std::copy_n(b.begin(), std::min(b.size(), p.size()), p.begin());
  return p;
}

}  // namespace

TEST(SimServer, EchoesAPacketWithTheResultGiven) {
  SimServer server;
  server.SetResult(34);
  auto c = WireClient::Tcp(server.Port());
  Packet request = Transaction(7, 1, 0x98, {1, 2, 3});
  c.Send(Bytes(request));
  WireBytes reply = c.Receive(376);
  ASSERT_EQ(reply.size(), 376u);
  Packet expected = request;
  Put(expected, simpacket::kResult, 34);
  // The echo matches the request in every byte except the result field.
  EXPECT_EQ(AsPacket(reply), expected);
  ASSERT_EQ(server.Packets().size(), 1u);
  EXPECT_EQ(server.Packets()[0], request);
}

TEST(SimServer, ForwardsTransactionsToAStation) {
  SimStation station(12);
  station.SetVariables(SimMemory::M, 5, {0x34, 0x12});
  SimServer server;
  server.Forward(&station);
  auto c = WireClient::Tcp(server.Port());
  c.Send(Bytes(Transaction(1, 12, 0x91, {5, 0, 1})));
  Packet reply = AsPacket(c.Receive(376));
  EXPECT_EQ(Get(reply, simpacket::kResult), 0);
  // The two bytes set in the station come back as the reply data, in the order they were set.
  EXPECT_EQ(Get(reply, simpacket::kDataLength), 2);
  EXPECT_EQ(reply[simpacket::kData], 0x34);
  EXPECT_EQ(reply[simpacket::kData + 1], 0x12);
  // Another station's address: no answer on the server's line.
  c.Send(Bytes(Transaction(2, 13, 0x98, {})));
  EXPECT_EQ(Get(AsPacket(c.Receive(376)), simpacket::kResult), 19105);
  // A reply longer than the request allows.
  c.Send(Bytes(Transaction(3, 12, 0x91, {5, 0, 2}, 3)));
  // A maxReply of 3 is too small for the station's reply, so the server sends an error result
  // instead of the data.
  EXPECT_EQ(Get(AsPacket(c.Receive(376)), simpacket::kResult), 19100);
  station.AddFault(SimFault::BadChecksum());
  c.Send(Bytes(Transaction(4, 12, 0x98, {})));
  EXPECT_EQ(Get(AsPacket(c.Receive(376)), simpacket::kResult), 19107);
}

TEST(SimServer, ScriptedFaults) {
  SimServer server;
  auto c = WireClient::Tcp(server.Port());
  auto ask = [&](int sequence) { c.Send(Bytes(Transaction(sequence, 1, 0x98, {}))); };

  server.AddFault({SimServerFault::Kind::Short});
  ask(1);
  EXPECT_EQ(c.Receive(375).size(), 375u);
  // Short sends one byte less than a packet, and nothing else arrives within 50.
  EXPECT_TRUE(c.Receive(1, 50).empty());

  server.AddFault({SimServerFault::Kind::Double});
  ask(2);
  WireBytes two = c.Receive(752);
  ASSERT_EQ(two.size(), 752u);
  EXPECT_EQ(WireBytes(two.begin(), two.begin() + 376), WireBytes(two.begin() + 376, two.end()));

  server.AddFault({SimServerFault::Kind::WrongSequence});
  ask(3);
  // The reply carries sequence 2, not the 3 of the request.
  EXPECT_EQ(Get(AsPacket(c.Receive(376)), simpacket::kSequence), 2);

  SimServerFault split{SimServerFault::Kind::Split};
  split.delayMs = 20;
  server.AddFault(split);
  ask(4);
  // The reply arrives in delayed parts, but Receive still collects all 376 bytes.
  EXPECT_EQ(Get(AsPacket(c.Receive(376)), simpacket::kSequence), 4);

  server.AddFault({SimServerFault::Kind::Silence});
  ask(5);
  EXPECT_TRUE(c.Receive(376, 300).empty());
  ask(6);
  // Silence drops only one reply; the next request is answered normally.
  EXPECT_EQ(Get(AsPacket(c.Receive(376)), simpacket::kSequence), 6);

  server.AddFault({SimServerFault::Kind::Close});
  ask(7);
  // Close ends the connection instead of replying.
  EXPECT_TRUE(c.SeesEnd());
}
