// The main form's window messages, its two-phase close and the handlers of its actions.
#include <QCloseEvent>
#include <QFileDialog>
#include <QStatusTipEvent>
#include <QPointer>
#include <QTimer>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/window_messages.h"
#include "extractor/forms/comm_config_access.h"
#include "extractor/forms/main_form.h"
#include "extractor/forms/modal_close_gate.h"
#include "extractor/forms/zorv_mox_port.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/traffic_light.h"
#include "platform/qt/form_message.h"
#include "shared/catalog_messages.h"
#include "shared/ui/frame_actions.h"

namespace extractor {

bool TFmMain::event(QEvent* event) {
  if (RouteFrameEvent(*this, event)) return true;
  return QMainWindow::event(event);
}

void TFmMain::WndProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  TMplComPort* port = Env->ComPort;
  switch (msg) {
    case MSG_START_TICK:
      GlobalTick->start();
      break;
    case MSG_OPEN_PORT:
      OpenPort();
      break;
    case MSG_CLOSE_PORT:
      // Not under a modal window: the close is asked again once it has ended.
      if (ModalGate->HoldClose()) break;
      // Not under a step that is still using the port: the close goes on after the step.
      if (Machine != nullptr && Machine->Busy()) {
        CloseAfterStep = true;
        break;
      }
      if (StatusCode status = ClosePort(); status != kStatusOk) ShowMessageId(status);
      if (ClosePending) close();
      break;
    case MSG_OPEN_FILE:
      if (StatusCode status = OpenFileHook(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
          status != kStatusOk)
        ShowMessageId(status);
      break;
    case MSG_MOX_DONE:
      if (port != nullptr && !PortClosing)
        port->HandleUiMessage({MSG_MOX_DONE, 0, reinterpret_cast<TMoxDataPack*>(lParam)}, this);
      break;
    case MSG_MOX_MODEM_STATE:
    case MSG_PORT_STATE:
      if (port != nullptr) port->HandleUiMessage({msg, static_cast<std::int32_t>(wParam), nullptr}, this);
      break;
    case MSG_LINK_STATE:
      OnLinkState(port, static_cast<int>(lParam), static_cast<int>(wParam));
      break;
    case MSG_PORT_ONLINE:
      if (port != nullptr) port->SetPortState(PORT_READY);
      break;
    case MSG_PORT_CLOSED:
      if (port != nullptr) port->SetPortState(PORT_CLOSED);
      break;
    default:
      break;
  }
}

void TFmMain::PostUiMessage(const TUiMessage& message) {
  platform::PostFormMessage(this, message.msg, static_cast<std::uintptr_t>(message.param),
                            reinterpret_cast<std::intptr_t>(message.pack));
}

StatusCode TFmMain::OpenPort() {
  PortClosing = false;
  if (Env->PortSupervisor != nullptr) return kStatusOk;
  TellUnreadPortConfigValues(*Env, Memo());
  // The stack posts from its threads; the form takes the messages on the UI thread.
  QPointer<TFmMain> self(this);
  port_ = std::make_unique<TMplComPort>(Env->MoxConfigPath.c_str(), [self](const TUiMessage& message) {
    if (self != nullptr) self->PostUiMessage(message);
  });
  StatusCode status = port_->StartError();
  if (status == kStatusOk) {
    Env->ComPort = port_.get();
    requests_ = std::make_unique<TComPortRequests>(*port_);
    port_->OnState = [this](TMplComPort* p, int state) { OnServerState(p, state); };
    port_->OnPlcState = [this](TMplComPort* p, int station, int state) { OnLinkState(p, station, state); };
    port_->OnReady = [this](TMplComPort* p) { OnPortReady(p); };
    port_->OnLost = [this](TMplComPort* p) { OnPortDisconnect(p); };
    status = port_->LastError();
    port_->SetPortState(status != kStatusOk ? PORT_ERROR : PORT_CLOSED);
  }
  supervisor_ = std::make_unique<TZorvMoxPort>(this, port_.get());
  Env->PortSupervisor = supervisor_.get();
  if (status == kStatusOk && Env->ComAutoOpen) supervisor_->SetOpen(true);
  OnPortOpened(status);
  return status;
}

void TFmMain::OnPortOpened(StatusCode status) {
  if (status != kStatusOk) {
    ShowMessageId(status);
    return;
  }
  supervisor_->SetStation(Env->Station);
  if (supervisor_->KeepAliveStation != -1) supervisor_->EnableKeepAlive(true);
}

StatusCode TFmMain::ClosePort() {
  if (Env->PortSupervisor == nullptr) return kStatusOk;
  PortClosing = true;
  supervisor_->SetOpen(false);
  supervisor_.reset();
  Env->PortSupervisor = nullptr;
  // The port goes with its worker thread; a port whose creation failed goes too.
  requests_.reset();
  Env->ComPort = nullptr;
  port_.reset();
  return kStatusOk;
}

QString TFmMain::StateHint(int id) const { return QString::fromStdString(MessageText(id)); }

void TFmMain::OnServerState(TMplComPort* port, int state) {
  static const struct {
    int state;
    LIGHT_TYPES light;
    int hint;  // 0: the port's last error
  } kLamps[] = {{PORT_UNDEFINED, st1Cinza, 40406}, {PORT_CLOSED, st1Amarelo, 40400}, {PORT_ERROR, st1Vermelho, 0},
                {PORT_WAITING, st1Azul, 40401},   {PORT_READY, st1Verde, 40402}};
  for (const auto& lamp : kLamps) {
    if (lamp.state != state) continue;
    ServerLight->SetTrafficLight(lamp.light);
    if (lamp.hint != 0) SetComponentHint(ServerLight, StateHint(lamp.hint));
    else if (port != nullptr) SetComponentHint(ServerLight, QString::fromStdString(port->LastErrorText()));
    else SetComponentHint(ServerLight, StateHint(kStatusUnspecified));
  }
}

void TFmMain::OnLinkState(TMplComPort*, int, int state) {
  static const struct {
    int state;
    LIGHT_TYPES light;
    int hint;
  } kLamps[] = {{LINK_UNDEFINED, st1Cinza, 40407}, {LINK_FAILED, st1Amarelo, 40403}, {LINK_DOWN, st1Vermelho, 40404},
                {LINK_UP, st1Verde, 40405}};
  for (const auto& lamp : kLamps) {
    if (lamp.state != state) continue;
    LinkLight->SetTrafficLight(lamp.light);
    SetComponentHint(LinkLight, StateHint(lamp.hint));
  }
}

void TFmMain::OnPortReady(TMplComPort*) {}

void TFmMain::OnPortDisconnect(TMplComPort* port) {
  // A port that failed is tried again; one that was closed is not.
  if (Env->ComAutoReopen && port != nullptr && port->PortState() == PORT_ERROR && Env->PortSupervisor != nullptr)
    Env->PortSupervisor->EnableReopen(true);
}

void TFmMain::closeEvent(QCloseEvent* event) {
  // Only a request from outside comes while a modal window is open: the window is ended first,
  // and the close goes on once the handler that opened it has returned.
  if (ModalGate->HoldClose()) {
    event->ignore();
    return;
  }
  // A close under a running step (it may be pumping messages) waits until the step is over.
  if (Machine != nullptr && Machine->Busy()) {
    CloseAfterStep = true;
    event->ignore();
    return;
  }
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
  TModalCloseGate::Scope modal(*ModalGate);
  const QString file = QFileDialog::getOpenFileName(this);
  if (file.isEmpty()) return;
  if (StatusCode status = OpenFileHook(file.toStdString()); status != kStatusOk) ShowMessageId(status);
}

void TFmMain::AcSaveAsExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  QFileDialog::getSaveFileName(this);
}

void TFmMain::AcEndExecute() { close(); }

void TFmMain::AcZorvWebExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  OpenMakerWebSite();
}

void TFmMain::AcMailExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  MailMaker();
}

void TFmMain::AcInfoExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  ShowAboutBox(this);
}

}  // namespace extractor
