/*
 * Tests of TStateMachine, driven through MachineRig, which wraps each scripted handler so that
 * every call is logged as a Call of tick, state, previous state and entry flag before the script
 * picks the next state. Run counts the rig's tick up before each Step, so the first handler call
 * is logged at tick 1. A handler returns -1 or its own state to stay, or another index to move,
 * and the new state runs on the following tick. The tests cover the entry flag, Previous, the
 * delay reload and when it counts down, states without a handler, disabling, nested steps,
 * throwing handlers, handler indices and Reset.
 */
#include "extractor/core/state_machine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace extractor;

namespace {

// One logged handler call; entered is what machine.Entered() read while the handler ran, and ==
// compares all four fields.
struct Call {
  int tick;
  int state;
  int previous;
  bool entered;
  bool operator==(const Call&) const = default;
};

// A machine of ten states whose handlers record every call and answer from a script.
class MachineRig {
 public:
  // The count is the size of the handler table, so valid states are 0 to count-1.
  explicit MachineRig(int count = 10) : machine(count) {}

  // Installs a handler for state; `decide` gets (previous, entered) and returns the next state.
  void On(int state, std::function<int(int, bool)> decide) {
    // The handler reads Entered() from the machine before calling the script, so the flag in the
    // log and the flag the script sees are the same.
    ASSERT_EQ(machine.SetHandler(state, [this, state, decide](int previous) {
      calls.push_back({tick, state, previous, machine.Entered()});
      return decide(previous, machine.Entered());
    }), 0);
  }

  // Steps n times; returns the result of every step.
  std::vector<int> Run(int n) {
    std::vector<int> results;
    for (int i = 0; i < n; ++i) {
      // The tick is raised before Step, so calls made during step n carry tick n.
      ++tick;
      results.push_back(machine.Step());
    }
    return results;
  }

  // Ticks on which the given state's handler ran, in order; the delay tests compare these lists.
  std::vector<int> TicksOf(int state) const {
    std::vector<int> ticks;
    for (const Call& c : calls)
      if (c.state == state) ticks.push_back(c.tick);
    return ticks;
  }

  TStateMachine machine;
  std::vector<Call> calls;
  int tick = 0;
};

}  // namespace

TEST(StateMachine, FreshMachineEntersStateZero) {
  MachineRig rig;
  rig.On(0, [](int, bool) { return -1; });
  EXPECT_TRUE(rig.machine.Enabled());
  // A handler that returns -1 keeps the machine in state 0; only the first call sees entered true,
  // and each step returns 0.
  EXPECT_EQ(rig.Run(2), (std::vector<int>{0, 0}));
  EXPECT_EQ(rig.calls, (std::vector<Call>{{1, 0, 0, true}, {2, 0, 0, false}}));
}

TEST(StateMachine, TransitionRunsTheNewStateOnTheNextTick) {
  MachineRig rig;
  rig.On(0, [](int, bool) { return 1; });
  rig.On(1, [](int, bool) { return -1; });
  rig.Run(3);
  // The move is decided on tick 1 but state 1 first runs on tick 2; NextState goes back to -1 once
  // the move is made.
  EXPECT_EQ(rig.calls, (std::vector<Call>{{1, 0, 0, true}, {2, 1, 0, true}, {3, 1, 0, false}}));
  EXPECT_EQ(rig.machine.Current(), 1);
  EXPECT_EQ(rig.machine.Previous(), 0);
  EXPECT_EQ(rig.machine.NextState(), -1);
}

TEST(StateMachine, PreviousIsTheStateLeftLast) {
  MachineRig rig;
  rig.On(0, [](int, bool) { return 2; });
  rig.On(2, [](int, bool) { return 9; });
  rig.On(9, [](int, bool) { return 0; });
  rig.Run(4);
  // Previous holds the state most recently left: 0, then 2, then 9 when state 0 is entered again.
  EXPECT_EQ(rig.calls, (std::vector<Call>{{1, 0, 0, true}, {2, 2, 0, true}, {3, 9, 2, true}, {4, 0, 9, true}}));
}

