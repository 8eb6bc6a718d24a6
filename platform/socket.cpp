/*
 * Thin wrappers over the POSIX IPv4 socket calls: they turn host-order addresses into sockaddr_in,
 * return failures as errno values, and retry byte transfers that a signal interrupted. A stream
 * connect runs in steps. StartConnect usually gives EINPROGRESS on the non-blocking socket,
 * WaitForSockets later reports the socket writable, and TakeSocketError tells whether the connect
 * succeeded. WaitForSockets is the only call here that waits; the others return at once.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {
namespace {

// Converts host-order values to network order, so 0x7F000001 with port 80 becomes the loopback
// address at port 80 in the byte order the socket calls expect.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

int OpenIpSocket(bool udp, int& error) {
  // The flags make the socket non-blocking and close-on-exec in the same call that creates it,
  // leaving no gap between creation and a later fcntl.
  int type = (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  int fd = socket(AF_INET, type, udp ? IPPROTO_UDP : IPPROTO_TCP);
  error = fd < 0 ? errno : 0;
  return fd < 0 ? kNoSocket : fd;
}

void CloseIpSocket(int fd) {
  if (fd >= 0) close(fd);
}

int EnableBroadcast(int fd) {
  int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : errno;
}

int BindAnyAddress(int fd, std::uint16_t port) {
  sockaddr_in a = MakeAddress(INADDR_ANY, port);
  return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
}

int GetLocalAddress(int fd, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return errno;
  address = ntohl(a.sin_addr.s_addr);
  port = ntohs(a.sin_port);
  return 0;
}

int StartConnect(int fd, std::uint32_t address, std::uint16_t port) {
  sockaddr_in a = MakeAddress(address, port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
  return errno;
}

int TakeSocketError(int fd) {
  int error = 0;
  socklen_t len = sizeof error;
  // Reading SO_ERROR also clears the pending error, so a second call after a failed connect
  // returns 0.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

int ListenOn(int fd) { return listen(fd, SOMAXCONN) == 0 ? 0 : errno; }

int AcceptConnection(int fd, std::uint32_t& peerAddress, std::uint16_t& peerPort, int& error) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // accept4 gives the new connection the non-blocking and close-on-exec flags in one step, because
  // the accepted socket does not take them from the listening one.
  int s = accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    error = errno;
    return kNoSocket;
  }
  error = 0;
  peerAddress = ntohl(a.sin_addr.s_addr);
  peerPort = ntohs(a.sin_port);
  return s;
}

int ShutdownSending(int fd) { return shutdown(fd, SHUT_WR) == 0 ? 0 : errno; }

long ReceiveBytes(int fd, void* buffer, std::size_t capacity, int& error) {
  ssize_t n;
  do {
    // Retries only when a signal interrupted the call. A return of 0 leaves error at 0 and means
    // the peer ended the stream (TCP) or an empty datagram came.
    n = recv(fd, buffer, capacity, 0);
  } while (n < 0 && errno == EINTR);
  error = n < 0 ? errno : 0;
  return static_cast<long>(n);
}

long SendBytes(int fd, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port,
               int& error) {
  ssize_t n;
  do {
    if (port != 0) {
      sockaddr_in a = MakeAddress(address, port);
      // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE instead of raising
      // SIGPIPE, which would end the process.
      n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      n = send(fd, data, length, MSG_NOSIGNAL);
    }
  } while (n < 0 && errno == EINTR);
  error = n < 0 ? errno : 0;
  return static_cast<long>(n);
}

int WaitForSockets(std::vector<SocketWait>& waits, int timeoutMs) {
  // A socket thread waits here after every event: no allocation for the usual few descriptors.
  std::array<pollfd, 64> few;
  std::vector<pollfd> many;
  pollfd* fds = few.data();
  if (waits.size() > few.size()) {
    many.resize(waits.size());
    fds = many.data();
  }
  for (std::size_t i = 0; i < waits.size(); ++i) {
    fds[i].fd = waits[i].fd;
    fds[i].events = static_cast<short>((waits[i].wantRead ? POLLIN : 0) | (waits[i].wantWrite ? POLLOUT : 0));
  }
  // poll reports errors and hang-ups in revents even though events never asks for them. When poll
  // fails, the readable, writable and failed fields keep their previous values.
  int n = poll(fds, static_cast<nfds_t>(waits.size()), timeoutMs < 0 ? -1 : timeoutMs);
  if (n < 0) return -errno;
  for (std::size_t i = 0; i < waits.size(); ++i) {
    waits[i].readable = (fds[i].revents & POLLIN) != 0;
    waits[i].writable = (fds[i].revents & POLLOUT) != 0;
    waits[i].failed = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
  return n;
}

std::string ResolveHostIpv4(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first address the resolver lists is used.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  // Freed only after inet_ntop, because `a` points into the resolver's list.
  freeaddrinfo(found);
  return text;
}

}  // namespace platform
