#include "shared/box_operator.h"

#include "platform/message_box.h"
#include "shared/message_format.h"

namespace {

// A text with conversions is filled and shown in the box of its kind; one without is shown as
// it stands, with the default button its kind names.
bool FillsText(int id, const std::vector<std::string>& args) {
  return !args.empty() && BuildMessageText(id, 0, -1).find('%') != std::string::npos;
}

}  // namespace

MessageResult BoxOperator::Ask(int id, const std::vector<std::string>& args, int kind) {
  if (kind == mkNone && !FillsText(id, args)) return ShowMessageId(id);
  return ShowFormattedMessage(id, args, kind);
}

void BoxOperator::Tell(int id, const std::vector<std::string>& args) {
  if (FillsText(id, args)) ShowFormattedMessage(id, args);
  else ShowMessageId(id);
}

void BoxOperator::TellApart(int id, const std::string& caption) {
  platform::MessageBox(MessageText(id), caption, platform::mb::kOk | platform::mb::kIconError);
}
