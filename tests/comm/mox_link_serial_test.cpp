#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "comm/link/mox_link_layer.h"
#include "comm/status/link_status.h"
#include "tests/comm/loopback_fixture.h"
#include "tests/comm/scripted_station_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string AsText(const std::uint8_t* b, std::size_t n) { return std::string(reinterpret_cast<const char*>(b), n); }

// A link layer open on a pty pair with a scripted station at the far end.
struct LinkRig {
  explicit LinkRig(int com, TCommConfig config) : pty(com), lines(MakeFakeLineState()) {
    link.SetLinesFactory(FakeLinesFactory(lines));
    link.SetClock(&clock);
    link.ApplyCommConfig(&config);
    link.Open();
  }
  explicit LinkRig(int com) : LinkRig(com, SerialLinkConfig(com)) {}
  ~LinkRig() {
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "line trace:\n%s", pty.Trace().Text().c_str());
  }
  int Counter(int index) { return link.GetStatistics()->counter[index]; }
  // Waits until the station has seen `n` requests (they are read on its own thread).
  bool StationSaw(std::size_t n) {
    return WaitUntil([&] { return station.Requests().size() >= n; }, 5000);
  }

  PtyPair pty;
  std::shared_ptr<FakeLineState> lines;
  ScriptedStation station{pty};
  StepClock clock;
  TMoxLinkLayer link;
};

using SteadyClock = std::chrono::steady_clock;

// A layer's clock that counts whole ms from `begun`, so that the layer's pause and a test's stamps
// lie on one time line. Once armed it puts stray bytes on the line through a 60 ms pause, the
// last one in its last 8 ms: each when the layer looks at its clock from 0, 15, 30, 45 and 52 ms
// on, so it is there before the layer's next read and comes before any frame could leave.
class StrayClock final : public platform::Clock {
 public:
  explicit StrayClock(PtyPair& pty) : pty_(pty) {}
  std::uint32_t Now() override {
    const SteadyClock::time_point now = SteadyClock::now();
    // Counted from the layer's first reading, so a late start of its thread costs no stray byte.
    if (armed && !started) {
      begun = now;
      started = true;
    }
    const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(now - begun).count();
    if (armed && stamps.size() < std::size(kAt) && t >= kAt[stamps.size()] && t < 58) {
      stamps.push_back(now);
      pty_.WriteFar(std::string(1, '\x5A'));
      pty_.ReadableNear(5000);
    }
    return static_cast<std::uint32_t>(t);
  }
  void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  bool armed = false;
  bool started = false;
  SteadyClock::time_point begun;  // the layer's first reading once armed
  std::vector<SteadyClock::time_point> stamps;  // each taken before its byte's write

 private:
  static constexpr int kAt[] = {0, 15, 30, 45, 52};
  PtyPair& pty_;
};

const std::uint8_t kFifoRequest[] = {0x02, 0x00, 0xF0, 0x00};        // FIFO 2, 240 bytes
const std::uint8_t kDescriptorRequest[] = {0xFF, 0xFF, 0xF0, 0x00};  // the descriptor block
const std::uint8_t kReadRRequest[] = {0x10, 0x00, 0x04};             // R16..R19
const std::uint8_t kReadTwoRRequest[] = {0x10, 0x00, 0x02};          // R16, R17

TEST(MoxLinkSerial, AProbeGoesOutAsTheGoldenFrameAndSucceeds) {
  LinkRig rig(70);
  int length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  EXPECT_EQ(length, 0);
  ASSERT_TRUE(rig.StationSaw(1));
  EXPECT_EQ(rig.station.Requests()[0], std::string("\x5A\x05\x00\x98\x62\xFF", 6));
  EXPECT_EQ(rig.Counter(kStatTries), 1);
  EXPECT_EQ(rig.Counter(kStatFailedTries), 0);
  EXPECT_EQ(rig.link.FailCounter(), 20);
}

