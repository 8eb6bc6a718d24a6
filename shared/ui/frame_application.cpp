/*
 * Catches any exception thrown while an event is delivered, shows its text or a generic status
 * message, and reports the event as unhandled.
 */
#include "shared/ui/frame_application.h"

#include <exception>

#include "shared/catalog_messages.h"

bool FrameApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowMessageText(e.what());
  } catch (...) {
    ShowMessageId(kStatusUnspecified);
  }
  return false;
}
