#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/link/mox_link_layer.h"
#include "comm/status/link_status.h"
#include "tests/comm/scripted_station_fixture.h"
#include "tests/support/sim/sim_station.h"

// The link layer against the simulated station, whose FIFOs move their read position when they
// answer, as a controller's do.

namespace {

constexpr int kStation = 5;
constexpr int kRecordSize = 8;
constexpr int kRecords = 100;

simframe::Bytes Records() {
  simframe::Bytes bytes(kRecordSize * kRecords);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A link layer open on COM`com` (where the station serves), with a clock of the test's.
struct SerialLink {
  explicit SerialLink(int com) {
    TCommConfig config = SerialLinkConfig(com);
    link.SetClock(&clock);
    link.ApplyCommConfig(&config);
    link.Open();
  }
  StepClock clock;
  TMoxLinkLayer link;
};

// Copies FIFO 0 in 240-byte reads as the acquisition does: until an empty answer, and stops at
// the first failure.
StatusCode CopyFifo(TMoxLinkLayer& link, simframe::Bytes& copied, int* reads) {
  for (;;) {
    std::uint8_t request[] = {0x00, 0x00, 240, 0x00};
    std::uint8_t reply[240];
    int length = sizeof request;
    ++*reads;
    StatusCode result = link.Transaction(kStation, kMoxReadFifo, request, &length, reply, 240);
    if (result != 0) return result;
    if (length == 0) return 0;
    copied.insert(copied.end(), reply, reply + length);
  }
}

TEST(MoxLinkSimStation, AGarbledOrLateFifoReadNeverLeavesAGapInTheCopy) {
  struct Case {
    const char* what;
    SimFault fault;
    bool copyFails;
  };
  const Case cases[] = {
      {"silence", SimFault::Silence(), true},
      {"reply lost after the station moved on", SimFault::LoseReply(), true},
      {"two junk bytes", SimFault::Junk(2), false},
      {"three junk bytes", SimFault::Junk(3), true},
      {"cut reply", SimFault::Cut(), true},
      {"LEN 251", SimFault::Len251(), true},
      {"bad checksum, low byte", SimFault::BadChecksum(0x00FF), true},
      {"bad checksum, high byte", SimFault::BadChecksum(0xFF00), true},
      {"busy", SimFault::Status(34), true},
      {"late reply", SimFault::Late(700), true},
      {"trickled reply", SimFault::Trickle(2), false},
  };
  const simframe::Bytes records = Records();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimStation station(kStation);
    station.ServePty(90);
    SimFifo fifo;
    fifo.description = SimRecordDescription(255, {{0, 0, kRecordSize}});
    station.SetFifo(0, fifo);
    ASSERT_EQ(station.AddRecords(0, records), records.size());
    station.AddFault(c.fault.On(kMoxReadFifo));

    SerialLink rig(90);
    TMoxLinkLayer& link = rig.link;

    simframe::Bytes copied;
    int reads = 0;
    StatusCode result = CopyFifo(link, copied, &reads);
    EXPECT_EQ(result != 0, c.copyFails) << result;
    // Every read went out exactly once, and what was copied is the FIFO's stream from its start.
    EXPECT_EQ(link.GetStatistics()->counter[kStatTries], reads);
    ASSERT_LE(copied.size(), records.size());
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), records.begin()));
    if (!c.copyFails) {
      EXPECT_EQ(copied, records);
    }
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s", station.Trace().Text().c_str());
  }
}

// A link layer to the station over a pseudo-terminal (COM`com`) or an Ethernet channel (TCP or
// UDP) on loopback, each with the reply time-out `replyTimeoutMs`, on the system's clock.
enum class Way { Pty, Tcp, Udp };

std::unique_ptr<TMoxLinkLayer> LinkTo(SimStation& station, Way way, int com, int replyTimeoutMs) {
  auto link = std::make_unique<TMoxLinkLayer>();
  TCommConfig config = SerialLinkConfig(com);
  config.pcpsMoxRespTmo = config.pcpsMoxConexTmo = replyTimeoutMs;
  if (way == Way::Pty) {
    station.ServePty(com);
    link->ApplyCommConfig(&config);
    link->Open();
    return link;
  }
  const std::uint16_t port = way == Way::Tcp ? station.ServeTcp() : station.ServeUdp();
  config.transport = kTransportEthernet;
  config.pcpsTCP = 1;
  link->ApplyCommConfig(&config);
  link->SelectTransport(true);
  TEthChannelConfig section{};
  std::strncpy(section.IP, "127.0.0.1", sizeof section.IP - 1);
  section.PORT = port;
  section.UDP = way == Way::Udp;
  section.pcpsFailFramesToReset = 20;
  section.pcpsMoxRespTmo = section.pcpsMoxConexTmo = replyTimeoutMs;
  section.pcpsMoxTransmitTimeout = 300;
  link->AddChannel(section, true);
  std::vector<int> map(kPlcMapSize, -1);
  map[kStation] = 0;
  link->MapPlcChannels(map.data());
  link->OpenChannels();
  return link;
}