TEST(MoxLinkSerial, StationIdRidesWithStation256AndRepliesCanShareTheRequestBuffer) {
  LinkRig rig(71);
  const std::uint8_t id[] = {1, 2, 3, 4, 5, 6};
  rig.link.SetStationId(id);
  int length = 0;
  EXPECT_EQ(rig.link.Transaction(256, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  ASSERT_TRUE(rig.StationSaw(1));
  EXPECT_EQ(rig.station.Requests()[0], std::string("\x5A\x00\x06\xB8\x01\x02\x03\x04\x05\x06\x2C\xFF", 12));

  rig.station.Queue({ReplyFrame(5, 0, "\x11\x22\x33\x44")});
  std::uint8_t buffer[8];
  std::memcpy(buffer, kReadRRequest, sizeof kReadRRequest);
  length = sizeof kReadRRequest;
  EXPECT_EQ(rig.link.Transaction(5, kMoxReadVariables, buffer, &length, buffer, 4), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(AsText(buffer, 4), "\x11\x22\x33\x44");
}

// The first answer to a request is spoiled (or not), every later one is a good reply. A read of
// variables keeps its tries; a data FIFO read is sent once whatever comes back. A reply longer
// than its request asks for answers another request.
TEST(MoxLinkSerial, SpoiledRepliesAreRetriedOnlyWhereItIsSafe) {
  const std::string good = ReplyFrame(5, 0, "\xAA\xBB");
  struct Case {
    const char* what;
    StationAnswer first;
    StatusCode readResult;
    int readTries;
    StatusCode fifoResult;
    int counter;  // statistics counter of the spoiled try, -1 for none
  };
  const Case cases[] = {
      {"silence", {""}, 0, 2, kLinkFrameTimeout, kStatTimeouts},
      {"two foreign bytes before the start", {"\x11\x22" + good}, 0, 1, 0, -1},
      {"three foreign bytes", {"\x11\x22\x33" + good}, 0, 2, kLinkStartByteError, kStatStartByte},
      {"cut frame", {good.substr(0, 5)}, kLinkCharTimeout, 1, kLinkCharTimeout, kStatOther},
      {"LEN 251", {std::string("\x5A\x05\xFB\x00", 4)}, kLinkDataOverflow, 1, kLinkDataOverflow, kStatOther},
      {"bad checksum, low byte", {WithSpoiledChecksum(good, 0x00FF)}, 0, 2, kLinkCrcError, kStatCrc},
      {"bad checksum, high byte", {WithSpoiledChecksum(good, 0xFF00)}, 0, 2, kLinkCrcError, kStatCrc},
      {"status 6", {ReplyFrame(5, 6)}, 6, 1, 6, kStatOther},
      {"status 34", {ReplyFrame(5, 34)}, 34, 1, 34, kStatOther},
      {"status 0x85", {ReplyFrame(5, 0x85)}, kLinkCommandFrame, 1, kLinkCommandFrame, kStatCommandFrame},
      {"trickled reply", {good, 0, 10}, 0, 1, 0, -1},
      {"longer than asked for", {ReplyFrame(5, 0, std::string(241, '\x11'))}, 0, 2, kMoxResponseInconsistent, kStatOther},
  };
  LinkRig rig(72);
  std::size_t sent = 0;
  for (const auto& c : cases) {
    for (bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fifo ? " (FIFO read)" : " (variable read)"));
      rig.link.ClearStatistics();
      rig.station.Queue(c.first);
      if (!fifo && c.readTries == 2) rig.station.Queue({good});
      std::uint8_t reply[16] = {};
      int length = fifo ? 4 : 3;
      StatusCode result = fifo ? rig.link.Transaction(5, kMoxReadFifo, kFifoRequest, &length, reply, 240)
                               : rig.link.Transaction(5, kMoxReadVariables, kReadTwoRRequest, &length, reply, 2);
      const int tries = fifo ? 1 : c.readTries;
      const StatusCode expected = fifo ? c.fifoResult : c.readResult;
      EXPECT_EQ(result, expected);
      EXPECT_EQ(rig.Counter(kStatTries), tries);
      EXPECT_EQ(rig.Counter(kStatFailedTries), expected == 0 ? tries - 1 : tries);
      if (c.counter >= 0) {
        EXPECT_EQ(rig.Counter(c.counter), 1);
        EXPECT_EQ(rig.Counter(kStatLastFailure), c.fifoResult);
      }
      if (result == 0) {
        EXPECT_EQ(length, 2);
        EXPECT_EQ(AsText(reply, 2), "\xAA\xBB");
      }
      sent += static_cast<std::size_t>(tries);
      ASSERT_TRUE(rig.StationSaw(sent));
      EXPECT_EQ(rig.station.Requests().size(), sent);
    }
  }
}

TEST(MoxLinkSerial, AFifoDescriptorReadKeepsItsTries) {
  LinkRig rig(73);
  std::string good = ReplyFrame(5, 0, "\x01");
  rig.station.Queue({good.substr(0, good.size() - 1) + std::string(1, '\0')});
  std::uint8_t reply[240];
  int length = 4;
  EXPECT_EQ(rig.link.Transaction(5, kMoxReadFifo, kDescriptorRequest, &length, reply, 240), 0);
  EXPECT_EQ(rig.Counter(kStatTries), 2);
}

TEST(MoxLinkSerial, ALateFifoReplyFailsTheReadOnceAndIsDrainedBeforeTheNextRequest) {
  LinkRig rig(74);
  rig.station.Queue({ReplyFrame(5, 0, std::string(240, '\x42')), 600});  // reply time-out 300 ms
  std::uint8_t reply[240];
  int length = 4;
  EXPECT_EQ(rig.link.Transaction(5, kMoxReadFifo, kFifoRequest, &length, reply, 240), kLinkFrameTimeout);
  EXPECT_EQ(rig.Counter(kStatTries), 1);
  ASSERT_TRUE(WaitUntil([&] { return rig.station.AnswersSent() == 1; }, 5000));
  // The late chunk now waits on the line: the next request must not take it for its reply.
  length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, reply, 240), 0);
  EXPECT_EQ(length, 0);
  ASSERT_TRUE(rig.StationSaw(2));
  EXPECT_EQ(rig.station.Requests().size(), 2u);
}

