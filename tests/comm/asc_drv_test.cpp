/*
 * Tests the serial driver TAscDrv against a pseudo-terminal pair. Fake control lines are injected
 * through SetLinesFactory, so the tests can read and set RTS, DTR, modem bits, error counters and
 * pending output. Failures are checked by the EMox status a call throws, and timing by
 * steady-clock milliseconds. The traffic log is checked both through the driver and through
 * TrafficLog on its own.
 */
#include "comm/driver/asc_drv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "comm/status/driver_status.h"
#include "tests/comm/serial_fixture.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed whole milliseconds on the steady clock, which wall-clock changes cannot move.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The status of a call that must throw EMox.
template <typename F>
int ThrownIdent(F&& f) {
  // Returns 0 when nothing is thrown, so a comparison with a nonzero status then fails. An
  // exception of any other type escapes and fails the test.
  try {
    f();
  } catch (const EMox& e) {
    return e.Ident;
  }
  return 0;
}

// A driver on a pty pair, with fake lines.
struct DriverRig {
  // The members are built in the order pty, lines, drv and destroyed in reverse, so the driver
  // goes before the pseudo-terminal it uses.
  explicit DriverRig(int com) : pty(com), lines(MakeFakeLineState()) {
    drv.SetLinesFactory(FakeLinesFactory(lines));
    drv.SetPortNumber(com);
  }
  PtyPair pty;
  std::shared_ptr<FakeLineState> lines;
  TAscDrv drv;
};

TEST(AscDrvOpen, RefusesPortNumbersOutsideTheRangeBeforeTouchingADevice) {
  TAscDrv drv;
  // These numbers are refused before any device lookup, which is why no K7T_COM variable is set
  // for them.
  for (int port : {0, 257, -3}) {
    drv.SetPortNumber(port);
    EXPECT_EQ(ThrownIdent([&] { drv.Open(); }), kMoxInvalidPort) << port;
    EXPECT_FALSE(drv.IsOpen());
  }
  // 256 is a valid number: the device is looked for (and here not found).
  EnvVar device("K7T_COM256", "/nonexistent/tty");
  drv.SetPortNumber(256);
  EXPECT_EQ(ThrownIdent([&] { drv.Open(); }), kMoxDeviceMissing);
}

TEST(AscDrvOpen, DeviceMappingFollowsTheEnvironment) {
  {
    EnvVar unset("K7T_COM3", "");
    // An empty variable falls back to the default device name, with port 3 giving /dev/ttyS2.
    EXPECT_EQ(platform::ComDevicePath(3), "/dev/ttyS2");
  }
  EnvVar device("K7T_COM3", "/dev/ttyUSB0");
  EXPECT_EQ(platform::ComDevicePath(3), "/dev/ttyUSB0");
}

TEST(AscDrvOpen, ADeviceThatIsNoSerialLineIsRefused) {
  // /dev/null opens but is no serial line, so the driver refuses it and keeps no handle.
  EnvVar device("K7T_COM9", "/dev/null");
  TAscDrv drv;
  drv.SetPortNumber(9);
  EXPECT_EQ(ThrownIdent([&] { drv.Open(); }), kMoxDriverCapabilities);
  EXPECT_FALSE(drv.IsOpen());
  EXPECT_FALSE(drv.HasPortHandle());
}

TEST(AscDrvOpen, APortIsHeldExclusively) {
  DriverRig rig(11);
  rig.drv.Open();
  TAscDrv other;
  other.SetPortNumber(11);
  // While the first driver holds port 11, a second driver sees the port as not found; after Close
  // the same port opens.
  EXPECT_EQ(ThrownIdent([&] { other.Open(); }), kMoxPortNotFound);
  rig.drv.Close();
  EXPECT_NO_THROW(other.Open());
}