// A read of 240 bytes of FIFO `fifo` (0xFFFF the descriptor block, 108 bytes).
StatusCode ReadFifo(TMoxLinkLayer& link, std::uint16_t fifo, simframe::Bytes& data) {
  const int asked = fifo == 0xFFFF ? 108 : 240;
  std::uint8_t request[] = {static_cast<std::uint8_t>(fifo), static_cast<std::uint8_t>(fifo >> 8),
                            static_cast<std::uint8_t>(asked), 0};
  std::uint8_t reply[250];
  int length = sizeof request;
  StatusCode result = link.Transaction(kStation, kMoxReadFifo, request, &length, reply, asked);
  data.assign(reply, reply + (result == 0 ? length : 0));
  return result;
}

class MoxLinkLateReply : public ::testing::TestWithParam<Way> {};

TEST_P(MoxLinkLateReply, IsNeverTakenForTheReplyOfALaterRequest) {
  // The station answers a request after its time-out (400 ms), and the next request goes out
  // while that reply is on its way. Frames carry no sequence: only the time the link leaves a
  // late reply tells its reply from the next one's.
  constexpr int kReplyTimeoutMs = 400;
  const struct {
    const char* what;
    std::uint16_t late;  // the FIFO whose read is answered late
    int delayMs;
  } cases[] = {
      {"a FIFO read, just after its time-out", 0, 420},
      {"a FIFO read, well after its time-out", 0, 520},
      {"a descriptor read, after its time-out", 0xFFFF, 520},
  };
  int com = 70 + 3 * static_cast<int>(GetParam());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimStation station(kStation);
    simframe::Bytes fifoData[2];
    for (int i = 0; i < 2; ++i) {
      SimFifo fifo;
      fifo.description = SimRecordDescription(255, {{0, 0, kRecordSize}});
      station.SetFifo(i, fifo);
      fifoData[i].resize(kRecordSize * kRecords);
      for (std::size_t b = 0; b < fifoData[i].size(); ++b) fifoData[i][b] = static_cast<std::uint8_t>(b * (3 + 4 * i) + i);
      ASSERT_EQ(station.AddRecords(i, fifoData[i]), fifoData[i].size());
    }
    std::unique_ptr<TMoxLinkLayer> link = LinkTo(station, GetParam(), com++, kReplyTimeoutMs);
    ASSERT_TRUE(link->IsOpen());
    station.AddFault(SimFault::Late(c.delayMs).On(kMoxReadFifo));

    simframe::Bytes first, second;
    const StatusCode late = ReadFifo(*link, c.late, first);
    // Its own reply if it came in time after all, else a failure: never another request's.
    if (late == 0) {
      const simframe::Bytes own = c.late == 0xFFFF ? station.DescriptorBlock()
                                                   : simframe::Bytes(fifoData[0].begin(), fifoData[0].begin() + 240);
      EXPECT_EQ(first, own);
    }
    EXPECT_EQ(ReadFifo(*link, 1, second), 0);
    EXPECT_EQ(second, simframe::Bytes(fifoData[1].begin(), fifoData[1].begin() + 240))
        << "FIFO 1's read took another reply";
    // And the line stays in step.
    EXPECT_EQ(ReadFifo(*link, 1, second), 0);
    EXPECT_EQ(second, simframe::Bytes(fifoData[1].begin() + 240, fifoData[1].begin() + 480));
    int length = 0;
    EXPECT_EQ(link->Transaction(kStation, kMoxProbe, nullptr, &length, nullptr, 0), 0);
    link->CloseLink();
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s", station.Trace().Text().c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, MoxLinkLateReply, ::testing::Values(Way::Pty, Way::Tcp, Way::Udp),
                         [](const ::testing::TestParamInfo<Way>& p) {
                           return p.param == Way::Pty ? "Pty" : p.param == Way::Tcp ? "Tcp" : "Udp";
                         });

TEST(MoxLinkSimStation, SpoiledProbesAndVariableReadsAreRetried) {
  SimStation station(kStation);
  station.ServePty(91);
  station.SetVariables(SimMemory::D, 10, {1, 0, 0, 0, 2, 0, 0, 0});
  SerialLink rig(91);
  TMoxLinkLayer& link = rig.link;

  station.AddFault(SimFault::BadChecksum().On(kMoxReadVariables + 2));
  std::uint8_t buffer[8] = {10, 0, 2};
  int length = 3;
  EXPECT_EQ(link.Transaction(kStation, kMoxReadVariables + 2, buffer, &length, buffer, 8), 0);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[4], 2);
  EXPECT_EQ(link.GetStatistics()->counter[kStatCrc], 1);

  station.AddFault(SimFault::Silence().On(kMoxProbe));
  length = 0;
  EXPECT_EQ(link.Transaction(kStation, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  EXPECT_EQ(link.GetStatistics()->counter[kStatTimeouts], 1);
  EXPECT_EQ(link.GetStatistics()->counter[kStatTries], 4);
}

}  // namespace
