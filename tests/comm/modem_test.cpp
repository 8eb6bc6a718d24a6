/*
 * Tests the modem side of TAscModemDrv. It covers parsing of reply lines and command echoes, then
 * commands, dialling, hanging up, polling and auto-answer against a simulated modem on a
 * pseudo-terminal pair. ModemRig builds one driver per test with its live config set directly,
 * fake line-control state that records DTR changes and can inject errors, and a callback that logs
 * every modem state change. Most tests call Open, script the simulated modem with Answer or
 * unsolicited Say lines, then compare return codes, the commands the modem saw, and the state
 * sequence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "comm/driver/asc_modem_drv.h"
#include "comm/driver/modem_reply.h"
#include "comm/status/driver_status.h"
#include "platform/tick.h"
#include "tests/comm/serial_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since start, on the steady clock so wall-clock changes cannot skew the timing
// checks.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ModemReply, LinesTurnIntoStatuses) {
  struct Case {
    const char* line;
    int status;
  };
  // Only "0" and "OK" are success, and both "1" and "12" mean connect. Malformed text, including
  // negative numbers and a number too large to hold, becomes kModemUnknownReply.
  const Case cases[] = {
      {"0", 0},
      {"OK", 0},
      {"1", kModemConnect},
      {"12", kModemConnect},
      {"2", kModemRing},
      {"3", kModemNoCarrier},
      {"4", kModemError},
      {"5", kModemConnect1200},
      {"6", kModemNoDialTone},
      {"7", kModemBusy},
      {"8", kModemNoAnswer},
      {"9", kModemReply9},
      {"CONNECT", kModemError},  // word replies other than OK are failures
      {"RING", kModemError},
      {"-5", kModemUnknownReply},  // never a link-failure id
      {"-1", kModemUnknownReply},
      {"1a", kModemUnknownReply},
      {"+", kModemUnknownReply},
      {"99999999999999999999", kModemUnknownReply},
      {"\xC3\x89", kModemUnknownReply},
  };
  for (const auto& c : cases) EXPECT_EQ(ModemReplyStatus(c.line), c.status) << c.line;
}

TEST(ModemReply, TheEchoOfTheCommandIsSkipped) {
  struct Case {
    const char* command;
    const char* bytes;
    const char* line;
  };
  const Case cases[] = {
      {"AT", "AT\r\r\n0\r", "0"},      // echo, CR LF, the reply
      {"AT", "0\r", "0"},              // no echo: the first character is taken at once
      {"ATZ", "AT\r\nOK\r\n", "OK"},  // a partial echo ends at the first difference
      {"", "\r\nRING\r\n", "RING"},
      {"ATD 123", "ATD 123\r1\r", "1"},
  };
  for (const auto& c : cases) {
    // The second argument caps the kept reply text; bytes are fed one at a time until Add reports
    // the line complete.
    ModemReplyLine line(c.command, 99);
    bool done = false;
    for (const char* p = c.bytes; *p != '\0' && !done; ++p) done = line.Add(*p);
    EXPECT_TRUE(done) << c.bytes;
    EXPECT_EQ(line.Text(), c.line) << c.bytes;
  }
  // With a cap of 3 the extra letters are dropped, but the carriage return still ends the line,
  // leaving "ABC".
  ModemReplyLine longLine("", 3);
  for (char ch : std::string("ABCDEFG")) longLine.Add(ch);
  EXPECT_TRUE(longLine.Add('\r'));
  EXPECT_EQ(longLine.Text(), "ABC");
}

// A modem driver on a pty pair with a simulated modem at the far end.
struct ModemRig {
  explicit ModemRig(int com, TCommConfig config = {}) : pty(com), lines(MakeFakeLineState()) {
    // A zero port means no config was supplied, so the standard test config for this port number
    // is used.
    if (config.pcpsPort == 0) config = ModemTestConfig(com);
    // The config goes straight into LiveConfig, bypassing ApplyCommConfig, so no settings file is
    // needed.
    drv.LiveConfig() = config;
    drv.SetLinesFactory(FakeLinesFactory(lines));
    drv.SetPortNumber(com);
    drv.SetModem(config.pcpsModemSuport != 0);
    // Logs each reported state so a test can compare the whole sequence after clearing it.
    drv.OnModemStateChange = [this](TAscModemDrv*, int state) { states.push_back(state); };
  }
  ~ModemRig() {
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "line trace:\n%s", pty.Trace().Text().c_str());
  }
  // The driver goes first, so a connected modem is still there to be hung up.
  PtyPair pty;
  // Shared with the lines factory, so a test can set countersError or read events on the same
  // state the driver uses.
  std::shared_ptr<FakeLineState> lines;
  SimulatedModem modem{pty};
  std::vector<int> states;
  TAscModemDrv drv;
};

TEST(ModemCommands, RepliesAreReadWithAndWithoutEchoInBothReplyModes) {
  struct Case {
    bool echo, numeric;
    const char* reply;
    int status;
  };
  const Case cases[] = {
      {true, true, "OK", 0},          {false, true, "OK", 0},
      {true, false, "OK", 0},         {false, false, "OK", 0},
      {true, true, "12", kModemConnect}, {false, false, "CONNECT", kModemError},
      {true, true, "-5", kModemUnknownReply}, {false, true, "9", kModemReply9},
      {true, true, "BUSY", kModemBusy},
  };
  // One rig serves every case; each case resets echo and reply mode before scripting the ATI
  // answer.
  ModemRig rig(50);
  rig.drv.Open();
  for (const auto& c : cases) {
    rig.modem.SetEcho(c.echo);
    rig.modem.SetNumeric(c.numeric);
    rig.modem.Answer("ATI", c.reply);
    EXPECT_EQ(rig.drv.SendModemCommand("ATI", 500), c.status) << c.reply << " echo " << c.echo;
  }
  // After successes, errors and unknown replies alike, no command may be left marked pending.
  EXPECT_FALSE(rig.drv.CommandPending());
}

TEST(ModemCommands, ATimeOutShorterThanOneSliceStillWaitsOneSlice) {
  ModemRig rig(51);
  rig.drv.Open();
  rig.modem.Answer("ATX", "");
  auto start = Clock::now();
  // The 10 ms request is rounded up rather than ending at once, so at least 100 ms must pass.
  EXPECT_EQ(rig.drv.SendModemCommand("ATX", 10), kMoxTimeout);
  EXPECT_GE(MsSince(start), 100);  // one slice of pcpsShortModemTmo
}

TEST(ModemCommands, ANonPositiveShortWaitIsClampedNotDividedByOrWaitedOnForEver) {
  // Both zero and a negative short wait are tried. An initial AT must still succeed, and an
  // unanswered ATX must end with kMoxTimeout well under 5000 ms instead of hanging.
  for (int shortTmo : {0, -5}) {
    TCommConfig config = ModemTestConfig(52);
    config.pcpsShortModemTmo = shortTmo;
    ModemRig rig(52, config);
    rig.drv.Open();
    EXPECT_EQ(rig.drv.SendModemCommand("AT", 500), 0) << shortTmo;
    rig.modem.Answer("ATX", "");
    auto start = Clock::now();
    EXPECT_EQ(rig.drv.SendModemCommand("ATX", 300), kMoxTimeout) << shortTmo;
    EXPECT_LT(MsSince(start), 5000) << shortTmo;
  }
}

// A line that keeps sending and never ends a reply line, until stopped, or until it gives up
// after a bound far beyond any wait of the test.
class EndlessChatter {
 public:
  // stop_ and gaveUp_ are declared before thread_, so they are initialised before the thread
  // starts reading them.
  explicit EndlessChatter(PtyPair& pty) : thread_([this, &pty] {
      const auto end = Clock::now() + std::chrono::seconds(20);
      while (!stop_) {
        if (Clock::now() > end) {
          gaveUp_ = true;
          return;
        }
        pty.WriteFar("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }) {}
  // Stopping in the destructor joins the thread even when the test ends early.
  ~EndlessChatter() { Stop(); }
  // True when the driver let go while the line still talked.
  bool Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // False means the thread hit its 20 s bound, so the driver was still reading that long.
    return !gaveUp_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> gaveUp_{false};
  std::thread thread_;
};

TEST(ModemCommands, ALineThatNeverEndsAReplyIsBoundedByTheCommandsTimeOut) {
  ModemRig rig(65);
  rig.drv.Open();
  rig.modem.SetEcho(false);
  // An empty answer plus chatter without line ends means no reply line ever completes; the 300 ms
  // time-out must still end the read.
  rig.modem.Answer("ATI", "");
  EndlessChatter chatter(rig.pty);
  EXPECT_EQ(rig.drv.SendModemCommand("ATI", 300), kMoxTimeout);
  bool connected = true;
  EXPECT_EQ(rig.drv.PollModem(&connected), 0);  // bounded by the fast-response time-out
  EXPECT_FALSE(connected);
  EXPECT_TRUE(chatter.Stop()) << "the driver read for as long as the line sent";
}

TEST(ModemCommands, TheSelectorAndTheLineAreChecked) {
  ModemRig rig(53);
  // Before Open both calls report kMoxChannelNotOpen; after Open selector 2 is out of range, while
  // 0 and 1 send AT and ATZ.
  EXPECT_EQ(rig.drv.ModemCommand(0), kMoxChannelNotOpen);
  EXPECT_EQ(rig.drv.HangUp(), kMoxChannelNotOpen);
  rig.drv.Open();
  EXPECT_EQ(rig.drv.ModemCommand(2), kMoxInvalidParameters);
  EXPECT_EQ(rig.drv.ModemCommand(0), 0);
  EXPECT_EQ(rig.drv.ModemCommand(1), 0);
  EXPECT_EQ(rig.modem.Commands(), (std::vector<std::string>{"AT", "ATZ"}));
  // With modem support off, both calls refuse with kMoxNoModemSupport even on an open port.
  rig.drv.SetModem(false);
  EXPECT_EQ(rig.drv.ModemCommand(0), kMoxNoModemSupport);
  EXPECT_EQ(rig.drv.HangUp(), kMoxNoModemSupport);
}

TEST(ModemCommands, AFailureInsideACommandDoesNotLeaveItPending) {
  ModemRig rig(54);
  rig.drv.Open();
  ASSERT_EQ(rig.drv.Dial("5551234"), 0);
  ASSERT_EQ(rig.drv.ModemState(), MODEM_CONNECTED);
  // EIO from the line counters makes the next command throw EMox. The pending flag must still be
  // cleared, so a later command succeeds once the error is removed.
  rig.lines->countersError = EIO;  // the line's error flags cannot be read
  rig.modem.Answer("ATS0?", "");
  EXPECT_THROW(rig.drv.SendModemCommand("ATS0?", 300), EMox);
  EXPECT_FALSE(rig.drv.CommandPending());
  rig.lines->countersError = 0;
  EXPECT_EQ(rig.drv.SendModemCommand("AT", 500), 0);

  // Close still hangs the connected modem up.
  auto before = rig.modem.Commands().size();
  rig.drv.Close();
  auto commands = rig.modem.Commands();
  // Only the commands sent by Close: an empty line, the +++ escape and ATH0.
  std::vector<std::string> after(commands.begin() + static_cast<long>(before), commands.end());
  EXPECT_EQ(after, (std::vector<std::string>{"", "+++", "ATH0"}));
  EXPECT_EQ(rig.drv.ModemState(), MODEM_NONE);
  EXPECT_FALSE(rig.drv.IsOpen());
}

TEST(ModemDial, ConnectsOnANumericConnectReply) {
  // Word and numeric connect replies each get a fresh rig. The modem must see a reset, the setup
  // string, then the dial command, with states DIALLING then CONNECTED.
  for (const char* connect : {"CONNECT", "12"}) {
    ModemRig rig(55);
    rig.drv.Open();
    rig.states.clear();
    rig.modem.Answer("ATD 5551234", connect);
    EXPECT_EQ(rig.drv.Dial("5551234"), 0) << connect;
    EXPECT_EQ(rig.drv.ModemState(), MODEM_CONNECTED);
    EXPECT_EQ(rig.states, (std::vector<int>{MODEM_DIALLING, MODEM_CONNECTED}));
    EXPECT_EQ(rig.modem.Commands(), (std::vector<std::string>{"ATZ", "ATV0 E0 F1 H0r", "ATD 5551234"}));
  }
}

TEST(ModemDial, FailuresLeaveTheModemFailed) {
  struct Case {
    const char* phone;
    bool words;
    const char* dialReply;
    int status;
  };
  // An empty number and one starting with a carriage return give kMoxNoPhoneNumber, yet ATZ is
  // still sent first in every case.
  const Case cases[] = {
      {"", false, "CONNECT", kMoxNoPhoneNumber},
      {"\r123", false, "CONNECT", kMoxNoPhoneNumber},
      {"123", false, "BUSY", kModemBusy},
      {"123", false, "NO ANSWER", kModemNoAnswer},
      {"123", true, "CONNECT", kModemError},  // a modem left in word mode
  };
  for (const auto& c : cases) {
    ModemRig rig(56);
    rig.drv.Open();
    // In word mode CONNECT arrives as a word, which the driver counts as kModemError.
    rig.modem.SetNumeric(!c.words);
    rig.modem.Answer(std::string("ATD ") + c.phone, c.dialReply);
    EXPECT_EQ(rig.drv.Dial(c.phone), c.status) << c.dialReply;
    EXPECT_EQ(rig.drv.ModemState(), MODEM_FAILED);
    EXPECT_EQ(rig.modem.Commands().front(), "ATZ");  // the modem is reset first
  }
}

TEST(ModemHangUp, DropsDtrThenEscapesAndHangsUp) {
  ModemRig rig(57);
  rig.drv.Open();
  // Cleared after Open so only the hang-up's DTR drop and raise are compared.
  rig.lines->events.clear();
  rig.states.clear();
  EXPECT_EQ(rig.drv.HangUp(), 0);
  EXPECT_EQ(rig.lines->events, (std::vector<std::string>{"DTR 0", "DTR 1"}));
  EXPECT_EQ(rig.modem.Commands(), (std::vector<std::string>{"", "+++", "ATH0"}));
  EXPECT_EQ(rig.states, (std::vector<int>{MODEM_HANGING_UP, MODEM_IDLE}));
}

TEST(ModemHangUp, AnEscapeThatTimesOutEndsWithTheCheckStringsResult) {
  ModemRig rig(58);
  rig.drv.Open();
  // The escape gets no reply and the AT check after it answers ERROR. ATH0 is never sent, and the
  // hang-up ends with kModemError and MODEM_FAILED.
  rig.modem.Answer("+++", "");
  rig.modem.Answer("AT", "ERROR");
  EXPECT_EQ(rig.drv.HangUp(), kModemError);
  EXPECT_EQ(rig.modem.Commands(), (std::vector<std::string>{"", "+++", "AT"}));
  EXPECT_EQ(rig.drv.ModemState(), MODEM_FAILED);
}

TEST(ModemPoll, UnsolicitedRepliesMoveTheState) {
  struct Case {
    const char* said;
    const char* ataReply;
    int state;
    bool connected;
    int result;
  };
  // RING makes the driver send ATA, and that reply decides between connected and still answering.
  // An unsolicited OK leaves MODEM_FAILED with result 0, while ERROR also returns kModemError.
  const Case cases[] = {
      {"CONNECT", "OK", MODEM_CONNECTED, true, 0},
      {"RING", "CONNECT", MODEM_CONNECTED, true, 0},  // CONNECT as the answer's own reply
      {"RING", "", MODEM_ANSWERING, false, 0},
      {"NO CARRIER", "OK", MODEM_WAITING_CALL, false, 0},
      {"OK", "OK", MODEM_FAILED, false, 0},
      {"ERROR", "OK", MODEM_FAILED, false, kModemError},
  };
  for (const auto& c : cases) {
    ModemRig rig(59);
    rig.drv.Open();
    int connects = 0;
    rig.drv.OnModemConnect = [&](TAscModemDrv*) { ++connects; };
    rig.modem.Answer("ATA", c.ataReply);
    rig.modem.Say(c.said);
    // Gives the spoken line time to reach the driver's side of the pty before polling.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool connected = false;
    EXPECT_EQ(rig.drv.PollModem(&connected), c.result) << c.said;
    EXPECT_EQ(rig.drv.ModemState(), c.state) << c.said << " / " << c.ataReply;
    EXPECT_EQ(connected, c.connected) << c.said;
    EXPECT_EQ(connects, c.connected ? 1 : 0) << c.said;
  }
  ModemRig quiet(59);
  quiet.drv.Open();
  // Starting at true proves PollModem writes false when nothing was said.
  bool connected = true;
  EXPECT_EQ(quiet.drv.PollModem(&connected), 0);
  EXPECT_FALSE(connected);
  EXPECT_EQ(quiet.drv.ModemState(), MODEM_IDLE);
}

TEST(ModemAutoAnswer, AnswersACallFromThePollTimer) {
  ModemRig rig(60);
  rig.drv.Open();
  EXPECT_EQ(rig.drv.SetAutoAnswer(true), 0);
  // The first call sends the reset and setup string; the second must send nothing more.
  EXPECT_EQ(rig.drv.SetAutoAnswer(true), 0);  // already on: nothing is sent
  EXPECT_EQ(rig.modem.Commands(), (std::vector<std::string>{"ATZ", "ATV0 E0 F1 H0r"}));
  EXPECT_TRUE(rig.drv.AutoAnswer());
  EXPECT_EQ(rig.drv.ModemState(), MODEM_WAITING_CALL);
  EXPECT_TRUE(rig.drv.ModemTimerEnabled());
  EXPECT_LE(rig.drv.ModemTimerWaitMs(), TAscModemDrv::kModemPollPeriodMs);

  rig.drv.ModemTimerTick();  // nothing said yet
  EXPECT_EQ(rig.drv.ModemState(), MODEM_WAITING_CALL);
  EXPECT_TRUE(rig.drv.ModemTimerEnabled());

  rig.modem.Answer("ATA", "CONNECT");
  rig.modem.Say("RING");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  rig.drv.ModemTimerTick();
  EXPECT_EQ(rig.drv.ModemState(), MODEM_CONNECTED);
  // Once connected the poll timer is switched off and its wait becomes platform::kInfinite.
  EXPECT_FALSE(rig.drv.ModemTimerEnabled());
  EXPECT_EQ(rig.drv.ModemTimerWaitMs(), platform::kInfinite);

  EXPECT_EQ(rig.drv.SetAutoAnswer(false), 0);
  EXPECT_FALSE(rig.drv.AutoAnswer());
  EXPECT_EQ(rig.drv.ModemState(), MODEM_IDLE);
}

TEST(ModemAutoAnswer, AFailedSwitchKeepsTheOldValue) {
  ModemRig rig(61);
  rig.drv.Open();
  rig.modem.Answer("ATZ", "ERROR");
  // A failing ATZ aborts the switch: auto-answer stays off and no poll timer is armed.
  EXPECT_EQ(rig.drv.SetAutoAnswer(true), kModemError);
  EXPECT_FALSE(rig.drv.AutoAnswer());
  EXPECT_FALSE(rig.drv.ModemTimerEnabled());
}

TEST(ModemOpen, DialsAutomaticallyAndHangsUpAtClose) {
  TCommConfig config = ModemTestConfig(62);
  config.pcpsAutoConnect = 1;
  // pcpsAutoConnect with a phone number makes Open itself dial ATD 777.
  std::strcpy(config.pcpsPhone, "777");
  ModemRig rig(62, config);
  rig.modem.Answer("ATD 777", "CONNECT");
  rig.drv.Open();
  EXPECT_EQ(rig.drv.ModemState(), MODEM_CONNECTED);
  rig.states.clear();
  rig.drv.Close();
  EXPECT_EQ(rig.drv.ModemState(), MODEM_NONE);
  // The hang-up is reported; the final MODEM_NONE is not.
  EXPECT_EQ(rig.states, (std::vector<int>{MODEM_HANGING_UP, MODEM_IDLE}));
  auto commands = rig.modem.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "+++");
  EXPECT_EQ(commands.back(), "ATH0");
}

TEST(ModemOpen, WithoutAutomaticDialTheModemIsIdle) {
  ModemRig rig(63);
  rig.drv.Open();
  EXPECT_EQ(rig.drv.ModemState(), MODEM_IDLE);
  // Without automatic dial, Open sends the modem nothing.
  EXPECT_TRUE(rig.modem.Commands().empty());
}

TEST(ModemTransport, ChoosingEthernetClosesTheSerialPortAndRefusesModemWork) {
  ModemRig rig(64);
  rig.drv.Open();
  ASSERT_EQ(rig.drv.Dial("1"), 0);
  // Switching to Ethernet hangs up the connected call and closes the serial port handle.
  rig.drv.SelectTransport(true);
  EXPECT_FALSE(rig.drv.HasPortHandle());
  EXPECT_TRUE(rig.drv.EthernetMode());
  EXPECT_EQ(rig.modem.Commands().back(), "ATH0");  // the call was hung up on the way
  EXPECT_EQ(rig.drv.SendModemCommand("AT", 100), kMoxNoModemSupport);
  std::string reply;
  EXPECT_EQ(rig.drv.ReadModemReply("", reply, 100, 100), kMoxNoModemSupport);
  rig.states.clear();
  // On Ethernet a state change is not reported through OnModemStateChange.
  rig.drv.SetModemState(MODEM_FAILED);
  EXPECT_TRUE(rig.states.empty());
  EXPECT_THROW(rig.drv.Open(), EMox);
  EXPECT_THROW(rig.drv.Close(), EMox);

  // Switching back to serial lets Open succeed again and reopen the port handle.
  rig.drv.SelectTransport(false);
  EXPECT_NO_THROW(rig.drv.Open());
  EXPECT_TRUE(rig.drv.HasPortHandle());
}

}  // namespace
