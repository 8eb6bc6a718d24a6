/*
 * Registers one custom event type on first use, shared by every FormMessageEvent, and posts such
 * events to a form; a null form is ignored.
 */
#include "platform/qt/form_message.h"

#include <QCoreApplication>

namespace platform {

QEvent::Type FormMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostFormMessage(QObject* form, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  if (form != nullptr) QCoreApplication::postEvent(form, new FormMessageEvent(msg, wParam, lParam));
}

}  // namespace platform
