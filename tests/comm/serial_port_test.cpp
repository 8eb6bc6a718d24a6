/*
 * Tests platform::SerialPort against the slave side of a pseudo-terminal, with a fake line-state
 * factory standing in for the modem lines. Each test opens the port on a fresh PtyPair and
 * configures it before any I/O, and sets timeouts before every read that should end by its
 * deadline. The far end is driven through the pair's own ReadFar and WriteFar. The tests cover the
 * termios flags the port programs, writes and timed-out reads, bytes buffered beyond a short read,
 * and waits that keep their deadline while signals arrive.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/comm/serial_fixture.h"

namespace {

// Each case pairs the settings with the termios bits they must produce. For example, 19200 baud, 7
// data bits and parity 1 give CS7 with PARENB|PARODD, and INPCK is on because parity is on.
TEST(SerialPort, ProgramsCharacterFormatParityAndFlowControl) {
  struct Case {
    platform::SerialSettings settings;
    tcflag_t size, parity;
    bool twoStops, inputCheck, ctsFlow;
  };
  auto settings = [](int baud, int data, int parity, int stop, bool cts) {
    platform::SerialSettings s;
    s.baud = baud, s.dataBits = data, s.parity = parity, s.stopBits = stop, s.ctsFlow = cts;
    return s;
  };
  const Case cases[] = {
      {settings(9600, 8, 0, 1, false), CS8, 0, false, false, false},
      {settings(19200, 7, 1, 1, false), CS7, PARENB | PARODD, false, true, false},
      {settings(2400, 6, 2, 2, true), CS6, PARENB, true, true, true},
      {settings(4800, 8, 3, 1, false), CS8, PARENB | CMSPAR | PARODD, false, true, false},  // mark
      {settings(300, 5, 4, 2, false), CS5, PARENB | CMSPAR, true, true, false},            // space
  };
  // One open port serves every case, so each Configure must fully overwrite what the previous case
  // set.
  PtyPair pty(40);
  platform::SerialPort port(FakeLinesFactory(MakeFakeLineState()));
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  for (const auto& c : cases) {
    ASSERT_EQ(port.Configure(c.settings), 0) << c.settings.baud;
    const termios& t = port.ProgrammedState();
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.settings.baud;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.settings.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.settings.baud;
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inputCheck) << c.settings.baud;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.ctsFlow) << c.settings.baud;
    // Whatever the settings, the line stays raw: modem control is ignored, there is no software
    // flow control, no CR translation and no break interrupt, and output is not post-processed.
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
  // Values outside the accepted ranges are refused with EINVAL: nine data bits here, and parity 5,
  // just beyond the 0 to 4 the table uses.
  platform::SerialSettings bad;
  bad.dataBits = 9;
  EXPECT_EQ(port.Configure(bad), EINVAL);
  // Resetting to defaults first means only the parity is wrong in the second check.
  bad = {};
  bad.parity = 5;
  EXPECT_EQ(port.Configure(bad), EINVAL);
}

TEST(SerialPort, WritesEveryByteAndAReadEndsAtItsDeadline) {
  PtyPair pty(41);
  platform::SerialPort port(FakeLinesFactory(MakeFakeLineState()));
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.Configure({}), 0);
  std::size_t put = 0;
  ASSERT_EQ(port.Write("abc", 3, put), 0);
  EXPECT_EQ(put, 3u);
  EXPECT_EQ(pty.ReadFar(3, 500), "abc");
  // Nothing is sent, so this read can only end by its 50 ms deadline. It reports success with got
  // reset from 99 to 0, which shows a timeout is not an error.
  platform::SerialTimeouts t;
  t.readConstant = 50;
  port.SetTimeouts(t);
  char buf[4];
  std::size_t got = 99;
  EXPECT_EQ(port.Read(buf, 4, got), 0);
  EXPECT_EQ(got, 0u);
}

TEST(SerialPort, BytesTakenBeyondAShortReadStayInOrderCountAsWaitingAndArePurged) {
  PtyPair pty(42);
  platform::SerialPort port(FakeLinesFactory(MakeFakeLineState()));
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.Configure({}), 0);
  platform::SerialTimeouts t;
  // The deadline is long enough for the bytes written next to arrive before any read gives up.
  t.readConstant = 1000;
  port.SetTimeouts(t);
  pty.WriteFar("0123456789abcdefghij");
  char buf[32] = {};
  std::size_t got = 0;
  ASSERT_EQ(port.Read(buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "012");
  std::uint32_t seen = 0;
  // A zero timeout still reports RxChar, because the bytes held after the short read count as
  // waiting.
  ASSERT_EQ(port.WaitEvents(platform::kEventRxChar, seen, 0), 0);
  EXPECT_EQ(seen, platform::kEventRxChar);
  ASSERT_EQ(port.Read(buf, 5, got), 0);
  EXPECT_EQ(std::string(buf, got), "34567");
  // Purge drops the held remainder "89abcdefghij", so the next read finds nothing and times out.
  ASSERT_EQ(port.Purge(), 0);
  t.readConstant = 50;
  port.SetTimeouts(t);
  EXPECT_EQ(port.Read(buf, 4, got), 0);
  EXPECT_EQ(got, 0u);
  pty.WriteFar("xyz");
  t.readConstant = 1000;
  port.SetTimeouts(t);
  ASSERT_EQ(port.Read(buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "xyz");
}

// Interrupts one thread with a harmless signal every few milliseconds until stopped, or until
// it gives up after a bound far beyond any wait of the test.
class SignalRain {
 public:
  // The constructing thread is the target. The no-op handler has no SA_RESTART (sa_flags is
  // value-initialised to zero), so each signal interrupts a blocking call in that thread.
  SignalRain() : target_(pthread_self()) {
    struct sigaction quiet{};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGUSR1, &quiet, &saved_);
    thread_ = std::thread([this] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!stop_) {
        if (std::chrono::steady_clock::now() > end) {
          gaveUp_ = true;
          return;
        }
        pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // Stopping before restoring the saved action keeps a late SIGUSR1 from meeting the default
  // action, which terminates the process.
  ~SignalRain() {
    Stop();
    sigaction(SIGUSR1, &saved_, nullptr);
  }
  // True when the waits ended while the signals still came.
  bool Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return !gaveUp_;
  }

 private:
  pthread_t target_;
  struct sigaction saved_ {};
  std::atomic<bool> stop_{false};
  std::atomic<bool> gaveUp_{false};
  std::thread thread_;
};

// A signal arrives every 5 ms while both 100 ms waits run. If every interruption started a wait
// afresh, neither wait would end, the rain would give up after 20 s, and Stop would return false.
TEST(SerialPort, SignalsDoNotStartAWaitAfresh) {
  PtyPair pty(43);
  platform::SerialPort port(FakeLinesFactory(MakeFakeLineState()));
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.Configure({}), 0);
  platform::SerialTimeouts t;
  t.readConstant = 100;
  port.SetTimeouts(t);
  SignalRain rain;
  std::uint32_t seen = 99;
  EXPECT_EQ(port.WaitEvents(platform::kEventRxChar, seen, 100), 0);
  EXPECT_EQ(seen, 0u);
  char buf[4];
  std::size_t got = 99;
  EXPECT_EQ(port.Read(buf, 4, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(rain.Stop()) << "a wait began again with every signal";
}

}  // namespace
