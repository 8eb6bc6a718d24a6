#include <gtest/gtest.h>

#include <cstdio>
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
