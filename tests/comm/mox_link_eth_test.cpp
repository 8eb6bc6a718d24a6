/*
 * Tests the link layer over an Ethernet channel. A rig gives the layer one TCP channel to a
 * loopback listener and maps stations 5, 255 and 256 to it. It then opens the channel, accepts the
 * connection and hands that socket to a scripted station, which records each request and plays
 * back queued answers. Tests send transactions and check the bytes the station saw, the returned
 * data, the status codes and the statistics counters. The last test rewrites a channel file
 * between OpenLink calls to check when the channels are rebuilt.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/link/mox_link_layer.h"
#include "comm/net/esc_comm.h"
#include "comm/status/link_status.h"
#include "tests/comm/loopback_fixture.h"
#include "tests/comm/scripted_station_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds the string from an explicit length, so embedded zero bytes survive and reply buffers
// compare byte for byte with frame strings.
std::string AsText(const std::uint8_t* b, std::size_t n) { return std::string(reinterpret_cast<const char*>(b), n); }

// A link layer on one TCP channel to a scripted station on loopback; stations 5, 255 and 256
// are mapped to the channel.
struct EthRig {
  // The order matters: clock and config are applied before the transport is chosen and the channel
  // added. OpenChannels runs before Accept, so the accepted socket is the layer's channel. A
  // failed accept leaves station null, which each test asserts before use.
  EthRig() {
    TCommConfig config = SerialLinkConfig(1);
    config.transport = kTransportEthernet;
    config.pcpsTCP = 1;
    link.SetClock(&clock);
    link.ApplyCommConfig(&config);
    link.SelectTransport(true);
    TEthChannelConfig section{};
    // Copies at most size-1 bytes into the zero-initialised section, so the last byte stays a
    // terminator.
    std::strncpy(section.IP, "127.0.0.1", sizeof section.IP - 1);
    section.PORT = listener.Port();
    // This per-channel value is what FailCounter reports after a good probe, as the first test
    // checks with 4.
    section.pcpsFailFramesToReset = 4;
    // With these 300 ms time-outs, the failure test expects exactly one 300 ms sleep after a
    // start-byte error.
    section.pcpsMoxRespTmo = 300;
    section.pcpsMoxConexTmo = 300;
    section.pcpsMoxTransmitTimeout = 300;
    link.AddChannel(section, true);
    // Entries of -1 mean no channel, so an unmapped station such as 7 fails with
    // kLinkNoChannelForPlc before anything is sent.
    std::vector<int> map(kPlcMapSize, -1);
    map[5] = map[255] = map[256] = 0;
    link.MapPlcChannels(map.data());
    opened = link.OpenChannels();
    peer = listener.Accept();
    if (peer >= 0) station = std::make_unique<ScriptedStation>(peer, trace);
  }
  // The station is released before its socket is closed. The traffic trace is printed only when
  // the test has failed.
  ~EthRig() {
    station.reset();
    if (peer >= 0) CloseFd(peer);
    link.CloseChannels();
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "traffic:\n%s", trace.Text().c_str());
  }
  int Counter(int index) { return link.GetStatistics()->counter[index]; }
  // Polls for up to 5000 ms because the station records requests asynchronously.
  bool StationSaw(std::size_t n) {
    return WaitUntil([&] { return station->Requests().size() >= n; }, 5000);
  }

  TcpListener listener;
  ByteTrace trace;
  StepClock clock;
  TMoxLinkLayer link;
  StatusCode opened = -1;
  int peer = -1;
  std::unique_ptr<ScriptedStation> station;
};

TEST(MoxLinkEthernet, FramesGoToTheChannelOfTheirStationStationZeroThroughThatOf255) {
  EthRig rig;
  ASSERT_EQ(rig.opened, 0);
  ASSERT_NE(rig.station, nullptr);
  ASSERT_TRUE(rig.link.IsOpen());
  int length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  ASSERT_TRUE(rig.StationSaw(1));
  EXPECT_EQ(rig.station->Requests()[0], std::string("\x5A\x05\x00\x98\x62\xFF", 6));
  EXPECT_EQ(rig.link.FailCounter(), 4);  // the channel's own reload value

  // The reply is for station 0, which is not mapped itself yet still reaches the station over this
  // channel.
  rig.station->Queue({ReplyFrame(0, 0, "\x07\x08")});
  std::uint8_t reply[8] = {};
  const std::uint8_t request[] = {0x00, 0x00, 0x02};
  length = sizeof request;
  EXPECT_EQ(rig.link.Transaction(0, kMoxReadVariables, request, &length, reply, sizeof reply), 0);
  EXPECT_EQ(AsText(reply, static_cast<std::size_t>(length)), "\x07\x08");
  ASSERT_TRUE(rig.StationSaw(2));
  // 6 frame bytes plus 3 request bytes plus the 6-byte station id give 15.
  EXPECT_EQ(rig.station->Requests()[1].size(), 6u + 3u + 6u);  // the station id rides along
  EXPECT_EQ(rig.Counter(kStatTries), 2);
}

TEST(MoxLinkEthernet, FailuresAreOneTryCountedAsOther) {
  EthRig rig;
  ASSERT_EQ(rig.opened, 0);
  const std::string good = ReplyFrame(5, 0);
  struct Case {
    const char* what;
    int station;
    std::string answer;  // "-" for no request at all
    StatusCode result;
  };
  const Case cases[] = {
      {"no channel for the station", 7, "-", kLinkNoChannelForPlc},
      {"a foreign first byte is not skipped", 5, "\x11" + good, kLinkStartByteError},
      {"silence", 5, "", kLinkFrameTimeout},
      {"bad checksum, low byte", 5, WithSpoiledChecksum(good, 0x00FF), kLinkCrcError},
      {"bad checksum, high byte", 5, WithSpoiledChecksum(good, 0xFF00), kLinkCrcError},
      {"LEN 251", 5, std::string("\x5A\x05\xFB\x00", 4), kLinkDataOverflow},
      {"status 34", 5, ReplyFrame(5, 34), 34},
      {"status 0x85", 5, ReplyFrame(5, 0x85), kLinkCommandFrame},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    rig.link.ClearStatistics();
    rig.clock.sleeps.clear();
    // A "-" answer queues nothing, because that request never reaches the station.
    if (c.answer != "-") rig.station->Queue({c.answer});
    std::uint8_t reply[240];
    const std::uint8_t fifo[] = {0x02, 0x00, 0xF0, 0x00};
    int length = sizeof fifo;
    EXPECT_EQ(rig.link.Transaction(c.station, kMoxReadFifo, fifo, &length, reply, 240), c.result) << c.what;
    EXPECT_EQ(rig.Counter(kStatFailedTries), 1) << c.what;
    EXPECT_EQ(rig.Counter(kStatOther), 1) << c.what;
    EXPECT_EQ(rig.Counter(kStatLastFailure), c.result) << c.what;
    // sent grows only for cases that go out, so the expected request count skips the unmapped
    // station.
    if (c.answer != "-") ++sent;
    EXPECT_EQ(rig.Counter(kStatTries), c.answer == "-" ? 0 : 1) << c.what;
    EXPECT_EQ(rig.clock.sleeps, c.result == kLinkStartByteError ? std::vector<std::uint32_t>{300}
                                                                : std::vector<std::uint32_t>{})
        << c.what;
    ASSERT_TRUE(rig.StationSaw(sent)) << c.what;
    EXPECT_EQ(rig.station->Requests().size(), sent) << c.what;
  }
}

TEST(MoxLinkEthernet, ARawFrameComesBackWhole) {
  EthRig rig;
  ASSERT_EQ(rig.opened, 0);
  rig.station->Queue({ReplyFrame(5, 0, "\x01\x02")});
  const std::uint8_t probe[] = {0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF};
  std::uint8_t reply[16];
  int length = sizeof probe;
  EXPECT_EQ(rig.link.RawTransaction(probe, &length, reply, sizeof reply), 0);
  EXPECT_EQ(AsText(reply, static_cast<std::size_t>(length)), ReplyFrame(5, 0, "\x01\x02"));

  rig.station->Queue({ReplyFrame(5, 0, "\x01\x02")});
  length = sizeof probe;
  // A 7-byte reply buffer is too small for the whole frame, so the raw transaction is refused with
  // kLinkBufferLength.
  EXPECT_EQ(rig.link.RawTransaction(probe, &length, reply, 7), kLinkBufferLength);
}

}  // namespace

namespace {

std::string EthernetFile(std::uint16_t port) {
  // A minimal file with one loopback channel on the given port, station 5 mapped to channel 0, and
  // TCP enabled.
  return "[CHANNEL_00]\nIP=127.0.0.1\nPORT=" + std::to_string(port) + "\n[PLC_ID]\n005=0\n[PC_PORT_SESSION]\npcpsTCP=1\n";
}

// Opening again after the file changed builds the channels anew from it; a file that does not
// load leaves the open link as it was.
TEST(MoxLinkEthernet, OpenLinkRebuildsTheChannelsFromTheFileOnlyWhenItLoads) {
  TcpListener first, second;
  TempDir dir;
  const std::string path = dir.File("K7T.PSF");
  TMoxLinkLayer link;
  WriteWholeFile(path, EthernetFile(first.Port()));
  ASSERT_EQ(link.OpenLink(path), 0);
  int peer1 = first.Accept();
  ASSERT_GE(peer1, 0);
  EXPECT_EQ(link.ChannelOfPlc(5)->port, first.Port());

  // Loading a missing file fails, but the link stays open on its old channel.
  EXPECT_NE(link.OpenLink(dir.File("missing.PSF")), 0);
  EXPECT_TRUE(link.IsOpen());
  ASSERT_NE(link.ChannelOfPlc(5), nullptr);
  EXPECT_EQ(link.ChannelOfPlc(5)->port, first.Port());

  WriteWholeFile(path, EthernetFile(second.Port()));
  // Waits up to 5000 ms for end of stream on the old connection and then closes it. It runs on its
  // own thread while OpenLink rebuilds the channels, and is joined after OpenLink returns.
  std::thread closer([&] {
    SeesEndOfStream(peer1, 5000);
    CloseFd(peer1);
  });
  EXPECT_EQ(link.OpenLink(path), 0);
  closer.join();
  int peer2 = second.Accept();
  EXPECT_GE(peer2, 0);
  ASSERT_NE(link.ChannelOfPlc(5), nullptr);
  EXPECT_EQ(link.ChannelOfPlc(5)->port, second.Port());
  // Does the same for the second connection while CloseLink shuts the link down.
  std::thread closer2([&] {
    SeesEndOfStream(peer2, 5000);
    CloseFd(peer2);
  });
  EXPECT_EQ(link.CloseLink(), 0);
  closer2.join();
  EXPECT_FALSE(link.IsOpen());
}

}  // namespace
