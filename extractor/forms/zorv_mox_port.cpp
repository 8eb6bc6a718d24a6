/*
 * Drives TPortSupervision from a single-shot Qt timer. The constructor wraps the communication
 * port in a view that the supervision calls through, then arms the timer for the delay
 * MsToNextTick reports. Each timeout runs the due work and arms again. TimersChanged re-arms
 * whenever the supervision's schedule changes, and a negative delay leaves the timer stopped.
 */
#include "extractor/forms/zorv_mox_port.h"

#include <QTimer>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/glob_env.h"

namespace extractor {

namespace {

// The port as the supervision sees it; it opens with the program's communication configuration.
class TComPortView final : public TSupervisedPort {
 public:
  explicit TComPortView(TMplComPort& port) : port_(port) {}
  int PortState() const override { return port_.PortState(); }
  int AnsweredRequests() const override { return port_.AnsweredRequests(); }
  void Probe(int station) override { port_.Probe(station); }
  void OpenComm() override { port_.OpenComm(GlobEnv()->MoxConfigPath.c_str()); }
  void CloseComm() override { port_.CloseComm(); }

 private:
  TMplComPort& port_;
};

// A null port gives the supervision a null view rather than a view over nothing.
std::unique_ptr<TSupervisedPort> ViewOf(TMplComPort* port) {
  if (port == nullptr) return nullptr;
  return std::make_unique<TComPortView>(*port);
}

}  // namespace

TZorvMoxPort::TZorvMoxPort(QObject* owner, TMplComPort* port)
    : QObject(owner), TPortSupervision(ViewOf(port), GlobEnv()->ComAutoReopen, platform::SystemClock()) {
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  // Runs what is due, then arms again, since a single-shot timer fires only once per start.
  connect(timer_, &QTimer::timeout, this, [this] {
    RunDue();
    Arm();
  });
  Arm();
}

TZorvMoxPort::~TZorvMoxPort() { timer_->stop(); }

void TZorvMoxPort::TimersChanged() {
  // Called from the base class's constructor too, before the timer exists.
  if (timer_ != nullptr) Arm();
}

void TZorvMoxPort::Arm() {
  // A negative delay means nothing is due, so the timer stays stopped until TimersChanged arms it
  // again.
  const int ms = MsToNextTick();
  if (ms < 0) timer_->stop();
  else timer_->start(ms);
}

}  // namespace extractor