TEST(AscDrvOpen, ProgramsTheLineAndPutsTheFoundStateBackAtClose) {
  // A pseudo-terminal keeps the rate, the stop bits and the parity kind but no character
  // size or parity enable; the full programmed state is checked on the port itself.
  DriverRig rig(12);
  termios found = rig.pty.LineState();
  struct Case {
    int baud, dataBits, parity, stopBits;
    speed_t speed;
    bool twoStops, markOrSpace;
  };
  // Parity codes 3 and 4 are the cases expected to set CMSPAR, and two stop bits set CSTOPB.
  const Case cases[] = {
      {9600, 8, 0, 1, B9600, false, false},
      {1200, 7, 2, 2, B1200, true, false},
      {4800, 8, 3, 1, B4800, false, true},
      {115200, 5, 4, 2, B115200, true, true},
  };
  for (const auto& c : cases) {
    rig.drv.SetBaud(c.baud);
    rig.drv.SetDataBits(c.dataBits);
    rig.drv.SetParity(c.parity);
    rig.drv.SetStopBits(c.stopBits);
    rig.drv.Open();
    termios t = rig.pty.LineState();
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.markOrSpace) << c.baud;
    // Canonical mode, echo and signal keys must be off after every opening.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    rig.drv.Close();
    termios back = rig.pty.LineState();
    // Close must restore the rate and flags found before Open, even after four different
    // programmings.
    EXPECT_EQ(cfgetospeed(&back), cfgetospeed(&found));
    EXPECT_EQ(back.c_cflag, found.c_cflag);
    EXPECT_EQ(back.c_lflag, found.c_lflag);
  }
}

TEST(AscDrvOpen, ARateTheLineCannotTakeFailsTheOpening) {
  DriverRig rig(13);
  // 1234 is no rate the line accepts, so programming it fails during Open and the half-opened port
  // is not kept.
  rig.drv.SetBaud(1234);
  EXPECT_EQ(ThrownIdent([&] { rig.drv.Open(); }), kMoxOpenFailed);
  EXPECT_FALSE(rig.drv.IsOpen());
  EXPECT_FALSE(rig.drv.HasPortHandle());
}

TEST(AscDrvOpen, OpenAndCloseAreIdempotentAndSettersReopenOnlyOnChange) {
  DriverRig rig(14);
  rig.drv.Close();  // closed: nothing to put back
  // linesCreated counts the fake line objects, one for each real opening of the port.
  EXPECT_EQ(rig.lines->linesCreated, 0);
  rig.drv.Open();
  rig.drv.Open();
  EXPECT_EQ(rig.lines->linesCreated, 1);
  rig.drv.SetBaud(9600);  // unchanged
  EXPECT_EQ(rig.lines->linesCreated, 1);
  // A changed rate on an open port reopens it, which creates a second line object and applies
  // B38400.
  rig.drv.SetBaud(38400);
  EXPECT_EQ(rig.lines->linesCreated, 2);
  EXPECT_TRUE(rig.drv.IsOpen());
  termios t = rig.pty.LineState();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  rig.drv.Close();
  rig.drv.SetBaud(19200);  // closed: stored only
  EXPECT_EQ(rig.lines->linesCreated, 2);
  EXPECT_FALSE(rig.drv.IsOpen());
}

TEST(AscDrvOpen, PerByteTimeoutFollowsTheCharacterFormat) {
  struct Case {
    int baud, dataBits, parity, stopBits;
    std::uint32_t multiplier;
  };
  const Case cases[] = {
      {9600, 8, 0, 1, 2}, {1200, 8, 0, 1, 18}, {57600, 8, 0, 1, 0}, {115200, 8, 0, 1, 0}, {9600, 8, 2, 2, 3},
  };
  DriverRig rig(15);
  for (const auto& c : cases) {
    rig.drv.SetBaud(c.baud);
    rig.drv.SetDataBits(c.dataBits);
    rig.drv.SetParity(c.parity);
    rig.drv.SetStopBits(c.stopBits);
    rig.drv.Open();
    auto t = rig.drv.Timeouts();
    EXPECT_EQ(t.readMultiplier, c.multiplier) << c.baud;
    EXPECT_EQ(t.writeMultiplier, c.multiplier) << c.baud;
    EXPECT_EQ(t.readConstant, 150u);
    EXPECT_EQ(t.writeConstant, 150u);
    EXPECT_EQ(t.readInterval, 100u);
    rig.drv.Close();
  }
}

