#include "extractor/core/port_supervision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "comm/port/mpl_com_port.h"

using namespace extractor;

namespace {

// Time moves only when the test moves it.
class TestClock final : public platform::Clock {
 public:
  std::uint32_t Now() override { return now; }
  void Sleep(std::uint32_t ms) override { now += ms; }
  std::uint32_t now = 0xFFFFF000u;  // close to the wrap of the counter
};

// A port that records what is done with it. Opening makes it ready when `opens` says so; a
// probe is answered while `answers` says so.
class FakePort final : public TSupervisedPort {
 public:
  int PortState() const override { return state; }
  int AnsweredRequests() const override { return answered; }
  void Probe(int station) override {
    probes.push_back(station);
    if (answers) ++answered;
  }
  void OpenComm() override {
    ++opens;
    if (openSucceeds) state = PORT_READY;
    else state = PORT_ERROR;
  }
  void CloseComm() override {
    ++closes;
    state = PORT_CLOSED;
  }

  int state = PORT_CLOSED;
  int answered = 0;
  bool answers = true;
  bool openSucceeds = true;
  std::vector<int> probes;
  int opens = 0;
  int closes = 0;
};

class PortSupervisionTest : public ::testing::Test {
 protected:
  // A supervision over a port in `state`, reopening when `autoReopen`.
  void Make(int state, bool autoReopen) {
    auto owned = std::make_unique<FakePort>();
    port = owned.get();
    port->state = state;
    supervision = std::make_unique<TPortSupervision>(std::move(owned), autoReopen, clock);
  }
  // Moves the clock by `ms` one millisecond short of it, then to it, running what is due at each.
  void Pass(std::uint32_t ms) {
    clock.now += ms - 1;
    supervision->RunDue();
    clock.now += 1;
    supervision->RunDue();
  }

  TestClock clock;
  FakePort* port = nullptr;
  std::unique_ptr<TPortSupervision> supervision;
};

}  // namespace

TEST_F(PortSupervisionTest, KeepAliveLooksEveryFiveSecondsAndProbesOnlyAQuietStation) {
  Make(PORT_READY, false);
  EXPECT_EQ(supervision->MsToNextTick(), -1) << "no timer runs before the keep-alive is wanted";
  supervision->EnableKeepAlive(true);
  supervision->SetStation(3);
  EXPECT_EQ(port->probes, std::vector<int>{3}) << "a station set with the keep-alive on is probed at once";
  EXPECT_EQ(supervision->MsToNextTick(), 5000);

  clock.now += 4999;
  supervision->RunDue();
  EXPECT_EQ(supervision->MsToNextTick(), 1);
  clock.now += 1;
  supervision->RunDue();
  EXPECT_EQ(port->probes.size(), 1u) << "the first look only notes the requests answered so far";
  EXPECT_EQ(supervision->LastAnswered, 1);
  EXPECT_EQ(supervision->MsToNextTick(), 5000);

  Pass(5000);
  EXPECT_EQ(port->probes, (std::vector<int>{3, 3})) << "nothing answered since the last look: probed";
  // The probe's answer is traffic: the next look takes note of it and probes nothing.
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 2u);
  port->answered += 4;  // the acquisition talks to the station
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 2u);
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 3u);

  supervision->SetStation(-1);
  EXPECT_FALSE(supervision->KeepAliveOn);
  EXPECT_EQ(supervision->MsToNextTick(), -1);
}

TEST_F(PortSupervisionTest, ReopenTriesEveryTenSecondsUntilThePortIsReady) {
  Make(PORT_CLOSED, true);
  ASSERT_TRUE(supervision->ReopenRunning());
  EXPECT_EQ(supervision->MsToNextTick(), 10000);
  port->openSucceeds = false;
  clock.now += 9999;
  supervision->RunDue();
  EXPECT_EQ(port->opens, 0);
  clock.now += 1;
  supervision->RunDue();
  EXPECT_EQ(port->opens, 1);
  EXPECT_EQ(port->state, PORT_ERROR);
  EXPECT_EQ(supervision->MsToNextTick(), 10000) << "a failed open is tried again ten seconds later";
  port->openSucceeds = true;
  Pass(10000);
  EXPECT_EQ(port->opens, 2);
  EXPECT_EQ(port->state, PORT_READY);
  Pass(10000);
  EXPECT_FALSE(supervision->ReopenRunning()) << "a ready port stops the reopen timer";
  EXPECT_EQ(port->opens, 2);
  EXPECT_EQ(supervision->MsToNextTick(), -1);
}

