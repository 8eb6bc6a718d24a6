/*
 * Tests the viewer's tick-driven state machine. States are added by index with a period in
 * milliseconds, a name and a handler that returns a status and writes the index of the next state.
 * Step runs the current state's handler, records its status when the state's period has run out
 * and counts down the periods of all states. OnTick drives Step while the timer runs. The tests
 * also cover steps called inside steps, resets asked for mid-step, handlers that throw, moves to
 * empty slots, a disabled machine and the status report built from the catalog.
 */
#include "viewer/core/state_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "shared/box_operator.h"
#include "shared/catalog_messages.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/scripted_message_box.h"

using viewer::TStateMachine;

namespace {

// The status each state holds after Reset until a step records one; StatusReport shows it through
// catalog entry 40053.
constexpr StatusCode kNotProcessed = TStateMachine::kIdNotProcessed;

// A handler that counts its calls, returns `result` and moves to `next`.
struct Recorder {
  int calls = 0;
  StatusCode result = 0;
  // With -1 the machine stays in its current state, as the SEARCH handler below also shows by
  // running 147 times in state 0.
  int next = -1;
  TStateMachine::StateHandler Handler() {
    // The lambda captures this, so the Recorder must outlive the machine's use of the handler; the
    // first int argument is ignored.
    return [this](int, int& n) {
      ++calls;
      n = next;
      return result;
    };
  }
};

}  // namespace

// Ticks are 100 ms, rounded down: 15000 gives 150, 150 gives 1, and 99 gives 0, the same as 0.
TEST(ViewerStateMachine, PeriodsAreWholeTicksOfTheGivenMilliseconds) {
  const struct {
    int ms;
    int ticks;
  } cases[] = {{15000, 150}, {150, 1}, {99, 0}, {0, 0}, {100, 1}};
  for (const auto& c : cases) {
    TStateMachine m(10);
    ASSERT_EQ(m.AddState(0, c.ms, "S", [](int, int&) { return 0; }), 0);
    EXPECT_EQ(m.PeriodOf(0), c.ticks) << c.ms;
  }
}

// The constructor's argument is the table size, so 9 is the last slot and 10 and -1 are refused
// with -1; a 100-character name keeps its first 80.
TEST(ViewerStateMachine, AddStateRefusesIndicesOutsideTheTableAndCutsLongNames) {
  TStateMachine m(10);
  EXPECT_EQ(m.AddState(10, 0, "X", [](int, int&) { return 0; }), -1);
  EXPECT_EQ(m.AddState(-1, 0, "X", [](int, int&) { return 0; }), -1);
  EXPECT_EQ(m.AddState(9, 0, std::string(100, 'n').c_str(), [](int, int&) { return 0; }), 0);
  EXPECT_EQ(m.NameOf(9), std::string(80, 'n'));
  EXPECT_EQ(m.Current(), 0) << "the constructor's reset already made state 0 current";
}

TEST(ViewerStateMachine, ResetGoesBackToStateZeroWithNothingProcessed) {
  TStateMachine m(10);
  // a returns 7 and moves to state 1; b returns 8 and stays, so two steps record one status in
  // each state.
  Recorder a{.result = 7, .next = 1}, b{.result = 8};
  m.AddState(0, 0, "A", a.Handler());
  m.AddState(1, 0, "B", b.Handler());
  m.Step();
  m.Step();
  EXPECT_EQ(m.StatusOf(0), 7);
  EXPECT_EQ(m.StatusOf(1), 8);
  m.Reset();
  EXPECT_EQ(m.Current(), 0);
  EXPECT_TRUE(m.Entered());
  for (int i = 0; i < m.StateCount(); ++i) EXPECT_EQ(m.StatusOf(i), kNotProcessed) << i;
}

