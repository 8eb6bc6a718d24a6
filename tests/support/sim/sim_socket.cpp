/*
 * Opens the non-blocking loopback sockets of the simulated peers and sends buffers through them in
 * full. Both return errors by exception or false, never by a partial result.
 */
#include "tests/support/sim/sim_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

int SimLoopbackSocket(int type, std::uint16_t port, std::uint16_t& bound) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int on = 1;
  // SO_REUSEADDR lets a port be bound again while connections on it linger after closing, as
  // happens when a link listens again.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && listen(fd, 16) != 0)) {
    close(fd);
    throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
  }
  socklen_t len = sizeof a;
  // Reads back the port actually bound, so a request for port 0 returns the port the system
  // picked.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  bound = ntohs(a.sin_port);
  return fd;
}

bool SimSendAll(int fd, const std::uint8_t* b, std::size_t n, const sockaddr_in* to) {
  constexpr int kStallMs = 2000;
  std::size_t done = 0;
  while (done < n) {
    // MSG_NOSIGNAL makes a vanished peer return an error instead of raising SIGPIPE.
    ssize_t w = to ? sendto(fd, b + done, n - done, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to), sizeof *to)
                   : send(fd, b + done, n - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      // Each stall waits up to two seconds for room. A timeout or poll error gives false, and so
      // does a zero-byte send.
      if (poll(&p, 1, kStallMs) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}