TEST(MoxLinkSerial, ALineThatNeverFallsSilentGetsNoFrameAndEndsWithinTheReplyTimeOut) {
  LinkRig rig(75);
  // Every reading of the clock is one millisecond later, so each drained byte costs 1 ms of the
  // 300 ms reply time-out; the line holds more noise than four tries can drain.
  rig.clock.step = 1;
  rig.pty.WriteFar(std::string(2000, '\0'));
  std::uint8_t reply[240];
  int length = 4;
  EXPECT_EQ(rig.link.Transaction(5, kMoxReadFifo, kFifoRequest, &length, reply, 240), kLinkStartByteError);
  EXPECT_EQ(rig.Counter(kStatTries), 1);
  length = 3;
  EXPECT_EQ(rig.link.Transaction(5, kMoxReadVariables, kReadRRequest, &length, reply, 4), kLinkStartByteError);
  EXPECT_EQ(rig.Counter(kStatTries), 1 + 3);
  EXPECT_EQ(rig.Counter(kStatStartByte), 4);
  EXPECT_TRUE(rig.station.Requests().empty());
  EXPECT_EQ(rig.link.FailCounter(), 18);
}

TEST(MoxLinkSerial, TheFrameWaitsForThePauseAndForFiveMsOfSilenceWithBytesDuringThePause) {
  const auto ms = [](SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  PtyPair pty(76);
  StrayClock clock(pty);
  auto lines = MakeFakeLineState();
  TCommConfig config = SerialLinkConfig(76);
  config.pcpsDlyStartTransmition = 60;
  TMoxLinkLayer link;
  link.SetLinesFactory(FakeLinesFactory(lines));
  link.SetClock(&clock);
  link.ApplyCommConfig(&config);
  link.Open();
  // The driver's traffic log says which stray bytes the layer took before its frame.
  link.SetLogBuffer(1 << 16);
  link.SetLogMode(1);
  clock.armed = true;
  StatusCode result = kStatusUnspecified;
  std::thread client([&] {
    int length = 0;
    std::uint8_t reply[16];
    result = link.Transaction(5, kMoxProbe, nullptr, &length, reply, sizeof reply);
  });
  const std::string start = pty.ReadFar(1, 5000);
  const SteadyClock::time_point sent = SteadyClock::now();
  ASSERT_EQ(start.size(), 1u);
  pty.ReadFar(64, 50);
  pty.WriteFar(ReplyFrame(5, 0));
  client.join();
  const std::string log = link.Log().Text();
  EXPECT_EQ(result, kStatusOk) << log;
  const std::string beforeFrame = log.substr(0, log.find("> W: "));
  std::size_t taken = 0;
  for (std::size_t at = beforeFrame.find("5A "); at != std::string::npos; at = beforeFrame.find("5A ", at + 3)) ++taken;
  ASSERT_FALSE(clock.stamps.empty());
  EXPECT_EQ(taken, clock.stamps.size()) << log;
  EXPECT_GE(ms(sent - clock.begun), 60.0);
  EXPECT_GE(ms(sent - clock.stamps.back()), 5.0) << log;
}

TEST(MoxLinkSerial, ControllerStatusEndsTheTriesAndTheFailCounterResetsThePort) {
  TCommConfig config = SerialLinkConfig(76);
  config.pcpsFailFramesToReset = 5;
  LinkRig rig(76, config);
  int length = 0;
  ASSERT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  EXPECT_EQ(rig.link.FailCounter(), 5);
  for (int i = 0; i < 5; ++i) {
    rig.station.Queue({ReplyFrame(5, 34)});
    length = 0;
    EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), 34);
  }
  EXPECT_EQ(rig.link.FailCounter(), 0);
  EXPECT_EQ(rig.Counter(kStatTries), 6);
  const int opened = rig.lines->linesCreated;
  length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  EXPECT_EQ(rig.lines->linesCreated, opened + 1);
  EXPECT_EQ(rig.Counter(kStatPortResets), 1);
  EXPECT_EQ(rig.link.FailCounter(), 5);
}

