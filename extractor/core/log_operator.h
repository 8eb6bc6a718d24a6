#pragma once
#include <string>
#include <vector>

#include "shared/event_log.h"
#include "shared/operator_port.h"

namespace extractor {

// The operator while acquisition runs by itself: nobody may be at the screen, so nothing is
// shown and nothing waits. What would be told goes to the memo and the log; a question goes
// there too and gets the answer that keeps everything (No).
class TLogOperator final : public OperatorPort {
 public:
  explicit TLogOperator(LogMemo* memo = nullptr) : memo_(memo) {}
  void SetMemo(LogMemo* memo) { memo_ = memo; }

  MessageResult Ask(int id, const std::vector<std::string>& args = {}, int kind = mkNone) override;
  void Tell(int id, const std::vector<std::string>& args = {}) override;
  void TellApart(int id, const std::string& caption) override;

 private:
  LogMemo* memo_;
};

}  // namespace extractor
