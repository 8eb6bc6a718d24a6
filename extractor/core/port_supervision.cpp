/*
 * Keeps one port alive with two timers measured on a supplied clock: a keep-alive timer that
 * probes a quiet station, and a reopen timer that opens the port until it is ready. RunDue runs
 * each running timer whose interval has passed and restarts it from now; MsToNextTick tells the
 * host when to call RunDue next. Every real start or stop calls TimersChanged so a subclass can
 * re-arm its own timer. A keep-alive tick probes only when the port's count of answered requests
 * has not grown since the last look.
 */
#include "extractor/core/port_supervision.h"

#include <algorithm>

#include "comm/port/mpl_com_port.h"

namespace extractor {

TPortSupervision::TPortSupervision(std::unique_ptr<TSupervisedPort> port, bool autoReopen, platform::Clock& clock)
    : port_(std::move(port)), clock_(clock) {
  // With autoReopen false the reopen timer is only stopped, so SetOpen leaves it alone until
  // EnableReopen(true) is called.
  EnableReopen(autoReopen);
}

void TPortSupervision::Start(Timer& timer) {
  timer.running = true;
  // Starting a timer that is already running moves its next tick a full interval away.
  timer.started = clock_.Now();
  TimersChanged();
}

void TPortSupervision::Stop(Timer& timer) {
  // Stopping an idle timer does not call TimersChanged.
  if (!timer.running) return;
  timer.running = false;
  TimersChanged();
}

void TPortSupervision::SetStation(int station) {
  if (port_ == nullptr) return;
  KeepAliveStation = station;
  if (!KeepAliveOn) return;
  // Station -1 stops keep-alive. Any other station gets an immediate probe, but only while
  // keep-alive is on.
  if (station == -1) {
    EnableKeepAlive(false);
    return;
  }
  EnableKeepAlive(true);
  port_->Probe(station);
}

void TPortSupervision::EnableKeepAlive(bool on) {
  if (on) Start(keepAlive_);
  else Stop(keepAlive_);
  KeepAliveOn = on;
}

void TPortSupervision::KeepAliveTick() {
  if (port_ == nullptr || !IsOnline() || KeepAliveStation == -1) return;
  // The count is recorded only when it grew. Starting from -1, the first look finds an increase
  // whenever the port reports 0 or more.
  if (port_->AnsweredRequests() > LastAnswered) {
    // The station talked since the last look: no probe needed.
    LastAnswered = port_->AnsweredRequests();
    return;
  }
  port_->Probe(KeepAliveStation);
}

bool TPortSupervision::IsOnline() const { return port_ != nullptr && port_->PortState() == PORT_READY; }

void TPortSupervision::SetOpen(bool open) {
  if (port_ == nullptr) return;
  const int state = port_->PortState();
  if (open && state < PORT_WAITING) port_->OpenComm();
  else if (!open && state > PORT_ERROR) port_->CloseComm();
  // The reopen timer stays untouched until reopening was first enabled.
  if (!reopenCreated_) return;
  if (open) Start(reopen_);
  else Stop(reopen_);
}

void TPortSupervision::EnableReopen(bool on) {
  if (on) {
    reopenCreated_ = true;
    Start(reopen_);
  } else {
    Stop(reopen_);
  }
}

void TPortSupervision::ReopenTick() {
  // Once the port is ready, the timer stops itself; until then every tick tries to open the port
  // again.
  if (IsOnline()) EnableReopen(false);
  else SetOpen(true);
}

int TPortSupervision::MsLeft(const Timer& timer, int interval) const {
  const std::uint32_t passed = clock_.Since(timer.started);
  // With a 5000 ms interval and 1200 ms passed, 3800 is left; 5000 or more passed gives 0.
  return passed >= static_cast<std::uint32_t>(interval) ? 0 : interval - static_cast<int>(passed);
}

void TPortSupervision::RunDue() {
  if (keepAlive_.running && MsLeft(keepAlive_, KeepAliveInterval) == 0) {
    // The start is reset before the tick runs, so the next tick is due one interval after this
    // run, and a tick that stops its own timer leaves it stopped.
    keepAlive_.started = clock_.Now();
    KeepAliveTick();
  }
  if (reopen_.running && MsLeft(reopen_, ReopenInterval) == 0) {
    reopen_.started = clock_.Now();
    ReopenTick();
  }
}

int TPortSupervision::MsToNextTick() const {
  int next = -1;
  if (keepAlive_.running) next = MsLeft(keepAlive_, KeepAliveInterval);
  if (reopen_.running) {
    const int left = MsLeft(reopen_, ReopenInterval);
    // The earlier of the running timers wins: 3800 and 9000 give 3800. The result is -1 only when
    // neither timer runs.
    next = next < 0 ? left : std::min(next, left);
  }
  return next;
}

}  // namespace extractor
