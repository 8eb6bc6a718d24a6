#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shared/operator_port.h"
#include "shared/status_code.h"

namespace viewer {

// The processing machine of K7T_Viewer: a table of named states, each with a period and a
// handler, stepped by a 100 ms tick that the main form's timer delivers through OnTick()
// (tests call Step() or OnTick() themselves; time is counted in executed steps, never read
// from a clock).
//
// The current state's handler runs at every step and names the next state through `next`
// (-1 stays). Its result is recorded as the state's status whenever the state's period has
// run out (every step for period 0). Entered() is true from a state change or a reset until
// the end of the next handler call.
class TStateMachine {
 public:
  using StateHandler = std::function<StatusCode(int state, int& next)>;

  static constexpr unsigned kTickMs = 100;
  static constexpr StatusCode kIdNotProcessed = 40053;   // "State not processed"
  static constexpr StatusCode kIdInvalidCondition = 45200;  // machine stopped, shown once
  static constexpr StatusCode kIdStepFailed = 45241;      // a handler threw

  // `op` is told when the machine stops for good (nobody when null).
  explicit TStateMachine(int count, OperatorPort* op = nullptr);
  TStateMachine(const TStateMachine&) = delete;
  TStateMachine& operator=(const TStateMachine&) = delete;

  // -1 for an index outside the table (nothing changed), else 0. The period is in
  // milliseconds and becomes whole ticks (rounded down); a name keeps its first 80 characters.
  int AddState(int index, int periodMs, const char* name, StateHandler handler);

  // Back to state 0, entered, every status "not processed", every period run out. Asked for
  // while a step runs (from inside a handler, or from a message handled while it pumps), the
  // reset is carried out right after that step.
  void Reset();

  // One tick: 0 when it ran or was skipped (busy, disabled); -1 when the current state is
  // outside the table or has no handler. A handler that throws records kIdStepFailed as its
  // status and the machine goes on.
  int Step();

  // The timer's tick. Steps while the timer runs and the machine is enabled; a step that
  // returns -1 stops the timer for good and tells kIdInvalidCondition once.
  void OnTick();
  // False once OnTick has stopped the machine; the form's timer may then stop as well.
  bool TimerRunning() const { return timerRunning_; }

  bool PeriodElapsed() const;
  // The current state's status, -1 when no state is current.
  StatusCode CurrentStatus() const;
  // One line "name: text" per state that has a handler and a name, in index order, the text
  // of its status in the current language without its kind prefix.
  void StatusReport(std::vector<std::string>& lines) const;

  bool Entered() const { return entered_; }
  void SetEntered(bool on) { entered_ = on; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }
  bool Busy() const { return busy_; }
  int Current() const { return current_; }
  int Previous() const { return previous_; }
  int StateCount() const { return static_cast<int>(states_.size()); }
  // The recorded status and remaining ticks of one state (tests, status report).
  StatusCode StatusOf(int index) const;
  int CountdownOf(int index) const;
  int PeriodOf(int index) const;
  const std::string& NameOf(int index) const;

 private:
  struct MachineState {
    int countdown = 0;
    int period = 0;
    StatusCode status = kIdNotProcessed;
    StateHandler handler;
    std::string name;
  };

  void DoReset();

  std::vector<MachineState> states_;
  OperatorPort* operator_;
  bool busy_ = false;
  bool entered_ = true;
  bool enabled_ = true;
  bool timerRunning_ = true;
  bool resetPending_ = false;
  int current_ = -1;
  int nextState_ = -1;
  int previous_ = 0;
};

}  // namespace viewer
