#pragma once
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

// A serving thread of a simulated peer with a stop signal that every wait and pause of the
// thread also watches, so that a peer in the middle of a slow reply still stops at once.
class SimThread {
 public:
  virtual ~SimThread();
  SimThread(const SimThread&) = delete;
  SimThread& operator=(const SimThread&) = delete;

  // Wakes the thread's current wait, so that it looks at its settings again.
  void Kick();

 protected:
  SimThread();
  void Start();
  // Ends the thread; every derived destructor calls it before its members go.
  void Stop();
  virtual void Serve() = 0;

  bool Stopping() const { return stop_; }
  // Waits up to ms (negative: no limit) for one of fds, a kick or the stop signal; false on stop.
  bool Wait(std::vector<pollfd>& fds, int ms);
  // Sleeps ms unless the thread is told to stop; false on stop.
  bool Pause(int ms);

 private:
  int wake_[2] = {-1, -1};
  int kick_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
