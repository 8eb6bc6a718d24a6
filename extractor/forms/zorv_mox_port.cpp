#include "extractor/forms/zorv_mox_port.h"

#include <QTimer>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/glob_env.h"

namespace extractor {

TZorvMoxPort::TZorvMoxPort(QObject* owner, TMplComPort* port) : QObject(owner), Port(port) {
  EnableReopen(GlobEnv()->ComAutoReopen);
}

TZorvMoxPort::~TZorvMoxPort() {
  delete KeepAliveTimer;
  delete ReopenTimer;
}

void TZorvMoxPort::SetStation(int station) {
  if (Port == nullptr) return;
  KeepAliveStation = station;
  if (!KeepAliveOn) return;
  if (station == -1) {
    EnableKeepAlive(false);
    return;
  }
  EnableKeepAlive(true);
  Port->Probe(station);
}

void TZorvMoxPort::EnableKeepAlive(bool on) {
  if (on) {
    if (KeepAliveTimer == nullptr) {
      KeepAliveTimer = new QTimer;
      KeepAliveTimer->setInterval(KeepAliveInterval);
      connect(KeepAliveTimer, &QTimer::timeout, this, &TZorvMoxPort::KeepAliveTick);
    }
    KeepAliveTimer->start();
  } else if (KeepAliveTimer != nullptr) {
    KeepAliveTimer->stop();
  }
  KeepAliveOn = on;
}

void TZorvMoxPort::KeepAliveTick() {
  if (KeepAliveTimer != nullptr) KeepAliveTimer->setInterval(KeepAliveInterval);
  if (Port == nullptr || !IsOnline() || KeepAliveStation == -1) return;
  if (Port->AnsweredRequests() > LastAnswered) {
    // The station talked since the last look: no probe needed.
    LastAnswered = Port->AnsweredRequests();
    return;
  }
  Port->Probe(KeepAliveStation);
}

bool TZorvMoxPort::IsOnline() const { return Port != nullptr && Port->PortState() == PORT_READY; }

void TZorvMoxPort::SetOpen(bool open) {
  if (Port == nullptr) return;
  const int state = Port->PortState();
  if (open && state < PORT_WAITING) Port->OpenComm(GlobEnv()->MoxConfigPath.c_str());
  else if (!open && state > PORT_ERROR) Port->CloseComm();
  if (ReopenTimer != nullptr) {
    if (open) ReopenTimer->start();
    else ReopenTimer->stop();
  }
}

void TZorvMoxPort::EnableReopen(bool on) {
  if (on) {
    if (ReopenTimer == nullptr) {
      ReopenTimer = new QTimer;
      ReopenTimer->setInterval(ReopenInterval);
      connect(ReopenTimer, &QTimer::timeout, this, &TZorvMoxPort::ReopenTick);
    }
    ReopenTimer->start();
  } else if (ReopenTimer != nullptr) {
    ReopenTimer->stop();
  }
}

void TZorvMoxPort::ReopenTick() {
  if (IsOnline()) EnableReopen(false);
  else SetOpen(true);
}

}  // namespace extractor
