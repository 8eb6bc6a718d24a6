#pragma once
#include <QObject>

#include "extractor/core/port_supervision.h"

class QTimer;
class TMplComPort;

namespace extractor {

// Keeps the program's one communication port alive (TPortSupervision: a keep-alive probe every
// 5 s, a reopen every 10 s when wanted) on the program's clock. Owned by the main form; its
// timer fires when the next look is due.
class TZorvMoxPort : public QObject, public TPortSupervision {
  Q_OBJECT
 public:
  TZorvMoxPort(QObject* owner, TMplComPort* port);
  ~TZorvMoxPort() override;

 protected:
  void TimersChanged() override;

 private:
  void Arm();

  QTimer* timer_ = nullptr;
};

}  // namespace extractor
