/*
 * Runs a peer's serving thread whose every wait also polls two non-blocking pipes: kick_ only
 * interrupts the current wait and is drained there, while wake_ carries the stop signal and is
 * never read, so once Stop writes its byte every later poll returns at once. Stop sets stop_,
 * writes that byte and joins.
 */
#include "tests/support/sim/sim_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

SimThread::SimThread() {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(kick_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("pipe2");
}

SimThread::~SimThread() {
  for (int fd : {wake_[0], wake_[1], kick_[0], kick_[1]})
    if (fd >= 0) close(fd);
}

void SimThread::Kick() {
  char b = 1;
  // A full pipe wakes the thread just as well.
  if (write(kick_[1], &b, 1) < 0) return;
}

void SimThread::Start() {
  thread_ = std::thread([this] { Serve(); });
}

void SimThread::Stop() {
  // exchange makes a second Stop return at once, without writing or joining again.
  if (stop_.exchange(true)) return;
  char b = 1;
  // The pipe is ours and empty, so the byte goes; it stays unread and wakes every later wait.
  if (write(wake_[1], &b, 1) < 0) stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool SimThread::Wait(std::vector<pollfd>& fds, int ms) {
  // The kick pipe must sit second-to-last for the check below; both pipes are removed afterwards,
  // so the caller's fds keep their size.
  fds.push_back({kick_[0], POLLIN, 0});
  fds.push_back({wake_[0], POLLIN, 0});
  int n;
  do {
    n = poll(fds.data(), fds.size(), ms);
  } while (n < 0 && errno == EINTR && !stop_);
  if (fds[fds.size() - 2].revents & POLLIN) {
    char b[16];
    // Drains every pending kick, so several kicks wake only this one wait.
    while (read(kick_[0], b, sizeof b) > 0) {
    }
  }
  fds.resize(fds.size() - 2);
  return !stop_;
}

bool SimThread::Pause(int ms) {
  std::vector<pollfd> none;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || stop_) return !stop_;
    // A kick ends Wait early, so the time left is computed again each round: a 100 ms pause kicked
    // at 30 ms waits the remaining 70.
    if (!Wait(none, static_cast<int>(left))) return false;
  }
}
