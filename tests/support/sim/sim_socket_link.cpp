/*
 * Serves a simulated station over loopback TCP and UDP. TcpLink polls its listener and every
 * accepted client on one thread and keeps a Stream per client, so a frame may span reads. Another
 * thread may ask it to close or reopen its listener: Refuse records the wish and kicks the thread.
 * It then blocks until ApplyRefusal has carried the wish out at the top of the next loop turn.
 * UdpLink treats each datagram alone with a fresh Stream and replies to the sender's address.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>

#include "tests/support/sim/sim_link.h"
#include "tests/support/sim/sim_socket.h"

namespace {

// Listens on 127.0.0.1 and answers every connection that comes.
class TcpLink final : public SimLink {
 public:
  TcpLink(SimStation& station, std::uint16_t port) : SimLink(station, "tcp") {
    listener_ = SimLoopbackSocket(SOCK_STREAM, port, port_);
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
    // Blocks until ApplyRefusal has made refusing_ match the wish, or the thread is stopping, so a
    // caller never returns before the port state holds.
    changed_.wait(lock, [&] { return refusing_ == wantRefuse_ || Stopping(); });
  }

 private:
  struct Client {
    int fd;
    Stream stream;
  };

  void Serve() override {
    for (;;) {
      // Runs before the pollfds are built, so the poll sees the listener as it now is; a listener_
      // of -1 is ignored by poll.
      ApplyRefusal();
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (!Wait(fds, -1)) {
        std::lock_guard lock(mutex_);
        // Wakes any Refuse still waiting, so it sees Stopping() and returns.
        changed_.notify_all();
        return;
      }
      if (listener_ >= 0 && (fds[0].revents & POLLIN)) Accept();
      auto it = clients_.begin();
      for (std::size_t i = 1; i < fds.size(); ++i, ++it) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(it);
      }
      // Clients closed during the walk are removed only afterwards, keeping the pollfd-to-client
      // pairing intact.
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
        // Reopened on the same port_; the bound port written into `same` is not used. On failure
        // the exception is only traced and listener_ stays -1.
        listener_ = SimLoopbackSocket(SOCK_STREAM, port_, same);
        station_.Trace().Note(channel_, "listens again");
      } catch (const std::exception& e) {
        station_.Trace().Note(channel_, std::string("cannot listen again: ") + e.what());
      }
    }
    // Updated even when reopening failed, so a waiting Refuse returns.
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
    // A return of 0 (orderly close) or any error other than would-block ends the client.
    bool keep = n > 0;
    if (keep) {
      int fd = c->fd;
      keep = Received(c->stream, buf, static_cast<std::size_t>(n),
                      [fd](const std::uint8_t* b, std::size_t len) { return SimSendAll(fd, b, len); });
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
    fd_ = SimLoopbackSocket(SOCK_DGRAM, port, port_);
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
      // A fresh stream per datagram: a frame split across datagrams never joins, and an unfinished
      // tail is dropped with the stream.
      Stream stream;
      Received(stream, buf, static_cast<std::size_t>(n),
               [&](const std::uint8_t* b, std::size_t count) { return SimSendAll(fd_, b, count, &from); });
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