TEST(ViewerStateMachine, AStatusIsRecordedOncePerPeriodAndPeriodsRunDownInEveryState) {
  TStateMachine m(10);
  int calls = 0;
  std::vector<bool> elapsed;  // PeriodElapsed as the handler sees it
  m.AddState(0, 15000, "SEARCH", [&](int, int& next) {
    ++calls;
    elapsed.push_back(m.PeriodElapsed());
    // Only the first call leaves for state 1; later calls write -1 and stay in state 0.
    next = calls == 1 ? 1 : -1;
    return calls;
  });
  int away = 0;
  m.AddState(1, 0, "ELSEWHERE", [&](int, int& next) {
    // On its first two steps next is left untouched, which keeps state 1 current; the third step
    // goes back to state 0.
    if (++away == 3) next = 0;
    return 0;
  });
  m.Step();  // records 1, countdown 150, goes to state 1
  EXPECT_EQ(m.StatusOf(0), 1);
  EXPECT_EQ(m.CountdownOf(0), 150);
  m.Step();
  m.Step();
  m.Step();  // three steps in state 1 ran state 0's period down as well
  ASSERT_EQ(m.Current(), 0);
  EXPECT_EQ(m.CountdownOf(0), 147);
  elapsed.clear();
  // With 147 ticks left, only the last of these steps sees PeriodElapsed true and records its
  // status, after which the countdown reloads to 150.
  for (int i = 0; i < 147; ++i) m.Step();
  ASSERT_EQ(elapsed.size(), 147u);
  EXPECT_EQ(std::count(elapsed.begin(), elapsed.end(), true), 1);
  EXPECT_TRUE(elapsed.back()) << "the period has run out on the 147th step";
  EXPECT_EQ(m.StatusOf(0), calls) << "the result of that step is recorded";
  EXPECT_EQ(m.CountdownOf(0), 150);
}

// Seen in order: A's first step (true), A's second (false, it then moves to 1), B's first (true),
// B's second (false).
TEST(ViewerStateMachine, EnteredOnlyOnTheFirstStepOfAState) {
  TStateMachine m(10);
  std::vector<bool> seen;
  m.AddState(0, 0, "A", [&](int, int& next) {
    seen.push_back(m.Entered());
    next = seen.size() == 2 ? 1 : 0;  // its own index first: no change
    return 0;
  });
  m.AddState(1, 0, "B", [&](int, int&) {
    seen.push_back(m.Entered());
    return 0;
  });
  for (int i = 0; i < 4; ++i) m.Step();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(m.Previous(), 0);
}

// A Step made while a step runs returns 0 at once, without running the handler or counting down:
// 500 ms gives 5, and only the outer second step takes it to 4.
TEST(ViewerStateMachine, ATickDuringAStepIsLostAndCountsNothingDown) {
  TStateMachine m(10);
  std::vector<int> inner;
  m.AddState(0, 500, "PUMPS", [&](int, int&) {
    inner.push_back(m.Step());  // a tick handled while the handler pumps messages
    return 0;
  });
  m.Step();
  EXPECT_EQ(m.CountdownOf(0), 5);
  m.Step();
  EXPECT_EQ(m.CountdownOf(0), 4) << "only the outer step counted down";
  EXPECT_EQ(inner, (std::vector<int>{0, 0}));
  EXPECT_FALSE(m.Busy());
}

// Reset inside a handler is held back: Current is still 1 inside the step. Afterwards state 0 is
// current and entered, and the 5 that B returned is replaced by kNotProcessed.
TEST(ViewerStateMachine, AResetAskedForDuringAStepIsCarriedOutAfterIt) {
  TStateMachine m(10);
  bool sawBusyReset = false;
  m.AddState(0, 0, "A", [](int, int& next) {
    next = 1;
    return 0;
  });
  m.AddState(1, 0, "B", [&](int, int& next) {
    m.Reset();  // New Cycle clicked while the step pumps messages
    sawBusyReset = m.Current() == 1;
    next = 2;
    return 5;
  });
  m.AddState(2, 0, "C", [](int, int&) { return 0; });
  m.Step();
  m.Step();
  EXPECT_TRUE(sawBusyReset) << "nothing changes in the middle of the step";
  EXPECT_EQ(m.Current(), 0) << "the reset wins over the step's next state";
  EXPECT_TRUE(m.Entered());
  EXPECT_EQ(m.StatusOf(1), kNotProcessed);
  EXPECT_FALSE(m.Busy());
}

