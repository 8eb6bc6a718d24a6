/*
 * Checks SimStation against requests framed by HandFrame, sent either over a real TCP, UDP or
 * pseudo-terminal link through WireClient or straight into Answer. The wire tests compare whole
 * reply frames byte for byte, so any change to addressing, the checksum or the reply layout shows
 * up here. FIFO tests share a fixture station whose two FIFOs are filled in SetUp and are read
 * with the same 0x86 request a client sends. The control word, written with a 0x95 request,
 * decides whether delivered records are dropped or handed out again. Fault tests arm one SimFault
 * per station and check that the next probe gets a good reply again.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/sim/wire_fixture.h"
#include "tests/support/sim/sim_station.h"

// The simulated station against frames built by hand from the frame layout, so that the
// communication tests that lean on it stand on checked ground.

namespace {

// Station id for the address-byte-0 tests; flipping one bit of its last byte gives an id that must
// not match.
const simframe::StationId kId{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// Appends kId after the request data, which is where an address-byte-0 station looks for it.
WireBytes WithId(WireBytes data) {
  data.insert(data.end(), kId.begin(), kId.end());
  return data;
}

// Sends one frame over a fresh TCP connection and returns up to `replyBytes` of what came back.
WireBytes Exchange(std::uint16_t port, const WireBytes& frame, std::size_t replyBytes = 6, int timeoutMs = 2000) {
  // A fresh connection per call keeps leftover bytes of an earlier reply or fault away from the
  // next check.
  auto c = WireClient::Tcp(port);
  c.Send(frame);
  return c.Receive(replyBytes, timeoutMs);
}

}  // namespace

// 0x62 0xFF is the checksum of 05 00 98: those bytes sum to 0x9D, 0x9D ^ 0xFFFF = 0xFF62, sent low
// byte first; the reply sums to 5, giving 0xFFFA.
TEST(SimStation, AnswersAProbeToStation5WithTheGoldenFrames) {
  SimStation s(5);
  auto c = WireClient::Tcp(s.ServeTcp());
  c.Send({0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF});
  EXPECT_EQ(c.Receive(6), (WireBytes{0x5A, 0x05, 0x00, 0x00, 0xFA, 0xFF})) << s.Trace().Text();
}

TEST(SimStation, TakesAddressBits8And9FromTheCommandByte) {
  SimStation s300(300), s44(44);
  // Station 300 is 0x12C: its low byte 0x2C goes in the address byte and bit 8 lands in bit 5 of
  // the command, turning the probe 0x98 into 0xB8.
  WireBytes probe300{0x5A, 0x2C, 0x00, 0xB8, 0x1B, 0xFF};
  // Checks HandFrame itself against the frame written out by hand.
  EXPECT_EQ(HandFrame(0x2C, 0xB8, {}), probe300);
  EXPECT_EQ(Exchange(s300.ServeTcp(), probe300), (WireBytes{0x5A, 0x2C, 0x00, 0x00, 0xD3, 0xFF}));
  // Station 44 shares the address byte; the frame is not its.
  EXPECT_TRUE(Exchange(s44.ServeTcp(), probe300, 6, 300).empty());
  // The mismatched frame must not even be recorded as a request.
  EXPECT_TRUE(s44.Requests().empty());
}

TEST(SimStation, StationsWithAddressByte0AnswerOnlyTheirStationId) {
  for (int station : {0, 256, 512, 768}) {
    SCOPED_TRACE(station);
    SimStation s(station);
    s.SetStationId(kId);
    std::uint16_t port = s.ServeTcp();
    // Stations 0, 256, 512 and 768 all have address byte 0; their high bits make the command 0x98,
    // 0xB8, 0xD8 or 0xF8.
    auto command = static_cast<std::uint8_t>(0x98 | ((station >> 8) << 5));
    WireBytes reply = Exchange(port, HandFrame(0, command, WithId({})));
    ASSERT_EQ(reply.size(), 6u);
    EXPECT_EQ(reply[1], 0);
    EXPECT_EQ(reply[3], 0);
    simframe::StationId other = kId;
    other[5] ^= 1;
    WireBytes wrongId(other.begin(), other.end());
    // One flipped id bit must be enough to keep the station silent; the short 200 ms waits keep
    // the silent cases quick.
    EXPECT_TRUE(Exchange(port, HandFrame(0, command, wrongId), 6, 200).empty());
    EXPECT_TRUE(Exchange(port, HandFrame(0, command, {}), 6, 200).empty());
    // The id is not part of the request data.
    ASSERT_EQ(s.Requests().size(), 1u);
    EXPECT_TRUE(s.Requests()[0].data.empty());
  }
}

// 0x63 is one off the correct 0x62, so the first frame must be dropped with no reply.
TEST(SimStation, IgnoresABadChecksumAndSkipsNoiseBeforeTheStartByte) {
  SimStation s(5);
  auto c = WireClient::Tcp(s.ServeTcp());
  c.Send({0x5A, 0x05, 0x00, 0x98, 0x63, 0xFF});
  EXPECT_TRUE(c.Receive(6, 300).empty());
  // Three noise bytes precede a correct probe; the station has to find 0x5A and answer it.
  c.Send({0x00, 0xFF, 0x13, 0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF});
  EXPECT_EQ(c.Receive(6).size(), 6u);
  EXPECT_EQ(s.Requests().size(), 1u);
}

TEST(SimStation, WritesAndReadsEveryMemoryKind) {
  struct Case {
    int type;
    std::size_t itemSize;
  };
  // Memory types 0 to 3 with items of 1, 2, 4 and 4 bytes; writes use command 0x94 plus the type,
  // reads 0x90 plus the type.
  for (Case k : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{3, 4}}) {
    SCOPED_TRACE(k.type);
    SimStation s(7);
    auto c = WireClient::Tcp(s.ServeTcp());
    WireBytes write{0x10, 0x01, 3};  // items 272..274
    for (std::size_t i = 0; i < 3 * k.itemSize; ++i) write.push_back(static_cast<std::uint8_t>(0xA0 + i));
    c.Send(HandFrame(7, static_cast<std::uint8_t>(0x94 + k.type), write));
    // A write is acknowledged with an empty reply whose bytes sum to 7, giving checksum 0xFFF8.
    EXPECT_EQ(c.Receive(6), (WireBytes{0x5A, 7, 0, 0, 0xF8, 0xFF}));
    // Variables reads the station's memory directly, so the write is checked apart from the read
    // path.
    EXPECT_EQ(s.Variables(static_cast<SimMemory>(k.type), 272, 3), WireBytes(write.begin() + 3, write.end()));
    c.Send(HandFrame(7, static_cast<std::uint8_t>(0x90 + k.type), {0x10, 0x01, 3}));
    WireBytes reply = c.Receive(6 + 3 * k.itemSize);
    ASSERT_EQ(reply.size(), 6 + 3 * k.itemSize);
    // The data sits between the four header bytes and the two checksum bytes.
    EXPECT_EQ(WireBytes(reply.begin() + 4, reply.end() - 2), WireBytes(write.begin() + 3, write.end()));
  }
}

TEST(SimStation, KeepsTextVariablesBelowItem3000) {
  SimStation s(1);
  // Text variable n lies at M item 2975 - 25n as a length byte, its characters and a closing 0, so
  // text 0 fills items 2975 to 2999 and text 119 starts at item 0.
  s.SetText(0, "LOG.DAT;1;100");
  s.SetText(119, "X");
  auto v0 = s.Variables(SimMemory::M, 2975, 25);
  EXPECT_EQ(v0[0], 13);
  EXPECT_EQ(std::string(v0.begin() + 1, v0.begin() + 14), "LOG.DAT;1;100");
  EXPECT_EQ(v0[14], 0);
  auto v119 = s.Variables(SimMemory::M, 0, 1);
  EXPECT_EQ(v119[0], 1);
  EXPECT_EQ(v119[1], 'X');
}

TEST(SimStation, ReadsMemoryAndTheSetupRecord) {
  SimStation s(2);
  std::uint16_t port = s.ServeTcp();
  // Starting at 0xFFFE, four bytes run past 0xFFFF; the read below must still return exactly these
  // bytes.
  s.SetMemory(0xFFFE, {1, 2, 3, 4});
  // The data is address 0xFFFE low byte first and a byte count; the reply is 4 header, 4 data and
  // 2 checksum bytes.
  WireBytes m = Exchange(port, HandFrame(2, 0x82, {0xFE, 0xFF, 4}), 10);
  EXPECT_EQ(WireBytes(m.begin() + 4, m.end() - 2), (WireBytes{1, 2, 3, 4}));
  // 0x9E asks for the setup record: 150 bytes are a 144-byte record inside the 6 frame bytes.
  WireBytes setup = Exchange(port, HandFrame(2, 0x9E, {}), 150);
  ASSERT_EQ(setup.size(), 150u);
  WireBytes record(setup.begin() + 4, setup.end() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < record.size(); ++i) sum += record[i];
  // The record's first two bytes are a checksum over the rest of it, built like the frame
  // checksum; its third byte must equal its size, 144.
  EXPECT_EQ((sum & 0xFFFF) ^ 0xFFFF, static_cast<unsigned>(record[0] | (record[1] << 8)));
  EXPECT_EQ(record[2], 144);
}

// FIFO behaviour, through the station's own request entry.
class SimFifoTest : public ::testing::Test {
 protected:
  // FIFO 0 gets 7 records of 10 bytes (70) and a control word at item 100; FIFO 1, with no control
  // word, gets 5 records of 4 bytes (20).
  void SetUp() override {
    SimFifo f;
    f.description = SimRecordDescription(0, {{1, 1, 5}});  // 10-byte records
    f.fileSpec = "F0.DAT;1;100";
    f.controlWord = 100;
    station.SetFifo(0, f);
    SimFifo plain;
    plain.description = SimRecordDescription(255, {{3, 0, 1}});  // 4-byte records
    station.SetFifo(1, plain);
    station.AddRecords(0, Records(10, 7));
    station.AddRecords(1, Records(4, 5));
  }

  // Builds n records of `size` bytes with every byte of record i set to i, so a check can tell
  // which record a byte came from.
  static simframe::Bytes Records(std::size_t size, std::size_t n) {
    simframe::Bytes b;
    for (std::size_t i = 0; i < size * n; ++i) b.push_back(static_cast<std::uint8_t>(i / size));
    return b;
  }

  // A FIFO read of `want` bytes; the data, or the status as text when it failed.
  simframe::Bytes Read(int fifo, int want, int* status = nullptr) {
    // The data is the FIFO number, then the byte count, each as two bytes low first; Answer gives
    // back status, data and the raw reply.
    auto a = station.Answer(simframe::Bytes(HandFrame(3, 0x86, {static_cast<std::uint8_t>(fifo), 0,
                                                                static_cast<std::uint8_t>(want), 0})));
    if (status) *status = a.status;
    return a.data;
  }

  void WriteControlWord(std::int16_t v) {
    // Writes item 100, FIFO 0's control word, as one 2-byte item with command 0x95, value low byte
    // first.
    station.Answer(simframe::Bytes(HandFrame(3, 0x95, {100, 0, 1, static_cast<std::uint8_t>(v & 0xFF),
                                                       static_cast<std::uint8_t>((v >> 8) & 0xFF)})));
  }

  SimStation station{3};
};

TEST_F(SimFifoTest, DescriptorNamesTheFifosAndTheirFileEntries) {
  int status = 0;
  Read(0xFF, 108, &status);  // FIFO 0x00FF is not the descriptor
  EXPECT_EQ(status, 6);
  // FIFO 0xFFFF asks for the descriptor block itself.
  auto a = station.Answer(simframe::Bytes(HandFrame(3, 0x86, {0xFF, 0xFF, 108, 0})));
  ASSERT_EQ(a.data.size(), 108u);
  EXPECT_EQ(a.data[2], 0);
  EXPECT_EQ(a.data[3], 2);
  EXPECT_EQ(a.data[4], 1);       // 1024 words
  // FIFO entries start at byte 12 and are 24 bytes apart, FIFO 1's at 36; each begins with its
  // text variable, 255 for none, with the record size two bytes in.
  EXPECT_EQ(a.data[12], 0);      // FIFO 0 names text variable 0
  EXPECT_EQ(a.data[14], 10);     // record size
  EXPECT_EQ(a.data[36], 255);    // FIFO 1 names none
  EXPECT_EQ(a.data, station.DescriptorBlock());
  // SetFifo wrote fileSpec into text variable 0: its length byte is 12 for "F0.DAT;1;100".
  EXPECT_EQ(station.Variables(SimMemory::M, 2975, 1)[0], 12);
}

TEST_F(SimFifoTest, AReadHandsOutWholeRecordsAndMovesOnWhenAnswered) {
  // Asking 25 bytes gives 20, only whole 10-byte records; 249 then takes the other 50 and a third
  // read finds nothing.
  EXPECT_EQ(Read(0, 25).size(), 20u);
  EXPECT_EQ(Read(0, 249).size(), 50u);
  EXPECT_TRUE(Read(0, 249).empty());
  auto c = station.FifoCounts(0);
  // The control word was never written, so all 70 delivered bytes stay unacknowledged and none are
  // dropped.
  EXPECT_EQ(c.Records(c.deliveredBytes), 7u);
  EXPECT_EQ(c.droppedBytes, 0u);
  EXPECT_EQ(c.unacknowledgedBytes, 70u);
}

TEST_F(SimFifoTest, AFullFifoTakesWholeRecordsAndALongRecordIsHandedOutAsTheBytesAsked) {
  // 70 of FIFO 0's 2048 bytes are held: 197 more records of 10 bytes fit, not the 198th's first 8.
  EXPECT_EQ(station.AddRecords(0, Records(10, 205)), 1970u);
  EXPECT_EQ(station.FifoCounts(0).heldBytes, 2040u);
  SimFifo f;
  // Parts of 255 and 45 bytes make 300-byte records, longer than a 240-byte request.
  f.description = SimRecordDescription(255, {{0, 0, 255}, {0, 0, 45}});  // 300-byte records
  station.SetFifo(2, f);
  station.AddRecords(2, Records(300, 2));
  EXPECT_EQ(Read(2, 240), simframe::Bytes(240, 0));
  // The rest of the first record, then the first bytes of the second.
  simframe::Bytes next(60, 0);
  next.insert(next.end(), 180, 1);
  EXPECT_EQ(Read(2, 240), next);
}

TEST_F(SimFifoTest, ControlWordZeroDropsAndOneRedelivers) {
  // Three records, 30 bytes, go out before the control word 1 sends delivery back to the first
  // record.
  Read(0, 30);
  WriteControlWord(1);
  EXPECT_EQ(Read(0, 10), Records(10, 1));  // the first record again
  Read(0, 249);
  WriteControlWord(0);
  auto c = station.FifoCounts(0);
  // The 30 bytes handed out before the 1 count as redelivered; writing 0 then drops all 70
  // delivered bytes.
  EXPECT_EQ(c.redeliveredBytes, 30u);
  EXPECT_EQ(c.droppedBytes, 70u);
  EXPECT_EQ(c.heldBytes, 0u);
  // Every control word value written is logged, in order.
  EXPECT_EQ(station.ControlWordWrites(0), (std::vector<std::int16_t>{1, 0}));
  EXPECT_EQ(station.Dropped(0), Records(10, 7));
}

TEST_F(SimFifoTest, ALostReplyStillMovesTheReadPositionButSilenceAndBusyDoNot) {
  // Silence swallows only the reply to the 0x86 request, and nothing is handed out.
  station.AddFault(SimFault::Silence().On(0x86));
  EXPECT_TRUE(Read(1, 8).empty());
  station.AddFault(SimFault::Busy());
  int status = 0;
  Read(1, 8, &status);
  // Busy answers with status 34 and hands out nothing, so the delivered count stays 0.
  EXPECT_EQ(status, 34);
  EXPECT_EQ(station.FifoCounts(1).deliveredBytes, 0u);
  station.AddFault(SimFault::LoseReply());
  // The reply is lost, yet two 4-byte records were handed out.
  auto a = station.Answer(simframe::Bytes(HandFrame(3, 0x86, {1, 0, 8, 0})));
  EXPECT_TRUE(a.reply.empty());
  // Without a control word the two records are gone for good.
  auto c = station.FifoCounts(1);
  EXPECT_EQ(c.droppedBytes, 8u);
  simframe::Bytes all = Records(4, 5);
  // The next read starts at byte 8, after the dropped records.
  EXPECT_EQ(Read(1, 249), simframe::Bytes(all.begin() + 8, all.end()));
}

TEST_F(SimFifoTest, RaisesTheRequestWhileRecordsWait) {
  SimFifo f;
  f.description = SimRecordDescription(1, {{0, 0, 2}});
  f.fileSpec = "F2.DAT;2;200";
  f.controlWord = 200;
  f.requestWhenReady = true;
  station.SetFifo(2, f);
  // An empty FIFO leaves the control word at 0; records make it -20, but a value already set is
  // not overwritten.
  EXPECT_EQ(station.ControlWord(2), 0);
  station.AddRecords(2, {1, 2});
  EXPECT_EQ(station.ControlWord(2), -20);
  station.SetControlWord(2, -3);
  station.AddRecords(2, {3, 4});
  EXPECT_EQ(station.ControlWord(2), -3);  // a copy is under way
}

TEST(SimStationFaults, SpoilTheReplyOnTheWire) {
  const WireBytes probe = HandFrame(9, 0x98, {});
  // Station 9's good reply sums to 9, so its checksum is 0xFFF6.
  const WireBytes good{0x5A, 9, 0, 0, 0xF6, 0xFF};
  struct Case {
    const char* name;
    SimFault fault;
    std::size_t read;  // for silence: how much is waited for in vain
    WireBytes expected;
  };
  // BadChecksum XORs its mask into 0xFFF6, giving 0xFF09 or 0x00F6; Status(0x85) puts 0x85 in byte
  // 3, so the checksum becomes (9 + 0x85) ^ 0xFFFF = 0xFF71.
  const Case cases[] = {
      {"junk", SimFault::Junk(2), 8, {0x00, 0xFF, 0x5A, 9, 0, 0, 0xF6, 0xFF}},
      {"cut", SimFault::Cut(), 6, {0x5A, 9, 0}},
      {"bad checksum, low byte", SimFault::BadChecksum(0x00FF), 6, {0x5A, 9, 0, 0, 0x09, 0xFF}},
      {"bad checksum, high byte", SimFault::BadChecksum(0xFF00), 6, {0x5A, 9, 0, 0, 0xF6, 0x00}},
      {"status 0x85", SimFault::Status(0x85), 6, {0x5A, 9, 0, 0x85, 0x71, 0xFF}},
      {"late", SimFault::Late(50), 6, good},
      {"trickle", SimFault::Trickle(5), 6, good},
      {"silence", SimFault::Silence(), 6, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SimStation s(9);
    s.AddFault(k.fault);
    auto c = WireClient::Tcp(s.ServeTcp());
    c.Send(probe);
    // Silence waits 200 ms for k.read bytes; other faults wait up to 2000 ms for exactly the
    // expected length, so Late and Trickle replies still arrive whole.
    EXPECT_EQ(c.Receive(k.expected.empty() ? k.read : k.expected.size(), k.expected.empty() ? 200 : 2000), k.expected)
        << s.Trace().Text();
    EXPECT_TRUE(c.Receive(1, 50).empty());  // nothing more of it
    c.Send(probe);  // the fault is used up
    EXPECT_EQ(c.Receive(6), good);
  }
}

TEST(SimStationFaults, Len251ClaimsMoreThanAFrameHolds) {
  SimStation s(9);
  s.AddFault(SimFault::Len251());
  // The length byte says 251, and 251 data bytes plus 6 frame bytes, 257 in all, do arrive.
  WireBytes reply = Exchange(s.ServeTcp(), HandFrame(9, 0x98, {}), 257);
  ASSERT_EQ(reply.size(), 257u);
  EXPECT_EQ(reply[2], 251);
}

TEST(SimStationFaults, TcpCloseAndRefuse) {
  SimStation s(9);
  std::uint16_t port = s.ServeTcp();
  s.AddFault(SimFault::Close());
  auto c = WireClient::Tcp(port);
  c.Send(HandFrame(9, 0x98, {}));
  // Close makes the station end the connection instead of answering, which SeesEnd reads as end of
  // stream.
  EXPECT_TRUE(c.SeesEnd());
  s.RefuseTcp(true);
  // While refusing, a new connect fails with ECONNREFUSED; turning refusal off lets the same port
  // answer again.
  EXPECT_TRUE(ConnectRefused(port));
  s.RefuseTcp(false);
  EXPECT_EQ(Exchange(port, HandFrame(9, 0x98, {})).size(), 6u);
}

TEST(SimStationTransports, StationsJoinedOnOneLineEachAnswerTheirOwnFrames) {
  SimStation s5(5), s300(300);
  // Both stations then read frames from s5's TCP link; each answers only its own address, so each
  // records one request.
  s5.Join(s300);
  auto c = WireClient::Tcp(s5.ServeTcp());
  c.Send(HandFrame(0x2C, 0xB8, {}));
  EXPECT_EQ(c.Receive(6), (WireBytes{0x5A, 0x2C, 0x00, 0x00, 0xD3, 0xFF}));
  c.Send(HandFrame(5, 0x98, {}));
  EXPECT_EQ(c.Receive(6), (WireBytes{0x5A, 0x05, 0x00, 0x00, 0xFA, 0xFF}));
  c.Send(HandFrame(44, 0x98, {}));  // not on this line
  EXPECT_TRUE(c.Receive(6, 200).empty());
  EXPECT_EQ(s5.Requests().size(), 1u);
  EXPECT_EQ(s300.Requests().size(), 1u);
}

TEST(SimStationTransports, PseudoTerminalPublishedAsComPortAndUdp) {
  SimStation s(4);
  // ServePty(7) also publishes the pseudo-terminal's path in K7T_COM7.
  std::string path = s.ServePty(7);
  const char* published = std::getenv("K7T_COM7");
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(path, published);
  auto dev = WireClient::Device(path);
  dev.Send(HandFrame(4, 0x8E, {}));
  // The 0x8E reply is 70 bytes, 64 of them data.
  EXPECT_EQ(dev.Receive(70).size(), 70u);
  auto udp = WireClient::Udp(s.ServeUdp());
  udp.Send(HandFrame(4, 0x98, {}));
  EXPECT_EQ(udp.Receive(6).size(), 6u);
}
