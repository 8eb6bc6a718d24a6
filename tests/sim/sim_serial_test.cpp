/*
 * Checks the simulated station through the platform serial port. The station serves a
 * pseudo-terminal under COM number 9, and the fixture opens that port by its COM path with default
 * settings. Send requires the whole buffer to go out, while Read returns only the bytes that
 * arrived before the read timeout, so an empty result means no answer came.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/serial_port.h"
#include "tests/support/sim/sim_station.h"

// The station's pseudo-terminal as the system's serial port sees it.

namespace {

using simframe::Bytes;

class SimSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    station.ServePty(9);
    ASSERT_EQ(port.Open(platform::ComDevicePath(9)), 0);
    ASSERT_EQ(port.Configure({}), 0);
    platform::SerialTimeouts t;
    // The long read constant gives the station time to answer, even when its reply trickles in.
    t.readConstant = 2000;
    t.writeConstant = 1000;
    port.SetTimeouts(t);
  }

  void Send(const Bytes& b) {
    std::size_t put = 0;
    ASSERT_EQ(port.Write(b.data(), b.size(), put), 0);
    ASSERT_EQ(put, b.size());
  }

  Bytes Read(std::size_t n) {
    Bytes b(n);
    std::size_t got = 0;
    port.Read(b.data(), n, got);
    b.resize(got);
    return b;
  }

  SimStation station{5};
  platform::SerialPort port;
};

const Bytes kProbe{0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF};
const Bytes kReply{0x5A, 0x05, 0x00, 0x00, 0xFA, 0xFF};

}  // namespace

TEST_F(SimSerialTest, AnswersThroughTheComName) {
  Send(kProbe);
  EXPECT_EQ(Read(6), kReply) << station.Trace().Text();
}

TEST_F(SimSerialTest, AnswersAWholeRequestAfterOneCutShort) {
  Send(Bytes(kProbe.begin(), kProbe.begin() + 3));
  // The pause lets the station treat the first three bytes as a request cut short before the whole
  // request arrives; only the whole one is recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Send(kProbe);
  EXPECT_EQ(Read(6), kReply) << station.Trace().Text();
  EXPECT_EQ(station.Requests().size(), 1u);
}

TEST_F(SimSerialTest, TrickledReplyArrivesWhole) {
  station.AddFault(SimFault::Trickle(3));
  Send(kProbe);
  EXPECT_EQ(Read(6), kReply) << station.Trace().Text();
}

TEST_F(SimSerialTest, ChatterKeepsTheLineBusy) {
  // In chatter mode the station sends 0xFF bytes without being asked, so five of them arrive with
  // no request.
  station.Chatter(2);
  EXPECT_EQ(Read(5), Bytes(5, 0xFF));
}

TEST_F(SimSerialTest, AnswersOnlyAtItsOwnBaudRate) {
  station.SetLineBaud(19200);
  Send(kProbe);
  platform::SerialTimeouts t = port.Timeouts();
  t.readConstant = 300;
  port.SetTimeouts(t);
  // At the wrong rate no reply arrives within the shorter timeout; once the port switches to
  // 19200, the same request is answered and is the only one the station records.
  EXPECT_TRUE(Read(6).empty());
  // The station has taken the request as noise before the line changes.
  for (int i = 0; i < 200 && station.Trace().Text().find("garbled") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  platform::SerialSettings at19200;
  at19200.baud = 19200;
  ASSERT_EQ(port.Configure(at19200), 0);
  t.readConstant = 2000;
  port.SetTimeouts(t);
  Send(kProbe);
  EXPECT_EQ(Read(6), kReply) << station.Trace().Text();
  EXPECT_EQ(station.Requests().size(), 1u);
}