TEST(StateMachine, DelayReloadSlowsTheStateDown) {
  MachineRig rig;
  rig.On(0, [&rig](int, bool entered) {
    if (entered) rig.machine.SetDelayReload(15);
    return -1;
  });
  rig.Run(40);
  // A reload of 15 skips fifteen ticks after each call, so the handler runs every 16th tick: 1,
  // 17, 33.
  EXPECT_EQ(rig.TicksOf(0), (std::vector<int>{1, 17, 33}));
}

TEST(StateMachine, StateChangeClearsTheDelay) {
  // State 0 runs every 4th tick and leaves on its third call; state 1 is then called at once
  // and on every tick, since the delay belongs to the state that set it.
  MachineRig rig;
  int calls0 = 0;
  rig.On(0, [&](int, bool entered) {
    if (entered) rig.machine.SetDelayReload(3);
    return ++calls0 == 3 ? 1 : -1;
  });
  rig.On(1, [](int, bool) { return -1; });
  rig.Run(12);
  EXPECT_EQ(rig.TicksOf(0), (std::vector<int>{1, 5, 9}));
  EXPECT_EQ(rig.TicksOf(1), (std::vector<int>{10, 11, 12}));
  // The delay is dropped when the state changes, so state 1 runs on ticks 10, 11 and 12, and
  // DelayReload reads 0 afterwards.
  EXPECT_EQ(rig.machine.DelayReload(), 0);
}

