#include "fuzz/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

namespace fuzz {

LoopbackListener OpenLoopbackListener() {
  LoopbackListener listener;
  listener.fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero, so bind takes one the system picks, and getsockname reads back which.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener.fd < 0 || bind(listener.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener.fd, 4) != 0 || getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    std::abort();
  // sin_port is in network byte order, so ntohs turns it into the number a client connects to.
  listener.port = ntohs(address.sin_port);
  return listener;
}

int AcceptNoDelay(int listener) {
  const int connection = accept(listener, nullptr, nullptr);
  if (connection < 0) return -1;
  const int on = 1;
  setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return connection;
}

}  // namespace fuzz
