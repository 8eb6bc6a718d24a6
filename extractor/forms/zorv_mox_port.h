#pragma once
#include <QObject>

class QTimer;
class TMplComPort;

namespace extractor {

// Keeps the program's one communication port alive: probes the station every 5 s when no
// request was answered since the last look, and, when wanted, tries to open a port that is not
// ready every 10 s. Owned by the main form; the timers are its own.
class TZorvMoxPort : public QObject {
  Q_OBJECT
 public:
  TZorvMoxPort(QObject* owner, TMplComPort* port);
  ~TZorvMoxPort() override;

  void SetStation(int station);
  void EnableKeepAlive(bool on);
  // Opens a port that is undefined, closed or failed; closes one that waits or is ready.
  void SetOpen(bool open);
  bool IsOnline() const;
  void EnableReopen(bool on);
  void KeepAliveTick();
  void ReopenTick();

  TMplComPort* Port = nullptr;
  QTimer* KeepAliveTimer = nullptr;
  int KeepAliveInterval = 5000;
  bool KeepAliveOn = false;
  QTimer* ReopenTimer = nullptr;
  int ReopenInterval = 10000;
  int LastAnswered = -1;
  int KeepAliveStation = -1;
};

}  // namespace extractor
