/*
 * Implements the loopback peers and blocking socket helpers that the channel tests run against,
 * using plain POSIX calls on 127.0.0.1. Each listener and the UDP peer binds to port 0, so the
 * system picks a free port, and BoundPort reads it back. Each socket opened here is close-on-exec.
 * Waits go through poll with a time-out, so a helper returns a failure value instead of blocking
 * without end. SendAll is the one helper that throws on a failed send.
 */
#include "tests/comm/loopback_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(kLoopback);
  a.sin_port = htons(port);
  return a;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

int BindLoopback(int type) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a = LoopbackAddress(0);
  // fd < 0 is tested first, so bind is never called on a failed socket. Either failure throws.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  return fd;
}

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // poll returns 0 on time-out and -1 on error, and both read as not readable.
  return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

TcpListener::TcpListener(int backlog) {
  fd_ = BindLoopback(SOCK_STREAM);
  if (listen(fd_, backlog) != 0) throw std::runtime_error("listen");
  port_ = BoundPort(fd_);
}

TcpListener::~TcpListener() { CloseFd(fd_); }

int TcpListener::Accept(int timeoutMs) {
  // The poll comes first, so accept4 only runs once a connection is waiting and cannot block past
  // timeoutMs.
  if (!Readable(fd_, timeoutMs)) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

UnansweredListener::UnansweredListener() {
  // Fill the accept queue until a connection request stays unanswered.
  for (int i = 0; i < 8; ++i) {
    // Non-blocking, so the connect returns at once. The handshake then completes only while the
    // backlog-0 listener's queue has room, and the socket turns writable when it does.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(Port());
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers_.push_back(fd);
    pollfd p{fd, POLLOUT, 0};
    // The first filler still unwritable after 300 ms is left hanging, so the queue is full.
    if (poll(&p, 1, 300) == 0) return;  // this one hangs: the queue is full
  }
  throw std::runtime_error("the listener's queue did not fill");
}

UnansweredListener::~UnansweredListener() {
  for (int fd : fillers_) CloseFd(fd);
}

std::uint16_t ClosedTcpPort() {
  int fd = BindLoopback(SOCK_STREAM);
  std::uint16_t port = BoundPort(fd);
  // Because the port was bound but never listened on, a connect to it is refused unless something
  // takes the port in the meantime.
  CloseFd(fd);  // bound but never listening, then released
  return port;
}

UdpPeer::UdpPeer() {
  fd_ = BindLoopback(SOCK_DGRAM);
  port_ = BoundPort(fd_);
}

UdpPeer::~UdpPeer() { CloseFd(fd_); }

std::string UdpPeer::Receive(std::uint16_t* fromPort, int timeoutMs) {
  if (!Readable(fd_, timeoutMs)) return {};
  char buffer[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  // A datagram longer than the 2048-byte buffer comes back cut short.
  ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return {};
  if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
  return std::string(buffer, static_cast<std::size_t>(n));
}

void UdpPeer::SendTo(std::uint16_t port, const std::string& bytes) {
  sockaddr_in a = LoopbackAddress(port);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, so
    // the failure surfaces as the exception below.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // A result of 0 also throws. Otherwise the loop could spin without progress.
    if (n <= 0) throw std::runtime_error("send");
    done += static_cast<std::size_t>(n);
  }
}

bool WaitUntilDelivered(int fd, int timeoutMs) {
  return WaitUntil(
      [fd] {
        int unacknowledged = 0;
        // SIOCOUTQ gives the bytes still held in this socket's send queue. At 0 the other end's
        // system has acknowledged everything.
        return ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
      },
      timeoutMs);
}

std::string ReceiveExactly(int fd, std::size_t n, int timeoutMs) {
  std::string out;
  char buffer[4096];
  while (out.size() < n && Readable(fd, timeoutMs)) {
    // The read is capped at what is still missing. For n = 5 at most 5 bytes are taken, and later
    // bytes stay queued for the next reader.
    ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

bool SeesEndOfStream(int fd, int timeoutMs) {
  char c;
  // Only a read of 0 bytes means the stream ended. If data arrives instead, one byte is consumed
  // and the result is false.
  return Readable(fd, timeoutMs) && recv(fd, &c, 1, 0) == 0;
}

bool DrainsToEnd(int fd, int timeoutMs) {
  // One absolute deadline bounds the whole drain, however many reads it takes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !Readable(fd, static_cast<int>(left))) return false;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Besides an orderly end, a reset also counts as the peer ending. Any other error returns
    // false.
    if (n <= 0) return n == 0 || errno == ECONNRESET;
  }
}

int OpenFdCount() {
  int count = 0;
  std::error_code ec;
  // With the error_code overload, an unreadable directory yields a count of 0 instead of an
  // exception.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), last; !ec && it != last; it.increment(ec)) ++count;
  return count;
}

void CloseFd(int fd) {
  // Negative descriptors are ignored, so a -1 placeholder can be passed.
  if (fd >= 0) close(fd);
}