TEST(AscDrvOpen, ControlLinesFollowTheLineKind) {
  {
    // Each rig sits in its own block, so the first releases port 16 before the second opens it.
    DriverRig rig(16);
    rig.drv.Open();
    EXPECT_FALSE(rig.drv.RtsState());
    EXPECT_FALSE(rig.lines->rts);
    EXPECT_TRUE(rig.lines->dtr);
    EXPECT_EQ(rig.pty.LineState().c_cflag & CRTSCTS, 0u);
  }
  {
    DriverRig rig(16);
    // With SetModem, RTS starts raised and hardware flow control is on.
    rig.drv.SetModem(true);
    rig.drv.Open();
    EXPECT_TRUE(rig.drv.RtsState());
    EXPECT_TRUE(rig.lines->rts);
    EXPECT_NE(rig.pty.LineState().c_cflag & CRTSCTS, 0u);
  }
}

TEST(AscDrvIo, BytesTravelBothWays) {
  DriverRig rig(17);
  rig.drv.Open();
  std::string frame = "\x5A\x05\x00\x98\x62\xFF";
  frame.resize(6);
  std::int32_t count = 6;
  EXPECT_EQ(rig.drv.WriteBytes(frame.data(), &count), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(rig.pty.ReadFar(6, 1000), frame) << rig.pty.Trace().Text();

  rig.pty.WriteFar("hello");
  char buf[5];
  count = 5;
  EXPECT_EQ(rig.drv.ReadBytes(buf, &count), 0);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // A zero-count write returns 0, not an error.
  count = 0;
  EXPECT_EQ(rig.drv.WriteBytes(buf, &count), 0);
}

TEST(AscDrvIo, AShortReadWithoutErrorFlagsTimesOutWithinItsDeadline) {
  DriverRig rig(18);
  rig.drv.Open();
  rig.drv.SetReadWriteTimeouts(200, -1);
  rig.pty.WriteFar("ab");
  char buf[10];
  std::int32_t count = 10;
  auto start = Clock::now();
  EXPECT_EQ(rig.drv.ReadBytes(buf, &count), kMoxTimeout);
  auto took = MsSince(start);
  // count is rewritten to the number of bytes actually read.
  EXPECT_EQ(count, 2);
  // Two bytes came at once, then the 100 ms gap limit ended the read before the total.
  EXPECT_GE(took, 90);
  EXPECT_LT(took, 1000);

  // Nothing at all: the total (200 + 2 × 10) ends it.
  count = 10;
  start = Clock::now();
  EXPECT_EQ(rig.drv.ReadBytes(buf, &count), kMoxTimeout);
  EXPECT_EQ(count, 0);
  EXPECT_GE(MsSince(start), 200);
}

TEST(AscDrvIo, ShortReadStatusComesFromTheLineErrorsByPriority) {
  struct Case {
    const char* name;
    void (*bump)(platform::SerialLineCounters&);
    int status;
  };
  // The cases fix that parity outranks overrun, and that buffer overflow and overrun each outrank
  // a framing error. A break alone gives no error status.
  const Case cases[] = {
      {"parity and overrun", [](platform::SerialLineCounters& c) { ++c.parity, ++c.overrun; }, kMoxRxParity},
      {"buffer overflow and frame", [](platform::SerialLineCounters& c) { ++c.bufferOverrun, ++c.frame; },
       kMoxRxBufferOverflow},
      {"overrun and frame", [](platform::SerialLineCounters& c) { ++c.overrun, ++c.frame; }, kMoxRxOverrun},
      {"frame", [](platform::SerialLineCounters& c) { ++c.frame; }, kMoxRxFraming},
      {"break only", [](platform::SerialLineCounters& c) { ++c.breaks; }, kMoxTimeout},
  };
  DriverRig rig(19);
  rig.drv.Open();
  rig.drv.SetReadWriteTimeouts(20, -1);
  for (const auto& c : cases) {
    {
      // The counters are changed under the fake's mutex, because the fake lines are shared with
      // the driver.
      std::lock_guard lock(rig.lines->mutex);
      c.bump(rig.lines->counters);
    }
    char buf[4];
    std::int32_t count = 4;
    EXPECT_EQ(rig.drv.ReadBytes(buf, &count), c.status) << c.name;
    // The flags are taken: the next short read is a plain time-out.
    count = 4;
    EXPECT_EQ(rig.drv.ReadBytes(buf, &count), kMoxTimeout) << c.name;
  }
}

TEST(AscDrvIo, WithoutErrorCountersAShortReadIsATimeout) {
  DriverRig rig(20);
  // Lines that cannot report error counters leave the driver no way to name a line error.
  rig.lines->countersSupported = false;
  rig.drv.Open();
  rig.drv.SetReadWriteTimeouts(10, -1);
  char buf[2];
  std::int32_t count = 2;
  EXPECT_EQ(rig.drv.ReadBytes(buf, &count), kMoxTimeout);
}

TEST(AscDrvIo, WaitSilenceTellsSilenceFromTrafficAndKeepsItsTimeout) {
  DriverRig rig(21);
  rig.drv.Open();
  // 0 means nothing arrived within 50 ms; -1 means something did.
  EXPECT_EQ(rig.drv.WaitSilence(50), 0);
  EXPECT_EQ(rig.drv.Timeouts().readConstant, 50u);
  rig.pty.WriteFar("x");
  EXPECT_EQ(rig.drv.WaitSilence(50), -1);
}

TEST(AscDrvIo, AFailingReadFlushesAndThrows) {
  DriverRig rig(22);
  rig.drv.Open();
  // The far side hangs up, so the read fails with an error rather than timing out.
  rig.pty.HangUpFar();
  char buf[4];
  std::int32_t count = 4;
  EXPECT_EQ(ThrownIdent([&] { rig.drv.ReadBytes(buf, &count); }), kMoxReadFrameError);
  // The port stays as it was; the caller decides on a reset.
  EXPECT_TRUE(rig.drv.IsOpen());
  EXPECT_TRUE(rig.drv.HasPortHandle());
}

TEST(AscDrvIo, CallsWithoutAPortHandleAreRefused) {
  TAscDrv drv;
  char buf[1];
  std::int32_t count = 1;
  // A driver that was never opened has no handle, and each of these calls throws before touching a
  // line.
  EXPECT_EQ(ThrownIdent([&] { drv.ReadBytes(buf, &count); }), kMoxDriverNotOpen);
  EXPECT_EQ(ThrownIdent([&] { drv.WriteBytes(buf, &count); }), kMoxDriverNotOpen);
  EXPECT_EQ(ThrownIdent([&] { drv.SetReadWriteTimeouts(1, 1); }), kMoxDriverNotOpen);
  EXPECT_EQ(ThrownIdent([&] { drv.EscapeFunction(kEscapeSetRts); }), kMoxDriverNotOpen);
}

TEST(AscDrvLines, RtsDtrAndModemStatusGoThroughTheLines) {
  DriverRig rig(23);
  rig.drv.Open();
  rig.drv.SetRts(true);
  rig.drv.SetDtr(false);
  EXPECT_TRUE(rig.lines->rts);
  EXPECT_FALSE(rig.lines->dtr);
  EXPECT_TRUE(rig.drv.RtsState());
  EXPECT_FALSE(rig.drv.DtrState());
  // The fake's modem bits are passed through as the status word the driver reports.
  rig.lines->modemBits = platform::kModemCtsOn | platform::kModemRlsdOn;
  std::uint32_t status = 0;
  rig.drv.GetModemStatus(&status);
  EXPECT_EQ(status, 0x90u);
  rig.lines->modemStatusError = EIO;
  EXPECT_EQ(ThrownIdent([&] { rig.drv.GetModemStatus(&status); }), kMoxModemLinesFail);
  EXPECT_EQ(ThrownIdent([&] { rig.drv.EscapeFunction(9); }), kMoxDriverFail);
}

TEST(AscDrvLines, WaitEventSeesALineChangeAndGivesUpOnAStuckTransmitter) {
  DriverRig rig(24);
  rig.drv.Open();
  // CTS keeps changing until a wait sees it, so a late thread cannot make every wait miss it.
  std::atomic<bool> seenIt{false};
  std::thread raiser([&] {
    while (!seenIt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard lock(rig.lines->mutex);
      rig.lines->modemBits ^= platform::kModemCtsOn;
    }
  });
  std::int32_t mask = 0;
  // Up to 100 waits, each given the full mask again, since WaitEvent overwrites the mask with what
  // it saw.
  for (int i = 0; i < 100 && mask == 0; ++i) {
    mask = kEvCts | kEvRlsd;
    rig.drv.WaitEvent(&mask);
  }
  seenIt = true;
  raiser.join();
  EXPECT_EQ(mask, kEvCts);

  // Transmitter empty is an event of a send that finished, not the state of an idle line.
  mask = kEvTxEmpty;
  rig.drv.WaitEvent(&mask);
  EXPECT_EQ(mask, 0);
  std::int32_t count = 3;
  ASSERT_EQ(rig.drv.WriteBytes("abc", &count), 0);
  mask = kEvTxEmpty;
  rig.drv.WaitEvent(&mask);
  EXPECT_EQ(mask, kEvTxEmpty);
  mask = kEvTxEmpty;
  rig.drv.WaitEvent(&mask);
  EXPECT_EQ(mask, 0) << "seen once per send";

  count = 3;
  ASSERT_EQ(rig.drv.WriteBytes("abc", &count), 0);
  rig.lines->pendingOutput = 40;  // never leaves
  mask = kEvTxEmpty;
  auto start = Clock::now();
  rig.drv.WaitEvent(&mask);
  EXPECT_EQ(mask, 0);
  // Bounded by the write time-out of what is queued: 150 + 2 × 40 ms.
  EXPECT_GE(MsSince(start), 200);
  EXPECT_LT(MsSince(start), 10000);
}

TEST(AscDrvRs485, TheKernelTogglesRtsWhereTheDriverCan) {
  DriverRig rig(25);
  // The fake reports kernel RS-485 support, so the driver hands RTS switching to the kernel on
  // open and takes it back on close.
  rig.lines->kernelRs485Supported = true;
  rig.drv.SetRs485(true);
  rig.drv.Open();
  EXPECT_TRUE(rig.lines->kernelRs485);
  std::int32_t count = 3;
  EXPECT_EQ(rig.drv.WriteBytes("abc", &count), 0);
  rig.drv.Close();
  EXPECT_FALSE(rig.lines->kernelRs485);
  // No write raised RTS by hand.
  for (const auto& e : rig.lines->events) EXPECT_NE(e, "RTS 1");
}

TEST(AscDrvRs485, WithoutKernelSupportThePortRaisesRtsAroundEachWrite) {
  DriverRig rig(26);
  rig.drv.SetRs485(true);
  rig.drv.Open();
  // Events from the opening are cleared, so only the write's RTS changes remain.
  rig.lines->events.clear();
  std::int32_t count = 3;
  EXPECT_EQ(rig.drv.WriteBytes("abc", &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rig.lines->events, (std::vector<std::string>{"RTS 1", "RTS 0"}));
  EXPECT_EQ(rig.pty.ReadFar(3, 1000), "abc");

  // A transmitter that never empties: RTS still drops when the write time is up, and the
  // bytes that never left are not counted as written.
  rig.lines->events.clear();
  rig.lines->pendingOutput = 2;
  count = 3;
  auto start = Clock::now();
  EXPECT_EQ(rig.drv.WriteBytes("xyz", &count), kMoxFrameTxTimeout);
  EXPECT_LT(MsSince(start), 10000);
  // With 2 of the 3 bytes still pending when the write time runs out, only 1 counts as written.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rig.lines->events, (std::vector<std::string>{"RTS 1", "RTS 0"}));
}

TEST(AscDrvFlush, ABreakPutsBackTheProgrammedStateNotTheOneFoundAtOpening) {
  DriverRig rig(27);
  termios found = rig.pty.LineState();
  ASSERT_NE(cfgetospeed(&found), static_cast<speed_t>(B19200));
  ASSERT_EQ(found.c_cflag & CSTOPB, 0u);
  rig.drv.SetBaud(19200);
  rig.drv.SetStopBits(2);
  rig.drv.Open();
  // Something (the line break) changed the driver's state behind the driver's back.
  termios changed = rig.pty.LineState();
  cfsetospeed(&changed, B2400);
  cfsetispeed(&changed, B2400);
  changed.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  rig.pty.SetLineState(changed);
  {
    std::lock_guard lock(rig.lines->mutex);
    ++rig.lines->counters.breaks;
  }
  rig.pty.WriteFar("stale");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The counted break makes FlushPort reprogram the line from the driver's own settings.
  rig.drv.FlushPort();
  termios now = rig.pty.LineState();
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B19200));
  EXPECT_NE(now.c_cflag & CSTOPB, 0u);
  // The purge dropped what was waiting.
  EXPECT_EQ(rig.drv.WaitSilence(30), 0);

  // Without a break, the state is left alone.
  rig.pty.SetLineState(changed);
  rig.drv.FlushPort();
  now = rig.pty.LineState();
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B2400));
}

