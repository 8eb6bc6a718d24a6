/*
 * Records asks, tells and separate tells in one ordered list; only Ask consumes a scripted answer,
 * in the order queued.
 */
#include "tests/support/scripted_operator.h"

MessageResult ScriptedOperator::Ask(int id, const std::vector<std::string>& args, int kind) {
  said_.push_back({Call::Ask, id, args, kind, {}});
  if (answers_.empty()) return mrOk;
  const MessageResult answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedOperator::Tell(int id, const std::vector<std::string>& args) {
  // Tell has no box kind to ask for, so mkNone is recorded; TellApart records its caption and no
  // args.
  said_.push_back({Call::Tell, id, args, mkNone, {}});
}

void ScriptedOperator::TellApart(int id, const std::string& caption) {
  said_.push_back({Call::TellApart, id, {}, mkNone, caption});
}

// Ids of all three kinds of call, in call order.
std::vector<int> ScriptedOperator::Ids() const {
  std::vector<int> ids;
  for (const Said& s : said_) ids.push_back(s.id);
  return ids;
}
