#pragma once
#include "shared/operator_port.h"

// The operator of the forms: every question and failure in the catalog's message boxes, each
// with the buttons and default button of its text's kind.
class BoxOperator final : public OperatorPort {
 public:
  MessageResult Ask(int id, const std::vector<std::string>& args = {}, int kind = mkNone) override;
  void Tell(int id, const std::vector<std::string>& args = {}) override;
  void TellApart(int id, const std::string& caption) override;
};
