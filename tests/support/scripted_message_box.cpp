/*
 * Installs a message-box handler that records each box and answers from a queue of scripted ids,
 * falling back to OK.
 */
#include "tests/support/scripted_message_box.h"

#include "platform/message_box.h"

ScriptedMessageBox::ScriptedMessageBox() {
  platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned style) {
    shown_.push_back({text, caption, style});
    // An exhausted script answers OK, so only the boxes a test cares about need answers.
    if (answers_.empty()) return platform::mb::kIdOk;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

// The handler captures this, so it is removed before the object goes.
ScriptedMessageBox::~ScriptedMessageBox() { platform::SetMessageBoxHandler(nullptr); }

std::vector<std::string> ScriptedMessageBox::Texts() const {
  std::vector<std::string> texts;
  for (const Shown& box : shown_) texts.push_back(box.text);
  return texts;
}