TEST(MoxLinkSerial, RefusalsSendNothing) {
  LinkRig rig(77);
  std::uint8_t big[300] = {};
  std::uint8_t reply[4] = {9, 9, 9, 9};
  struct Case {
    const char* what;
    int station, command, length, maxReply;
    StatusCode result;
  };
  const Case cases[] = {
      {"station 256, 244 bytes", 256, kMoxWriteVariables, 244, 0, kLinkBufferLength},
      {"station 256, 250 bytes", 256, kMoxWriteVariables, 250, 0, kLinkDataOverflow},
      {"station 1024", 1024, kMoxProbe, 0, 0, kLinkInvalidStation},
      {"negative station", -1, kMoxProbe, 0, 0, kLinkInvalidStation},
      {"negative length", 5, kMoxProbe, -1, 0, kLinkDataOverflow},
  };
  for (const auto& c : cases) {
    int length = c.length;
    EXPECT_EQ(rig.link.Transaction(c.station, c.command, big, &length, reply, c.maxReply), c.result) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
  // A reply longer than the caller's buffer is refused and nothing is written into the buffer.
  rig.station.Queue({ReplyFrame(5, 0, "\x01\x02\x03\x04\x05\x06")});
  int length = 4;
  EXPECT_EQ(rig.link.Transaction(5, kMoxReadFifo, kDescriptorRequest, &length, reply, 4), kLinkBufferLength);
  EXPECT_EQ(AsText(reply, 4), "\x09\x09\x09\x09");
  ASSERT_TRUE(rig.StationSaw(1));
  EXPECT_EQ(rig.station.Requests().size(), 1u);

  rig.link.Close();
  length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), kMoxChannelNotOpen);
}

TEST(MoxLinkSerial, AModemLinkThatIsNotConnectedSendsNothing) {
  LinkRig rig(78, ModemTestConfig(78));
  int length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), kLinkModemNotConnected);
  EXPECT_EQ(rig.Counter(kStatTries), 0);
}

TEST(MoxLinkSerial, RadioAndRs485AppendTheirBytesAndTurnTheLineAround) {
  TCommConfig config = SerialLinkConfig(79);
  config.pcpsDataRadioSuport = 1;
  config.pcpsRadioExtraBytes = 2;
  config.pcpsRadioRTSExtTime = 7;
  config.pcpsRadioRemCarrierOffTime = 9;
  config.pcpsRS485Suport = 1;
  config.pcpsRS485ExtraBytes = 3;
  config.pcpsRS485RemRtsOffTime = 11;
  LinkRig rig(79, config);
  rig.lines->modemBits = 0x10;  // CTS on
  rig.lines->events.clear();
  int length = 0;
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), 0);
  ASSERT_TRUE(rig.StationSaw(1));
  EXPECT_EQ(rig.station.Requests()[0], std::string("\x5A\x05\x00\x98\x62\xFF", 6));
  ASSERT_TRUE(WaitUntil([&] { return rig.station.ExtraBytes().size() >= 5; }));
  EXPECT_EQ(rig.station.ExtraBytes(), std::string(5, '\xFF'));
  // RTS up before the frame and down after it (the port also raises it around its write for RS-485).
  ASSERT_FALSE(rig.lines->events.empty());
  EXPECT_EQ(rig.lines->events.front(), "RTS 1");
  EXPECT_EQ(rig.lines->events.back(), "RTS 0");
  EXPECT_EQ(rig.clock.sleeps, (std::vector<std::uint32_t>{7, 9, 11}));

  // Without CTS the frame stays home.
  rig.lines->modemBits = 0;
  rig.lines->events.clear();
  rig.clock.sleeps.clear();
  EXPECT_EQ(rig.link.Transaction(5, kMoxProbe, nullptr, &length, nullptr, 0), kLinkModemLinesFail);
  EXPECT_EQ(rig.lines->events, (std::vector<std::string>{"RTS 1", "RTS 0"}));
  EXPECT_GE(std::accumulate(rig.clock.sleeps.begin(), rig.clock.sleeps.end(), 0u), 200u);
  EXPECT_EQ(rig.station.Requests().size(), 1u);
}

