#pragma once
#include <QString>

#include "platform/qt/form_message.h"

class QEvent;
class QWidget;

// What the main forms of the extractor and the viewer share: the maker's web site and mail
// actions, the version text of the footer, the hint line, the routing of their own events and
// the About box.

// Opens the maker's web address (catalog 63022) through the desktop; a failure shows 30002.
void OpenMakerWebSite();
// Opens "mailto:" + the maker's support address (catalog 63021); a failure shows 30003.
void MailMaker();

// The footer's version text: catalog 30008 formatted with 1, 2, 3 and a blank.
QString FooterVersionText();

// The hint of whatever the pointer rests on, when `event` is the status tip that carries it.
// True when it was one (the form then shows `hint` in its hint line).
bool IsHintEvent(QEvent* event, QString& hint);

// A main form's own events: a posted window message goes to the form's WndProc, a hint to its
// OnAppHint. True when the event was one of them (the form's event() then returns true).
template <class Form>
bool RouteFrameEvent(Form& form, QEvent* event) {
  if (event->type() == platform::FormMessageEvent::EventType()) {
    auto* message = static_cast<platform::FormMessageEvent*>(event);
    form.WndProc(message->Msg(), message->WParam(), message->LParam());
    return true;
  }
  if (QString hint; IsHintEvent(event, hint)) {
    form.OnAppHint(hint);
    return true;
  }
  return false;
}

// The About box of the running program. The program installs the dialog that shows it; without
// one the About action shows nothing.
using AboutBoxFunction = void (*)(QWidget* owner);
void InstallAboutBox(AboutBoxFunction show);
void ShowAboutBox(QWidget* owner);