// The throw is caught inside OnTick: the state records kIdStepFailed, the next index written
// before the throw is dropped, the timer keeps running and no box is shown, so the next tick runs
// the handler again.
TEST(ViewerStateMachine, AHandlerThatThrowsFailsItsStepButNotTheMachine) {
  CatalogFixture catalog{{}};
  ScriptedMessageBox boxes;
  TStateMachine m(10);
  int calls = 0;
  m.AddState(0, 0, "A", [&](int, int& next) -> StatusCode {
    if (++calls == 1) {
      next = 1;
      throw std::runtime_error("office gone");
    }
    return 0;
  });
  m.OnTick();
  EXPECT_FALSE(m.Busy());
  EXPECT_EQ(m.StatusOf(0), TStateMachine::kIdStepFailed);
  EXPECT_EQ(m.Current(), 0) << "a thrown step does not take its half-made decision";
  EXPECT_TRUE(m.TimerRunning());
  m.OnTick();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(m.StatusOf(0), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Writing index 4 leaves no handler to run: Step returns -1, the timer ends up stopped, and only
// one box with catalog entry 45200 is shown across the following ticks.
TEST(ViewerStateMachine, AStepWithoutHandlerStopsTheTimerAndSaysSoOnce) {
  CatalogFixture catalog{{{45200, "WAW:x||State machine in invalid condition.\nProcessing disabled."}}};
  SetMessageLanguage(1);
  ScriptedMessageBox boxes;
  BoxOperator op;
  TStateMachine m(10, &op);
  m.AddState(0, 0, "A", [](int, int& next) {
    next = 4;  // an empty slot
    return 0;
  });
  m.OnTick();
  EXPECT_EQ(m.Step(), -1);
  m.OnTick();
  m.OnTick();
  EXPECT_FALSE(m.TimerRunning());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("invalid condition"), std::string::npos);
}

// While disabled, OnTick does not reach the handler and Step returns 0; after enabling, the next
// tick runs it.
TEST(ViewerStateMachine, DisabledMachineSkipsTicks) {
  TStateMachine m(10);
  Recorder r;
  m.AddState(0, 0, "A", r.Handler());
  m.SetEnabled(false);
  m.OnTick();
  EXPECT_EQ(m.Step(), 0);
  EXPECT_EQ(r.calls, 0);
  m.SetEnabled(true);
  m.OnTick();
  EXPECT_EQ(r.calls, 1);
}

// One "name: text" line per named state, in index order, with the text looked up by the recorded
// status; STATE_02 never ran, so it shows 40053, and slot 5 has no name and is left out.
TEST(ViewerStateMachine, StatusReportHasOneLinePerNamedState) {
  CatalogFixture catalog{{{0, "Função executada com sucesso||Function executed successfully"},
                          {40017, "INW:x||No files for processing"},
                          {40053, "WAW:x||State not processed"}}};
  SetMessageLanguage(1);
  TStateMachine m(10);
  m.AddState(0, 0, "STATE_00", [](int, int& next) {
    next = 1;
    return 0;
  });
  m.AddState(1, 15000, "STATE_01", [](int, int&) { return 40017; });
  m.AddState(2, 0, "STATE_02", [](int, int&) { return 0; });
  m.AddState(5, 0, nullptr, [](int, int&) { return 0; });  // no name: not reported
  m.Step();
  m.Step();
  std::vector<std::string> lines;
  m.StatusReport(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"STATE_00: Function executed successfully",
                                              "STATE_01: No files for processing", "STATE_02: State not processed"}));
}
