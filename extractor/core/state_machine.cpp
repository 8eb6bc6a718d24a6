#include "extractor/core/state_machine.h"

#include <utility>

namespace extractor {

TStateMachine::TStateMachine(int count) : table_(count > 0 ? static_cast<std::size_t>(count) : 0u), stateCount_(count) {
  Reset();
}

void TStateMachine::Reset() {
  previous_ = current_ = nextState_ = 0;
  entered_ = true;
  busy_ = false;
  delay_ = delayReload_ = 0;
}

int TStateMachine::SetHandler(int index, StateHandler handler) {
  if (index < 0 || index >= stateCount_) return -1;
  table_[static_cast<std::size_t>(index)] = std::move(handler);
  return 0;
}

int TStateMachine::Step() {
  if (busy_ || !enabled_) return 0;
  if (current_ < 0 || current_ >= stateCount_) return -1;
  if (delay_ != 0) {
    --delay_;
    return 0;
  }
  busy_ = true;
  // A handler that throws must not leave the machine busy for ever.
  struct BusyGuard {
    bool& busy;
    ~BusyGuard() { busy = false; }
  } guard{busy_};
  int result = 0;
  // A copy: the handler may replace its own table entry while it runs.
  StateHandler handler = table_[static_cast<std::size_t>(current_)];
  if (handler) {
    nextState_ = handler(previous_);
  } else {
    result = -1;
  }
  entered_ = false;
  delay_ = delayReload_;
  if (nextState_ != current_ && nextState_ != -1) {
    delayReload_ = 0;
    delay_ = 0;
    previous_ = current_;
    current_ = nextState_;
    entered_ = true;
  }
  return result;
}

}  // namespace extractor
