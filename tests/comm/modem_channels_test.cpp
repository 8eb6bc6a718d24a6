/*
 * Tests how TAscModemDrv builds TEscComm channels from TEthChannelConfig sections and maps PLC
 * numbers to them. Channels are added in order and indexed from 0. MapPlcChannels takes a table of
 * kPlcMapSize entries, where entry i names the channel for PLC i. OpenChannels connects the
 * channels marked in use once SelectTransport(true) chose Ethernet. CloseChannels disconnects them
 * and forgets both channels and map. Choosing the serial transport also closes the channels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comm/driver/asc_modem_drv.h"
#include "comm/net/esc_comm.h"
#include "tests/comm/loopback_fixture.h"

namespace {

TEthChannelConfig Section(const char* ip, std::uint16_t port) {
  TEthChannelConfig c{};
  // Copying at most size - 1 bytes keeps the last byte of the zeroed struct as a terminator, so a
  // long address still ends.
  std::strncpy(c.IP, ip, sizeof c.IP - 1);
  c.PORT = port;
  // Each timing field gets a distinct value, so the first test can tell that every one reached its
  // own member.
  c.pcpsFailFramesToReset = 7;
  c.pcpsMoxRespTmo = 900;
  c.pcpsMoxConexTmo = 400;
  c.pcpsMoxTransmitTimeout = 250;
  return c;
}

// Every entry starts as -1, so only the PLCs a test sets are mapped.
std::vector<int> EmptyTable() { return std::vector<int>(kPlcMapSize, -1); }

TEST(ModemChannels, ChannelsTakeTheirSectionsValuesInOrder) {
  TAscModemDrv drv;
  TEthChannelConfig udp = Section("10.0.0.9", 1002);
  udp.UDP = 1;
  drv.AddChannel(Section("192.168.0.1", 1001), true);
  drv.AddChannel(udp, false);
  ASSERT_EQ(drv.ChannelCount(), 2);
  TEscComm* second = drv.Channel(1);
  EXPECT_EQ(second->ip, "10.0.0.9");
  EXPECT_EQ(second->port, 1002);
  EXPECT_EQ(second->channelIndex, 1);
  EXPECT_EQ(second->pcpsFailFramesToReset, 7);
  EXPECT_EQ(second->pcpsMoxRespTmo, 900);
  EXPECT_EQ(second->pcpsMoxConexTmo, 400);
  EXPECT_EQ(second->pcpsMoxTransmitTimeout, 250);
  EXPECT_FALSE(second->used);
  EXPECT_TRUE(drv.Channel(0)->used);
  EXPECT_EQ(drv.Channel(2), nullptr);
}

TEST(ModemChannels, OnlyValidChannelIndexesAreMapped) {
  TAscModemDrv drv;
  drv.AddChannel(Section("127.0.0.1", 1), true);
  drv.AddChannel(Section("127.0.0.1", 2), true);
  auto table = EmptyTable();
  table[1] = 0;
  table[5] = 1;
  // With two channels, -7 and 2 are out of range. They are skipped while MapPlcChannels still
  // returns 0.
  table[6] = -7;
  table[7] = 2;  // no such channel
  table[1023] = 1;
  EXPECT_EQ(drv.MapPlcChannels(table.data()), 0);
  EXPECT_EQ(drv.ChannelOfPlc(1), drv.Channel(0));
  EXPECT_EQ(drv.ChannelOfPlc(5), drv.Channel(1));
  EXPECT_EQ(drv.ChannelOfPlc(1023), drv.Channel(1));
  // PLCs 0 and 8 were never set, 6 and 7 held invalid indexes, and 1024 lies beyond the last entry
  // set. All of them give no channel.
  for (int plc : {0, 6, 7, 8, 1024}) EXPECT_EQ(drv.ChannelOfPlc(plc), nullptr) << plc;
}

TEST(ModemChannels, AChannelThatTimesOutLeavesTheLinkOpen) {
  TcpListener listener;
  UnansweredListener unanswered;
  TAscModemDrv drv;
  drv.SelectTransport(true);
  drv.AddChannel(Section("127.0.0.1", listener.Port()), true);
  // This connect never completes. The channel stays unconnected, yet OpenChannels returns 0 and
  // the link opens.
  drv.AddChannel(Section("127.0.0.1", unanswered.Port()), true);
  drv.AddChannel(Section("127.0.0.1", unanswered.Port()), false);  // not in use: not connected
  EXPECT_EQ(drv.OpenChannels(), 0);
  EXPECT_TRUE(drv.IsOpen());
  EXPECT_TRUE(drv.Channel(0)->IsConnected());
  EXPECT_FALSE(drv.Channel(1)->IsConnected());
  EXPECT_EQ(drv.CloseChannels(), 0);
  EXPECT_FALSE(drv.IsOpen());
  EXPECT_EQ(drv.ChannelCount(), 0);
}

TEST(ModemChannels, AFailingChannelKeepsTheLinkClosedAndClosingForgetsEverything) {
  TcpListener listener;
  TAscModemDrv drv;
  drv.SelectTransport(true);
  drv.AddChannel(Section("127.0.0.1", listener.Port()), true);
  // The empty address makes OpenChannels return kIdInvalidNetworkUrl, even though the first
  // channel's address is fine.
  drv.AddChannel(Section("", 1001), true);  // no address
  auto table = EmptyTable();
  table[3] = 0;
  drv.MapPlcChannels(table.data());
  EXPECT_EQ(drv.OpenChannels(), kIdInvalidNetworkUrl);
  EXPECT_FALSE(drv.IsOpen());
  drv.CloseChannels();
  EXPECT_EQ(drv.ChannelOfPlc(3), nullptr);
  EXPECT_EQ(drv.ChannelCount(), 0);
}

TEST(ModemChannels, ChoosingTheSerialPortClosesTheChannels) {
  TcpListener listener;
  TAscModemDrv drv;
  drv.SelectTransport(true);
  drv.AddChannel(Section("127.0.0.1", listener.Port()), true);
  ASSERT_EQ(drv.OpenChannels(), 0);
  int peer = listener.Accept();
  drv.SelectTransport(false);
  EXPECT_FALSE(drv.EthernetMode());
  EXPECT_FALSE(drv.IsOpen());
  EXPECT_EQ(drv.ChannelCount(), 0);
  // The peer seeing end of stream shows that the switch really closed the socket, not only dropped
  // the channel.
  EXPECT_TRUE(SeesEndOfStream(peer));
  CloseFd(peer);
}

}  // namespace
