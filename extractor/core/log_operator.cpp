/*
 * Sends operator messages to the event log and memo instead of a screen, and answers every
 * question No without waiting.
 */
#include "extractor/core/log_operator.h"

#include "shared/message_format.h"

namespace extractor {

MessageResult TLogOperator::Ask(int id, const std::vector<std::string>& args, int) {
  LogEvent(FormatMessageText(id, args), memo_);
  return mrNo;
}

void TLogOperator::Tell(int id, const std::vector<std::string>& args) { LogEvent(FormatMessageText(id, args), memo_); }

// The caption goes before the catalog text, joined by ": ".
void TLogOperator::TellApart(int id, const std::string& caption) { LogEvent(caption + ": " + MessageText(id), memo_); }

}  // namespace extractor
