#pragma once
#include <functional>
#include <vector>

namespace extractor {

// The acquisition machine: one handler per state, the current state's handler called once per
// step (the main form steps it on every tick of its one-second timer).
//
// A handler gets the state that was left last and returns the next state, or -1 to stay. On
// the call right after a state change Entered() is true, so the handler does its on-entry work
// there. A handler slows its own state down with SetDelayReload(n): it is then called on every
// (n + 1)-th step until the state changes.
class TStateMachine {
 public:
  using StateHandler = std::function<int(int previous)>;

  explicit TStateMachine(int count);
  TStateMachine(const TStateMachine&) = delete;
  TStateMachine& operator=(const TStateMachine&) = delete;

  // Back to state 0, entered, no delay. Enabled() keeps its value.
  void Reset();
  // -1 for an index outside the table (nothing stored), else 0; replaces an earlier handler.
  int SetHandler(int index, StateHandler handler);
  // 0 when the step ran or was skipped (busy, disabled, delayed); -1 when the current state is
  // outside the table or has no handler.
  int Step();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }
  bool Entered() const { return entered_; }
  bool Busy() const { return busy_; }
  int Delay() const { return delay_; }
  int DelayReload() const { return delayReload_; }
  void SetDelayReload(int ticks) { delayReload_ = ticks; }
  int Current() const { return current_; }
  int NextState() const { return nextState_; }
  int Previous() const { return previous_; }
  int StateCount() const { return stateCount_; }

 private:
  std::vector<StateHandler> table_;
  bool busy_ = false;
  bool entered_ = true;
  bool enabled_ = true;
  int delay_ = 0;
  int delayReload_ = 0;
  int current_ = 0;
  int nextState_ = 0;
  int previous_ = 0;
  int stateCount_;
};

}  // namespace extractor