TEST(MoxLinkSerial, RawFramesComeBackWholeAndNeverPassEitherBuffer) {
  LinkRig rig(80);
  const std::uint8_t probe[] = {0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF};
  std::uint8_t reply[32];
  std::memset(reply, 0xEE, sizeof reply);
  rig.station.Queue({ReplyFrame(5, 0, "\x01\x02")});
  int length = sizeof probe;
  EXPECT_EQ(rig.link.RawTransaction(probe, &length, reply, sizeof reply), 0);
  EXPECT_EQ(AsText(reply, static_cast<std::size_t>(length)), ReplyFrame(5, 0, "\x01\x02"));

  struct Case {
    const char* what;
    std::string answer;
    int maxReply;
    StatusCode result;
  };
  const Case cases[] = {
      {"reply frame longer than the buffer", ReplyFrame(5, 0, "\x01\x02"), 7, kLinkBufferLength},
      {"LEN 251", std::string("\x5A\x05\xFB\x00", 4), 32, kLinkDataOverflow},
      {"silence", "", 32, kLinkFrameTimeout},
      {"cut frame", std::string("\x5A\x05\x04\x00\x01", 5), 32, kLinkCharTimeout},
  };
  for (const auto& c : cases) {
    std::memset(reply, 0xEE, sizeof reply);
    rig.station.Queue({c.answer});
    length = sizeof probe;
    EXPECT_EQ(rig.link.RawTransaction(probe, &length, reply, c.maxReply), c.result) << c.what;
    EXPECT_EQ(reply[0], 0xEE) << c.what;
    EXPECT_EQ(length, static_cast<int>(sizeof probe)) << c.what;
  }
  for (int bad : {5, 256, -1}) {
    length = bad;
    EXPECT_EQ(rig.link.RawTransaction(probe, &length, reply, sizeof reply), kLinkDataOverflow) << bad;
  }
  EXPECT_EQ(rig.Counter(kStatTries), 0);
}

}  // namespace

namespace {

// The line goes dead after the frame went out: the driver throws, the port is reset (and here
// cannot be reopened). A request that may be repeated gets its second attempt; a data FIFO read
// ends with the driver's failure at once.
TEST(MoxLinkSerial, ADriverFailureAfterTheFrameWentOutEndsADataFifoReadAtOnce) {
  struct Case {
    const char* what;
    int command;
    const std::uint8_t* request;
    int length;
    StatusCode result;
  };
  const Case cases[] = {
      {"variable read: second attempt finds the port closed", kMoxReadVariables, kReadRRequest, 3, kMoxChannelNotOpen},
      {"data FIFO read: the driver's failure", kMoxReadFifo, kFifoRequest, 4, kMoxReadFrameError},
  };
  for (const auto& c : cases) {
    LinkRig rig(82);
    StationAnswer hangUp;
    hangUp.hangUp = true;
    rig.station.Queue(hangUp);
    std::uint8_t reply[240];
    int length = c.length;
    EXPECT_EQ(rig.link.Transaction(5, c.command, c.request, &length, reply, 240), c.result) << c.what;
    EXPECT_EQ(rig.station.Requests().size(), 1u) << c.what;
  }
}

TEST(MoxLinkSerial, OpenLinkOpensOnlyAfterAGoodLoadAndCloseLinkCloses) {
  PtyPair pty(83);
  TempDir dir;
  TMoxLinkLayer link;
  link.SetLinesFactory(FakeLinesFactory(MakeFakeLineState()));
  EXPECT_EQ(link.CloseLink(), 0);  // nothing applied yet
  EXPECT_NE(link.OpenLink(dir.File("missing.cfg")), 0);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.ConfigApplied());
  WriteWholeFile(dir.File("link.cfg"), "");  // a save only ever rewrites a file that is there
  ASSERT_EQ(link.SaveCommConfig(dir.File("link.cfg"), SerialLinkConfig(83)), 0);
  EXPECT_EQ(link.OpenLink(dir.File("link.cfg")), 0);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.LiveConfig().pcpsMoxRespTmo, 300);
  EXPECT_EQ(link.OpenLink(dir.File("link.cfg")), 0);  // again: reopens
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.CloseLink(), 0);
  EXPECT_FALSE(link.IsOpen());
}

}  // namespace
