#pragma once
#include "shared/event_log.h"
#include "shared/operator_port.h"

namespace viewer {

// The operator of the viewer in service mode: nobody is at the screen, so nothing is shown and
// no pass waits. What is told is in the memo and the log already; a question gets the answer
// that keeps everything (No), and the memo and the log say what was kept without asking.
class TServiceOperator final : public OperatorPort {
 public:
  static constexpr int kIdIncompleteRecordKept = 45245;

  explicit TServiceOperator(LogMemo* memo) : memo_(memo) {}
  void SetMemo(LogMemo* memo) { memo_ = memo; }

  MessageResult Ask(int id, const std::vector<std::string>& args = {}, int kind = mkNone) override;
  void Tell(int, const std::vector<std::string>& = {}) override {}
  void TellApart(int, const std::string&) override {}

 private:
  LogMemo* memo_;
};

}  // namespace viewer
