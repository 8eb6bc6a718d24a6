#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>

#include "tests/support/sim/sim_link.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(kLoopback);
  a.sin_port = htons(port);
  return a;
}

// A socket bound to 127.0.0.1:port; throws when the port is taken.
int BoundSocket(int type, std::uint16_t port, std::uint16_t& bound) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = LoopbackAddress(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    throw std::runtime_error("bind 127.0.0.1:" + std::to_string(port) + " failed");
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  bound = ntohs(a.sin_port);
  return fd;
}

bool SendAll(int fd, const std::uint8_t* b, std::size_t n, const sockaddr_in* to) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = to ? sendto(fd, b + done, n - done, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to), sizeof *to)
                   : send(fd, b + done, n - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// Listens on 127.0.0.1 and answers every connection that comes.
class TcpLink final : public SimLink {
 public:
  TcpLink(SimStation& station, std::uint16_t port) : SimLink(station, "tcp") {
    listener_ = BoundSocket(SOCK_STREAM, port, port_);
    if (listen(listener_, 16) != 0) throw std::runtime_error("listen");
    name_ = "127.0.0.1:" + std::to_string(port_);
    Start();
  }

  ~TcpLink() override {
    Stop();
    for (auto& c : clients_) close(c.fd);
    if (listener_ >= 0) close(listener_);
  }

  void Refuse(bool refuse) override {
    std::unique_lock lock(mutex_);
    wantRefuse_ = refuse;
    Kick();
    changed_.wait(lock, [&] { return refusing_ == wantRefuse_ || Stopping(); });
  }

 private:
  struct Client {
    int fd;
    Stream stream;
  };

  void Serve() override {
    for (;;) {
      ApplyRefusal();
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (!Wait(fds, -1)) {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return;
      }
      if (listener_ >= 0 && (fds[0].revents & POLLIN)) Accept();
      auto it = clients_.begin();
      for (std::size_t i = 1; i < fds.size(); ++i, ++it) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(it);
      }
      clients_.remove_if([](const Client& c) { return c.fd < 0; });
    }
  }

  void ApplyRefusal() {
    std::lock_guard lock(mutex_);
    if (wantRefuse_ == refusing_) return;
    if (wantRefuse_) {
      close(listener_);
      listener_ = -1;
      station_.Trace().Note(channel_, "refuses connections");
    } else {
      try {
        std::uint16_t same = 0;
        listener_ = BoundSocket(SOCK_STREAM, port_, same);
        listen(listener_, 16);
        station_.Trace().Note(channel_, "listens again");
      } catch (const std::exception& e) {
        station_.Trace().Note(channel_, std::string("cannot listen again: ") + e.what());
      }
    }
    refusing_ = wantRefuse_;
    changed_.notify_all();
  }

  void Accept() {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    station_.Trace().Note(channel_, "accepts a connection");
    clients_.push_back({fd, {}});
  }

  void Read(std::list<Client>::iterator c) {
    std::uint8_t buf[1024];
    ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    bool keep = n > 0;
    if (keep) {
      int fd = c->fd;
      keep = Received(c->stream, buf, static_cast<std::size_t>(n),
                      [fd](const std::uint8_t* b, std::size_t len) { return SendAll(fd, b, len, nullptr); });
    } else {
      station_.Trace().Note(channel_, "peer closed the connection");
    }
    if (!keep) {
      close(c->fd);
      c->fd = -1;
    }
  }

  int listener_ = -1;
  std::list<Client> clients_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wantRefuse_ = false;
  bool refusing_ = false;
};

// One request frame a datagram; the reply goes back to the sender.
class UdpLink final : public SimLink {
 public:
  UdpLink(SimStation& station, std::uint16_t port) : SimLink(station, "udp") {
    fd_ = BoundSocket(SOCK_DGRAM, port, port_);
    name_ = "127.0.0.1:" + std::to_string(port_);
    Start();
  }

  ~UdpLink() override {
    Stop();
    close(fd_);
  }

 private:
  void Serve() override {
    for (;;) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      if (!Wait(fds, -1)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      std::uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      Stream stream;
      Received(stream, buf, static_cast<std::size_t>(n),
               [&](const std::uint8_t* b, std::size_t count) { return SendAll(fd_, b, count, &from); });
    }
  }

  int fd_ = -1;
};

}  // namespace

std::unique_ptr<SimLink> MakeTcpLink(SimStation& station, std::uint16_t port) {
  return std::make_unique<TcpLink>(station, port);
}

std::unique_ptr<SimLink> MakeUdpLink(SimStation& station, std::uint16_t port) {
  return std::make_unique<UdpLink>(station, port);
}
