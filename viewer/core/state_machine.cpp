/*
 * A table of states, each a handler with a period in ticks, a recorded status and a name, run one
 * state per step. AddState fills a slot, Step runs the current state's handler and moves to the
 * state the handler names, and OnTick wraps Step for the form's timer. While a step runs, busy_
 * blocks a second step and turns Reset into a request that Step carries out once it ends. The
 * constructor already resets, so state 0 is current from the start.
 */
#include "viewer/core/state_machine.h"

#include <exception>

#include "shared/catalog_messages.h"

namespace viewer {

namespace {
constexpr std::size_t kNameLength = 80;
const std::string kNoName;
}  // namespace

TStateMachine::TStateMachine(int count, OperatorPort* op)
    : states_(count > 0 ? static_cast<std::size_t>(count) : 0), operator_(op) {
  DoReset();
}

int TStateMachine::AddState(int index, int periodMs, const char* name, StateHandler handler) {
  if (index < 0 || index >= StateCount()) return -1;
  MachineState& s = states_[static_cast<std::size_t>(index)];
  s.handler = std::move(handler);
  // Milliseconds become whole ticks, rounded down: 250 ms gives 2 and 50 ms gives 0, and a period
  // of 0 records the status at every step.
  s.period = periodMs / 100;
  s.countdown = 0;
  s.status = kIdNotProcessed;
  // A null name keeps the slot's previous name.
  if (name != nullptr) s.name = std::string(name).substr(0, kNameLength);
  if (current_ == -1) current_ = index;
  return 0;
}

void TStateMachine::Reset() {
  if (busy_) {
    resetPending_ = true;  // the running step finishes first
    return;
  }
  DoReset();
}

void TStateMachine::DoReset() {
  previous_ = 0;
  current_ = 0;
  nextState_ = 0;
  entered_ = true;
  for (MachineState& s : states_) {
    s.status = kIdNotProcessed;
    s.countdown = 0;
  }
  busy_ = false;
  resetPending_ = false;
}

int TStateMachine::Step() {
  // A tick that arrives while a handler pumps messages is skipped and returns 0, so OnTick does
  // not stop the timer.
  if (busy_ || !enabled_) return 0;
  if (current_ < 0 || current_ >= StateCount() || !states_[static_cast<std::size_t>(current_)].handler) return -1;
  busy_ = true;
  for (MachineState& s : states_) {
    // Every state's countdown runs down, not only the current one's. With period 3, a status
    // recorded at step k is next recorded at step k+3.
    if (s.countdown > 0) --s.countdown;
  }
  // A handler that leaves `next` untouched keeps the machine in the same state.
  nextState_ = -1;
  MachineState& state = states_[static_cast<std::size_t>(current_)];
  StatusCode result;
  try {
    result = state.handler(current_, nextState_);
  } catch (const std::exception&) {
    result = kIdStepFailed;
    nextState_ = -1;
  } catch (...) {
    result = kIdStepFailed;
    nextState_ = -1;
  }
  // A failure is recorded even before the period has run out, and it restarts the countdown.
  if (state.countdown == 0 || result == kIdStepFailed) {
    state.countdown = state.period;
    state.status = result;
  }
  entered_ = false;
  // Naming the current state is no change, so Entered() then stays false.
  if (nextState_ != -1 && nextState_ != current_) {
    previous_ = current_;
    current_ = nextState_;
    entered_ = true;
  }
  busy_ = false;
  // A reset asked for during the step is carried out only now, after busy_ is cleared.
  if (resetPending_) DoReset();
  return 0;
}

void TStateMachine::OnTick() {
  if (!timerRunning_ || current_ == -1 || !enabled_) return;
  if (Step() != 0) {
    timerRunning_ = false;
    if (operator_ != nullptr) operator_->Tell(kIdInvalidCondition);
  }
}

bool TStateMachine::PeriodElapsed() const {
  if (current_ < 0 || current_ >= StateCount()) return false;
  return states_[static_cast<std::size_t>(current_)].countdown == 0;
}

StatusCode TStateMachine::CurrentStatus() const { return StatusOf(current_); }

StatusCode TStateMachine::StatusOf(int index) const {
  if (index < 0 || index >= StateCount()) return -1;
  return states_[static_cast<std::size_t>(index)].status;
}

int TStateMachine::CountdownOf(int index) const {
  if (index < 0 || index >= StateCount()) return 0;
  return states_[static_cast<std::size_t>(index)].countdown;
}

int TStateMachine::PeriodOf(int index) const {
  if (index < 0 || index >= StateCount()) return 0;
  return states_[static_cast<std::size_t>(index)].period;
}

const std::string& TStateMachine::NameOf(int index) const {
  // A reference to the namespace-level empty string, so the caller never holds a reference to a
  // temporary.
  if (index < 0 || index >= StateCount()) return kNoName;
  return states_[static_cast<std::size_t>(index)].name;
}

void TStateMachine::StatusReport(std::vector<std::string>& lines) const {
  for (const MachineState& s : states_) {
    // States without a handler or without a name are left out of the report.
    if (!s.handler || s.name.empty()) continue;
    std::string text;
    GetMessageText(s.status, text);
    lines.push_back(s.name + ": " + text);
  }
}

}  // namespace viewer