TEST_F(PortSupervisionTest, AFailingProbeIsLeftToTheLampsAndAFailedPortToTheReopen) {
  Make(PORT_READY, false);
  supervision->EnableKeepAlive(true);
  supervision->SetStation(1);
  port->answers = false;  // the station stops answering
  Pass(5000);             // notes the first probe's answer
  Pass(5000);
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 3u) << "every quiet look probes again; a failed probe changes nothing else";
  EXPECT_TRUE(supervision->KeepAliveOn);

  // The port fails: the keep-alive waits, and the reopen (started by the form when the port
  // leaves PORT_READY for PORT_ERROR) opens it again ten seconds later.
  port->state = PORT_ERROR;
  supervision->EnableReopen(true);
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 3u) << "no probe while the port is not ready";
  Pass(5000);
  EXPECT_EQ(port->opens, 1);
  EXPECT_EQ(port->state, PORT_READY);
  port->answers = true;
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 4u) << "the ready port is kept alive again";
}

TEST_F(PortSupervisionTest, OpeningAndClosingFollowThePortState) {
  const struct {
    int state;
    bool open;
    int opens;
    int closes;
  } cases[] = {
      {PORT_UNDEFINED, true, 1, 0}, {PORT_CLOSED, true, 1, 0},  {PORT_ERROR, true, 1, 0},
      {PORT_WAITING, true, 0, 0},   {PORT_READY, true, 0, 0},   {PORT_CLOSED, false, 0, 0},
      {PORT_ERROR, false, 0, 0},    {PORT_WAITING, false, 0, 1}, {PORT_READY, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " open " << c.open);
    Make(c.state, false);
    supervision->SetOpen(c.open);
    EXPECT_EQ(port->opens, c.opens);
    EXPECT_EQ(port->closes, c.closes);
    EXPECT_FALSE(supervision->ReopenRunning()) << "no reopen timer before reopening was wanted";
  }
  // A waiting port (modem or server not connected yet) is not kept alive.
  Make(PORT_WAITING, false);
  supervision->EnableKeepAlive(true);
  supervision->SetStation(1);
  Pass(5000);
  Pass(5000);
  EXPECT_EQ(port->probes.size(), 1u) << "only the probe of SetStation itself";
}

TEST_F(PortSupervisionTest, ClosingStopsTheReopenAndOpeningStartsItAgain) {
  Make(PORT_READY, true);
  supervision->SetOpen(false);
  EXPECT_EQ(port->state, PORT_CLOSED);
  EXPECT_FALSE(supervision->ReopenRunning()) << "a port closed on purpose is not reopened";
  Pass(20000);
  EXPECT_EQ(port->opens, 0);
  clock.now += 3000;
  port->openSucceeds = false;
  supervision->SetOpen(true);
  EXPECT_EQ(port->opens, 1);
  EXPECT_TRUE(supervision->ReopenRunning());
  EXPECT_EQ(supervision->MsToNextTick(), 10000) << "counted from the open";
  Pass(10000);
  EXPECT_EQ(port->opens, 2);
}

TEST(PortSupervisionWithoutPort, NothingIsProbedOrOpened) {
  TestClock clock;
  TPortSupervision supervision(nullptr, true, clock);
  supervision.EnableKeepAlive(true);
  supervision.SetStation(1);
  EXPECT_EQ(supervision.KeepAliveStation, -1);
  supervision.SetOpen(true);
  EXPECT_FALSE(supervision.IsOnline());
  clock.now += 10000;
  supervision.RunDue();  // the reopen tick finds no port
  EXPECT_TRUE(supervision.ReopenRunning());
}