TEST(AscDrvEthernet, EverySerialOperationIsRefusedAndCloseDoesNothing) {
  struct EthernetDrv : TAscDrv {
    void Switch() { SetEthernetMode(true); }
  };
  DriverRig rig(28);
  EthernetDrv drv;
  drv.SetLinesFactory(FakeLinesFactory(rig.lines));
  drv.SetPortNumber(28);
  // Opened first, so that switching has a serial port to release.
  drv.Open();
  // Choosing Ethernet releases the serial port first.
  drv.Switch();
  EXPECT_FALSE(drv.HasPortHandle());
  EXPECT_FALSE(drv.IsOpen());
  // In Ethernet mode Close neither acts nor throws, while each serial call below throws
  // kMoxEthernetNotCom, OpenDevice included.
  EXPECT_NO_THROW(drv.Close());
  char buf[1];
  std::int32_t count = 1;
  EXPECT_EQ(ThrownIdent([&] { drv.ReadBytes(buf, &count); }), kMoxEthernetNotCom);
  EXPECT_EQ(ThrownIdent([&] { drv.Open(); }), kMoxEthernetNotCom);
  EXPECT_EQ(ThrownIdent([&] { drv.SetBaud(1200); }), kMoxEthernetNotCom);
  EXPECT_EQ(ThrownIdent([&] { drv.FlushPort(); }), kMoxEthernetNotCom);
  EXPECT_EQ(ThrownIdent([&] { drv.OpenDevice(28); }), kMoxEthernetNotCom);
}

