#pragma once
#include <cstdint>
#include <memory>

#include "platform/clock.h"

namespace extractor {

// What the port supervision sees of the communication port and does with it.
class TSupervisedPort {
 public:
  virtual ~TSupervisedPort() = default;
  virtual int PortState() const = 0;
  // The count of requests the stations answered.
  virtual int AnsweredRequests() const = 0;
  virtual void Probe(int station) = 0;
  // Opens with the program's communication configuration; closes.
  virtual void OpenComm() = 0;
  virtual void CloseComm() = 0;
};

// The policy that keeps the program's one port alive: while the port is ready and a station is
// set, a keep-alive look every KeepAliveInterval ms probes the station when no request was
// answered since the last look; while reopening is wanted, a look every ReopenInterval ms opens
// a port that is not ready and stops once it is. The two timers are kept as times of the clock:
// the program's timer calls RunDue when MsToNextTick says, tests move a clock of their own.
class TPortSupervision {
 public:
  // `port` may be null (nothing is probed or opened); `autoReopen` starts the reopen timer.
  TPortSupervision(std::unique_ptr<TSupervisedPort> port, bool autoReopen, platform::Clock& clock);
  virtual ~TPortSupervision() = default;
  TPortSupervision(const TPortSupervision&) = delete;
  TPortSupervision& operator=(const TPortSupervision&) = delete;

  void SetStation(int station);
  void EnableKeepAlive(bool on);
  // Opens a port that is undefined, closed or failed; closes one that waits or is ready. Once
  // reopening was first wanted the reopen timer follows: started on open, stopped on close.
  void SetOpen(bool open);
  bool IsOnline() const;
  void EnableReopen(bool on);
  void KeepAliveTick();
  void ReopenTick();

  bool KeepAliveRunning() const { return keepAlive_.running; }
  bool ReopenRunning() const { return reopen_.running; }
  // Runs the ticks whose time has come; each is due again one interval after it ran.
  void RunDue();
  // Milliseconds until the next tick is due (0 when one is due now), -1 when no timer runs.
  int MsToNextTick() const;

  TSupervisedPort* Port() const { return port_.get(); }

  int KeepAliveInterval = 5000;
  bool KeepAliveOn = false;
  int ReopenInterval = 10000;
  int LastAnswered = -1;  // the port's answered requests at the last keep-alive look
  int KeepAliveStation = -1;

 protected:
  // A timer started or stopped: the program's timer is armed anew.
  virtual void TimersChanged() {}

 private:
  struct Timer {
    bool running = false;
    std::uint32_t started = 0;  // clock time of the last start or tick
  };
  void Start(Timer& timer);
  void Stop(Timer& timer);
  int MsLeft(const Timer& timer, int interval) const;

  std::unique_ptr<TSupervisedPort> port_;
  platform::Clock& clock_;
  Timer keepAlive_;
  Timer reopen_;
  bool reopenCreated_ = false;  // SetOpen steers the reopen timer once reopening was first wanted
};

}  // namespace extractor
