/*
 * Runs every case against SimStation 5 on both a pseudo-terminal line and loopback TCP. The cases
 * cover probing, how faults and statuses set the link state, how variable, memory and FIFO
 * transfers split into frames, and what closing and reopening the port reports. The helpers read
 * back the requests the station recorded, filtered by command byte. This lets the tests check how
 * a transfer was cut into frames as well as the data that arrived.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comm/port/mpl_com_port.h"
#include "comm/status/link_status.h"
#include "comm/status/port_status.h"
#include "tests/comm/port_station_fixture.h"
#include "tests/support/sim/sim_station.h"

// The communication port against a simulated station, over a pseudo-terminal and loopback TCP.

namespace {

using Bytes = simframe::Bytes;

class PortStationTest : public ::testing::TestWithParam<PortLine> {
 protected:
  // The item counts (third request byte) of the station's requests with `command`.
  std::vector<int> Counts(int command) const {
    std::vector<int> counts;
    for (const SimRequest& r : station.Requests())
      if (r.command == command) counts.push_back(r.data.size() >= 3 ? r.data[2] : -1);
    return counts;
  }
  std::vector<int> FirstItems(int command) const {
    std::vector<int> items;
    for (const SimRequest& r : station.Requests())
      if (r.command == command) items.push_back(r.data[0] | (r.data[1] << 8));
    return items;
  }

  // Station address 5, which every test probes.
  SimStation station{5};
};

TEST_P(PortStationTest, AProbeFindsTheStation) {
  PortOnStation rig(station, GetParam());
  TMplComPort& port = rig.Port();
  // Cleared so that only what the probe fires is compared.
  rig.calls.clear();
  EXPECT_EQ(port.Probe(5), 0) << station.Trace().Text();
  EXPECT_EQ(port.LinkState(5), LINK_UP);
  EXPECT_EQ(port.AnsweredRequests(), 1);
  // The first answered probe fires a link-state change to 3, then the found event.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"plc 5 3", "found 5"}));
  EXPECT_EQ(port.Probe(5), 0);
  EXPECT_EQ(rig.calls.size(), 2u) << "an unchanged link state fires nothing";
}

TEST_P(PortStationTest, ControllerStatusesAndLineFailuresSetTheLinkState) {
  PortOnStation rig(station, GetParam(), 1000);
  TMplComPort& port = rig.Port();
  // The cases run in order on one port, so each starts from the link state the previous one left.
  // For example, the Silence case takes the link down and the Status(6) case brings it back up.
  struct Case {
    SimFault fault;
    int probe;      // Probe's result
    int link;       // the station's link state after it
    int answered;   // answered-request count grows by this
  } cases[] = {
      {SimFault::Status(34), 34, LINK_UP, 1},
      {SimFault::Silence(), kLinkFrameTimeout, LINK_DOWN, 0},
      {SimFault::Status(6), 0, LINK_UP, 1},  // a station that does not know the probe still answers
      {SimFault::BadChecksum(0x00FF), kLinkCrcError, LINK_DOWN, 0},
      {SimFault::BadChecksum(0xFF00), kLinkCrcError, LINK_DOWN, 0},
      {SimFault::Status(0x85), kLinkCommandFrame, LINK_DOWN, 0},
  };
  for (const Case& c : cases) {
    station.AddFault(c.fault);
    // A snapshot taken per case, so only this probe's growth is compared.
    int before = port.AnsweredRequests();
    EXPECT_EQ(port.Probe(5), c.probe) << station.Trace().Text();
    EXPECT_EQ(port.LinkState(5), c.link);
    EXPECT_EQ(port.AnsweredRequests() - before, c.answered);
  }
}

TEST_P(PortStationTest, VariablesGoInFrameSizedChunks) {
  PortOnStation rig(station, GetParam());
  TMplComPort& port = rig.Port();
  std::vector<std::int16_t> written(300), read(300);
  // The values i*7-1000 run from -1000 to 1093, so both signs cross the line.
  for (int i = 0; i < 300; ++i) written[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 7 - 1000);

  ASSERT_EQ(port.WriteIntMemories(5, 1000, 300, written.data()), 0) << station.Trace().Text();
  // Writes carry 123 items per frame and reads carry 124, so 300 items split as 123+123+54 and
  // 124+124+52. The first items advance by the chunk size: 1000, 1123, 1246.
  EXPECT_EQ(Counts(0x95), (std::vector<int>{123, 123, 54}));
  EXPECT_EQ(FirstItems(0x95), (std::vector<int>{1000, 1123, 1246}));
  ASSERT_EQ(port.ReadIntMemories(5, 1000, 300, read.data()), 0);
  EXPECT_EQ(Counts(0x91), (std::vector<int>{124, 124, 52}));
  EXPECT_EQ(FirstItems(0x91), (std::vector<int>{1000, 1124, 1248}));
  EXPECT_EQ(read, written);
  // Item 1299 is the last one of the final chunk, checked in the station's own memory.
  EXPECT_EQ(station.Int(1299), written[299]);

  std::int32_t reals[3] = {1, -2, 0x12345678};
  ASSERT_EQ(port.WriteRealMemories(5, 10, 3, reals), 0);
  // Three 32-bit values must land byte for byte as 12 bytes of D memory, in the host's byte order.
  Bytes d = station.Variables(SimMemory::D, 10, 3);
  ASSERT_EQ(d.size(), 12u);
  EXPECT_EQ(std::memcmp(d.data(), reals, 12), 0);
  // This variable type is refused with kMoxInvalidVariableType.
  EXPECT_EQ(port.ReadVariables(5, 4, 0, 1, reinterpret_cast<char*>(read.data()), 2), kMoxInvalidVariableType);
}

TEST_P(PortStationTest, MemoryIsReadInFrameSizedChunks) {
  PortOnStation rig(station, GetParam());
  Bytes memory(600);
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 31 + 7);
  // 600 bytes from 0xFF00 run past 0xFFFF. The reads split as 249+249+102 and start at 0xFF00,
  // then 0xFF00+249=0xFFF9, then 0xFFF9+249=0x100F2, which wraps to 0x00F2.
  station.SetMemory(0xFF00, memory);  // the address wraps at 64 KiB
  std::vector<char> read(600);
  ASSERT_EQ(rig.Port().ReadMemory(5, 0xFF00, read.data(), 600), 0) << station.Trace().Text();
  EXPECT_EQ(Counts(0x82), (std::vector<int>{249, 249, 102}));
  EXPECT_EQ(FirstItems(0x82), (std::vector<int>{0xFF00, 0xFFF9, 0x00F2}));
  EXPECT_EQ(std::memcmp(read.data(), memory.data(), 600), 0);
}

// A FIFO without control word: what the station answered is gone from it.
void FillFifo(SimStation& station, std::size_t bytes) {
  SimFifo fifo;
  fifo.sizeUnits = 2;
  fifo.description = SimRecordDescription(255, {{1, 1, 3}});  // 6-byte records
  station.SetFifo(0, fifo);
  Bytes records(bytes);
  // XOR with the high byte keeps successive 256-byte stretches from repeating.
  for (std::size_t i = 0; i < bytes; ++i) records[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  ASSERT_EQ(station.AddRecords(0, records), bytes);
}

TEST_P(PortStationTest, AFifoIsCopiedIn240ByteRequests) {
  PortOnStation rig(station, GetParam());
  FillFifo(station, 1200);
  Bytes copied;
  // Each call asks for up to 240 bytes, and a returned length of 0 ends the copy. 1200 bytes take
  // five full chunks and then one empty answer.
  for (;;) {
    char chunk[240];
    int length = 240;
    ASSERT_EQ(rig.Port().ReadFifo(5, 0, chunk, &length), 0) << station.Trace().Text();
    if (length == 0) break;
    copied.insert(copied.end(), chunk, chunk + length);
  }
  // Dropped(0) holds what the station removed from FIFO 0 as it answered, which must equal what
  // the port returned.
  EXPECT_EQ(copied, station.Dropped(0));
  EXPECT_EQ(copied.size(), 1200u);

  char block[249];
  int length = 249;
  // Channel -1 returns the descriptor block, followed by the FIFO header address, low byte first.
  EXPECT_EQ(rig.Port().ReadFifo(5, -1, block, &length), 0) << "the descriptor block";
  Bytes descriptor = station.DescriptorBlock();  // and the FIFO header address after it
  descriptor.push_back(SimStation::kFifoHeaderAddress & 0xFF);
  descriptor.push_back(SimStation::kFifoHeaderAddress >> 8);
  EXPECT_EQ(Bytes(block, block + length), descriptor);
  length = 250;
  // 250 is over the 249-byte frame limit, so the port refuses with kLinkDataOverflow.
  EXPECT_EQ(rig.Port().ReadFifo(5, 0, block, &length), kLinkDataOverflow);
  // A zero length succeeds without sending any request.
  length = 0;
  std::size_t requests = station.Requests().size();
  EXPECT_EQ(rig.Port().ReadFifo(5, 0, block, &length), 0);
  EXPECT_EQ(station.Requests().size(), requests) << "nothing asked, nothing sent";
}

TEST_P(PortStationTest, ASpoiledFifoReadFailsAndIsNeverSentAgain) {
  // The station moves its read position when it answers: a repeat would return the next chunk.
  PortOnStation rig(station, GetParam(), 1000, {}, 3);
  FillFifo(station, 480);
  // Each fault spoils one FIFO read (command 0x86). Although the port allows 3 tries, it must
  // report failure after exactly one request.
  for (SimFault fault : {SimFault::BadChecksum(), SimFault::Cut(), SimFault::LoseReply()}) {
    station.ClearRequests();
    station.AddFault(fault.On(0x86));
    char chunk[240];
    int length = 240;
    EXPECT_NE(rig.Port().ReadFifo(5, 0, chunk, &length), 0);
    EXPECT_EQ(Counts(0x86).size(), 1u) << station.Trace().Text();
  }
  // 480 bytes are two 240-byte chunks, and both have left the station.
  EXPECT_EQ(station.FifoCounts(0).heldBytes, 0u) << "both chunks left the station; each failure was reported";
  // The descriptor block does not move: a spoiled reply is tried again on the serial line.
  station.ClearRequests();
  station.AddFault(SimFault::BadChecksum().On(0x86));
  char block[249];
  int length = 249;
  // On the pty line the 3 tries apply, so the spoiled descriptor read is sent twice and succeeds.
  // Over TCP the single request fails with kLinkCrcError.
  EXPECT_EQ(rig.Port().ReadFifo(5, -1, block, &length), GetParam() == PortLine::Pty ? 0 : kLinkCrcError);
  EXPECT_EQ(Counts(0x86).size(), GetParam() == PortLine::Pty ? 2u : 1u);
}

TEST_P(PortStationTest, LeavingReadyForgetsTheStationsFoundInOrder) {
  SimStation seven(7);
  SimStation three(3);
  // Only station 3 is served, yet the rig probes 7 through it as well, and both are mapped on the
  // channel.
  three.Join(seven);
  PortOnStation rig(three, GetParam(), 2000, {3, 7});
  TMplComPort& port = rig.Port();
  ASSERT_EQ(port.Probe(7), 0) << three.Trace().Text();
  ASSERT_EQ(port.Probe(3), 0);
  rig.calls.clear();
  // The probes found 7 first, but closing reports link state 0 for 3 and then 7, followed by lost
  // and state 1.
  EXPECT_EQ(port.CloseComm(), 0);
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"plc 3 0", "plc 7 0", "lost", "state 1"}));
  // A closed port refuses probes with kMoxServerNotActive.
  EXPECT_EQ(port.Probe(3), kMoxServerNotActive);
  EXPECT_EQ(port.OpenComm(rig.configPath.c_str()), 0);
  rig.calls.clear();
  EXPECT_EQ(port.Probe(3), 0);
  // After reopening, the probe reports only the link change; found is not fired again for station
  // 3.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"plc 3 3"})) << "found once while the port lives";
}

// The name generator gives each test a Pty or Tcp suffix.
INSTANTIATE_TEST_SUITE_P(Lines, PortStationTest, ::testing::Values(PortLine::Pty, PortLine::Tcp),
                         [](const ::testing::TestParamInfo<PortLine>& line) { return LineName(line.param); });

}  // namespace
