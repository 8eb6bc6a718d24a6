#pragma once
#include <deque>
#include <string>
#include <vector>

#include "shared/operator_port.h"

// Stands in for the person at the screen where a core asks and tells: records every call and
// answers questions from a script; an unscripted question is answered with OK (Yes).
class ScriptedOperator final : public OperatorPort {
 public:
  enum class Call { Ask, Tell, TellApart };
  struct Said {
    Call call;
    int id;
    std::vector<std::string> args;
    int kind;             // Ask: the box kind asked for (mkNone: the text's own)
    std::string caption;  // TellApart
  };

  MessageResult Ask(int id, const std::vector<std::string>& args = {}, int kind = mkNone) override;
  void Tell(int id, const std::vector<std::string>& args = {}) override;
  void TellApart(int id, const std::string& caption) override;

  void Answer(MessageResult answer) { answers_.push_back(answer); }
  const std::vector<Said>& Calls() const { return said_; }
  // The catalog ids asked and told, in order.
  std::vector<int> Ids() const;

 private:
  std::deque<MessageResult> answers_;
  std::vector<Said> said_;
};