TEST(AscDrvLog, TrafficIsLoggedAndWrittenWhenLoggingEnds) {
  TempDir dir;
  DriverRig rig(29);
  // A 4096-byte log buffer, filled while the log mode is 1 and written to traffic.log when the
  // mode returns to 0.
  rig.drv.SetLogBuffer(4096);
  rig.drv.SetLogFileName(dir.File("traffic.log"));
  rig.drv.SetLogMode(1);
  rig.drv.Open();
  std::int32_t count = 2;
  rig.drv.WriteBytes("\x5A\x01", &count);
  rig.drv.LogMarker("\nFlushing: ");
  rig.pty.WriteFar("\x07");
  rig.drv.SetReadWriteTimeouts(20, -1);
  char buf[2];
  count = 2;
  rig.drv.ReadBytes(buf, &count);
  std::string text = rig.drv.Log().Text();
  // Written bytes appear after "> W: " as hex pairs separated by blanks.
  EXPECT_NE(text.find("> W: 5A 01 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nFlushing: "), std::string::npos);
  EXPECT_NE(text.find("> R: 07 Ret: 19038"), std::string::npos) << text;
  rig.drv.SetLogMode(0);
  std::string file = ReadWholeFile(dir.File("traffic.log"));
  // The file must begin with a newline and a bracketed header line, followed by a title line, a
  // blank line and the logged text.
  EXPECT_EQ(file.rfind("\n# Zorv Vantora - [", 0), 0u);
  EXPECT_NE(file.find("]\n# Log de dados\n\n"), std::string::npos);
  EXPECT_NE(file.find(text + "\n"), std::string::npos);
}

TEST(AscDrvLog, AnOversizedTextBlocksTheLogUntilItIsEmptied) {
  TrafficLog log;
  log.SetBuffer(16);
  log.SetLogMode(1);
  log.LogText("0123456789");
  // After the 10-byte text, the 8-byte text does not fit and is dropped, and from then on the log
  // takes nothing, not even the 1-byte x.
  log.LogText("abcdefgh");  // does not fit in the 5 bytes left
  log.LogText("x");
  EXPECT_EQ(log.Text().substr(0, 10), "0123456789");
  EXPECT_EQ(log.Text().find('x'), std::string::npos);
  EXPECT_EQ(log.Text().find('a'), std::string::npos);
  // Setting the mode again empties the blocked buffer, and logging resumes.
  log.SetLogMode(1);
  log.LogText("x");
  EXPECT_EQ(log.Text(), "x");
  // Without logging, markers and bytes are not taken.
  log.SetLogMode(0);
  log.LogMarker("m");
  log.LogByte(0x41);
  EXPECT_EQ(log.Text(), "x");
}

}  // namespace
