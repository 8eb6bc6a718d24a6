/*
 * Holds one process-wide box handler and application title, each a function-local static created
 * on first use; MessageBox forwards every call to whichever handler was set last.
 */
#include "platform/message_box.h"

#include <utility>

namespace platform {
namespace {
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}
std::string& Title() {
  static std::string title;
  return title;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

int MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  auto& handler = Handler();
  return handler ? handler(text, caption, style) : 0;
}

void SetApplicationTitle(const std::string& title) { Title() = title; }
const std::string& ApplicationTitle() { return Title(); }

}  // namespace platform