TEST(StateMachine, ReturningTheOwnStateIsStaying) {
  MachineRig rig;
  rig.On(0, [&rig](int, bool entered) {
    if (entered) rig.machine.SetDelayReload(1);
    return 0;
  });
  rig.Run(5);
  // Returning its own state does not count as a new entry: the reload of 1 set on entry stays, so
  // calls fall on 1, 3 and 5, and the second call sees entered false.
  EXPECT_EQ(rig.TicksOf(0), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(rig.calls[1].entered, false);
  EXPECT_EQ(rig.machine.NextState(), 0);
}

TEST(StateMachine, StateWithoutHandlerStopsTheMachineForGood) {
  struct Case {
    const char* name;
    int target;
  };
  for (Case c : {Case{"state without handler", 6}, Case{"beyond the table", 10}, Case{"far beyond", 1000}}) {
    SCOPED_TRACE(c.name);
    MachineRig rig;
    rig.On(0, [&c](int, bool) { return c.target; });
    // The step that moves returns 0, and each later step returns -1 without calling anything.
    // Current still reports the target, even 10 or 1000, which lie beyond the ten-entry table.
    EXPECT_EQ(rig.Run(4), (std::vector<int>{0, -1, -1, -1}));
    EXPECT_EQ(rig.calls.size(), 1u);
    EXPECT_EQ(rig.machine.Current(), c.target);
    EXPECT_FALSE(rig.machine.Busy());
  }
}

TEST(StateMachine, EmptyStateZeroFailsAtOnce) {
  TStateMachine machine(10);
  // With no handler for state 0, the first step already fails.
  EXPECT_EQ(machine.Step(), -1);
  EXPECT_EQ(machine.Current(), 0);
}

TEST(StateMachine, DisabledMachineDoesNothing) {
  MachineRig rig;
  rig.On(0, [](int, bool) { return 1; });
  rig.machine.SetEnabled(false);
  EXPECT_EQ(rig.Run(3), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(rig.calls.empty());
  // A disabled step returns 0 and leaves the entry pending, so the first enabled step, tick 4, is
  // the entry call.
  EXPECT_TRUE(rig.machine.Entered());
  rig.machine.SetEnabled(true);
  rig.Run(1);
  EXPECT_EQ(rig.calls, (std::vector<Call>{{4, 0, 0, true}}));
}

TEST(StateMachine, DisabledMachineKeepsItsDelay) {
  MachineRig rig;
  rig.On(0, [&rig](int, bool entered) {
    if (entered) rig.machine.SetDelayReload(2);
    return -1;
  });
  rig.Run(1);
  rig.machine.SetEnabled(false);
  rig.Run(5);
  rig.machine.SetEnabled(true);
  rig.Run(3);
  // Disabled steps do not count the delay down. The reload of 2 set on tick 1 is worked off on
  // ticks 7 and 8, so the next call comes on tick 9 rather than tick 4.
  EXPECT_EQ(rig.TicksOf(0), (std::vector<int>{1, 9}));
}

TEST(StateMachine, StepFromInsideAHandlerIsIgnored) {
  // A handler that pumps messages may see the timer fire again while it runs.
  MachineRig rig;
  std::vector<int> nested;
  rig.On(0, [&](int, bool) {
    nested.push_back(rig.machine.Step());
    EXPECT_TRUE(rig.machine.Busy());
    return 1;
  });
  rig.On(1, [](int, bool) { return -1; });
  rig.Run(2);
  // The nested Step returns 0 without calling anything, and Busy is true while the handler runs.
  EXPECT_EQ(nested, (std::vector<int>{0}));
  EXPECT_EQ(rig.calls, (std::vector<Call>{{1, 0, 0, true}, {2, 1, 0, true}}));
}

TEST(StateMachine, HandlerThatThrowsDoesNotLeaveTheMachineBusy) {
  MachineRig rig;
  bool thrown = false;
  rig.On(0, [&](int, bool) -> int {
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("conversion");
    }
    return -1;
  });
  EXPECT_THROW(rig.machine.Step(), std::runtime_error);
  EXPECT_FALSE(rig.machine.Busy());
  EXPECT_EQ(rig.machine.Step(), 0);
  // The call is logged before the script throws, so both calls appear. The exception reaches the
  // caller of Step, Busy is cleared and the next step runs normally.
  EXPECT_EQ(rig.calls.size(), 2u);
}

TEST(StateMachine, SetHandlerChecksTheIndex) {
  TStateMachine machine(10);
  auto h = [](int) { return -1; };
  // Indices outside 0 to 9 are refused with -1.
  EXPECT_EQ(machine.SetHandler(-1, h), -1);
  EXPECT_EQ(machine.SetHandler(10, h), -1);
  EXPECT_EQ(machine.SetHandler(0, h), 0);
  EXPECT_EQ(machine.SetHandler(9, h), 0);
  // A later handler replaces the earlier one.
  int called = 0;
  EXPECT_EQ(machine.SetHandler(0, [&](int) { ++called; return -1; }), 0);
  machine.Step();
  EXPECT_EQ(called, 1);
}

TEST(StateMachine, ResetReturnsToStateZeroAndKeepsEnabled) {
  MachineRig rig;
  rig.On(0, [](int, bool) { return 3; });
  rig.On(3, [&rig](int, bool) {
    rig.machine.SetDelayReload(5);
    return -1;
  });
  rig.Run(2);
  rig.machine.SetEnabled(false);
  rig.machine.Reset();
  // Reset leaves the enabled flag as it was and clears the states and both delays.
  EXPECT_FALSE(rig.machine.Enabled());
  EXPECT_EQ(rig.machine.Current(), 0);
  EXPECT_EQ(rig.machine.Previous(), 0);
  EXPECT_EQ(rig.machine.NextState(), 0);
  EXPECT_EQ(rig.machine.Delay(), 0);
  EXPECT_EQ(rig.machine.DelayReload(), 0);
  EXPECT_TRUE(rig.machine.Entered());
  rig.machine.SetEnabled(true);
  rig.Run(1);
  // After Reset the next call enters state 0 with previous 0, on tick 3, although state 3 had set
  // a delay of 5.
  EXPECT_EQ(rig.calls.back(), (Call{3, 0, 0, true}));
}
