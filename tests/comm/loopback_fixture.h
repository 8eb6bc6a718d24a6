#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Peers on 127.0.0.1 for the socket tests, written with plain blocking calls so that they do
// not share code with what they test. Every wait is bounded; the default bounds are far above
// what a loaded machine needs, since a wait that succeeds ends as soon as it can.

constexpr std::uint32_t kLoopback = 0x7F000001u;
constexpr int kLoopbackWaitMs = 10000;

// A TCP listener on an ephemeral port.
class TcpListener {
 public:
  explicit TcpListener(int backlog = 8);
  ~TcpListener();
  std::uint16_t Port() const { return port_; }
  // The next connection (a blocking socket), or -1 when none came within timeoutMs.
  int Accept(int timeoutMs = kLoopbackWaitMs);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A listener whose backlog is full and that never accepts: further connection requests are
// dropped, so a connect to it never completes.
class UnansweredListener {
 public:
  UnansweredListener();
  ~UnansweredListener();
  std::uint16_t Port() const { return listener_.Port(); }

 private:
  TcpListener listener_{0};
  std::vector<int> fillers_;
};

// A loopback port where nothing listens: a connect is refused.
std::uint16_t ClosedTcpPort();

// A UDP socket bound to an ephemeral loopback port.
class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  std::uint16_t Port() const { return port_; }
  // One datagram and its sender's port; empty on time-out.
  std::string Receive(std::uint16_t* fromPort, int timeoutMs = kLoopbackWaitMs);
  void SendTo(std::uint16_t port, const std::string& bytes);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Blocking helpers on a connected TCP socket.
void SendAll(int fd, const std::string& bytes);
// Waits until the other end's system has taken in everything sent on fd (nothing is left
// unacknowledged); false when that did not happen within timeoutMs.
bool WaitUntilDelivered(int fd, int timeoutMs = kLoopbackWaitMs);
// Exactly n bytes, or fewer when the stream ends or nothing comes within timeoutMs.
std::string ReceiveExactly(int fd, std::size_t n, int timeoutMs = kLoopbackWaitMs);
// True when the peer ended its stream within timeoutMs.
bool SeesEndOfStream(int fd, int timeoutMs = kLoopbackWaitMs);
// Reads and drops what arrives until the peer ends or resets the connection: true when that
// happened within timeoutMs.
bool DrainsToEnd(int fd, int timeoutMs = kLoopbackWaitMs);
// The descriptors the process has open.
int OpenFdCount();
void CloseFd(int fd);

// Polls `condition` every few milliseconds until it holds or timeoutMs has passed.
template <typename F>
bool WaitUntil(F condition, int timeoutMs = kLoopbackWaitMs);

#include <chrono>
#include <thread>
template <typename F>
bool WaitUntil(F condition, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
