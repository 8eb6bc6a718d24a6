// The main form's window messages, its two-phase close and the handlers of its actions.
#include <QCloseEvent>
#include <QFileDialog>
#include <QStatusTipEvent>
#include <QTimer>

#include "extractor/core/window_messages.h"
#include "extractor/forms/main_form.h"
#include "platform/qt/form_message.h"
#include "shared/catalog_messages.h"
#include "shared/ui/frame_actions.h"

namespace extractor {

bool TFmMain::event(QEvent* event) {
  if (event->type() == platform::FormMessageEvent::EventType()) {
    auto* message = static_cast<platform::FormMessageEvent*>(event);
    WndProc(message->Msg(), message->WParam(), message->LParam());
    return true;
  }
  if (QString hint; IsHintEvent(event, hint)) {
    OnAppHint(hint);
    return true;
  }
  return QMainWindow::event(event);
}

void TFmMain::WndProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (msg) {
    case MSG_START_TICK:
      GlobalTick->start();
      break;
    case MSG_OPEN_PORT:
      OpenPort();
      break;
    case MSG_CLOSE_PORT:
      if (StatusCode status = ClosePort(); status != kStatusOk) ShowMessageId(status);
      if (ClosePending) close();
      break;
    case MSG_OPEN_FILE:
      if (StatusCode status = OpenFileHook(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
          status != kStatusOk)
        ShowMessageId(status);
      break;
    default:
      // Port notifications act only on a port, which this form does not hold yet.
      break;
  }
}

StatusCode TFmMain::OpenPort() {
  PortClosing = false;
  // The port and its supervisor are created here once the communication stack is in.
  return kStatusOk;
}

StatusCode TFmMain::ClosePort() {
  if (Env->PortSupervisor == nullptr) return kStatusOk;
  PortClosing = true;
  // The port is closed and the supervisor and the port are deleted here once they exist.
  Env->PortSupervisor = nullptr;
  Env->ComPort = nullptr;
  return kStatusOk;
}

void TFmMain::closeEvent(QCloseEvent* event) {
  // While a port supervisor exists the port is closed first, through a posted message whose
  // handling closes the window again.
  if (Env != nullptr && Env->PortSupervisor != nullptr) {
    platform::PostFormMessage(this, MSG_CLOSE_PORT);
    ClosePending = true;
    event->ignore();
    return;
  }
  event->accept();
}

StatusCode TFmMain::OpenFileHook(const std::string&) { return kStatusOk; }

void TFmMain::AcOpenExecute() {
  const QString file = QFileDialog::getOpenFileName(this);
  if (file.isEmpty()) return;
  if (StatusCode status = OpenFileHook(file.toStdString()); status != kStatusOk) ShowMessageId(status);
}

void TFmMain::AcSaveAsExecute() { QFileDialog::getSaveFileName(this); }

void TFmMain::AcEndExecute() { close(); }

void TFmMain::AcZorvWebExecute() { OpenMakerWebSite(); }

void TFmMain::AcMailExecute() { MailMaker(); }

void TFmMain::AcInfoExecute() { ShowAboutBox(this); }

// Dialogs and commands that are not built yet; until then they do nothing.
void TFmMain::acOptionsExecute() {}
void TFmMain::acPcComCfgExecute() {}
void TFmMain::acMoveDataExecute() {}
void TFmMain::ToolButton5Click() {}

}  // namespace extractor
