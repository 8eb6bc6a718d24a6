/*
 * Simulates a communication server on a loopback TCP port. One Loop thread accepts clients, cuts
 * each client's byte stream into 376-byte packets and answers them in order. Answer records each
 * packet and takes the next scripted fault under the server's mutex. It then gets the reply from
 * SimServer::Reply and sends it the way that fault says. Reply unpacks a transaction into a frame
 * request, runs it on the forwarded station in-process and turns the station's answer into a
 * result code through LinkResult.
 */
#include "tests/support/sim/sim_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <list>
#include <stdexcept>

#include "tests/support/sim/sim_socket.h"
#include "tests/support/sim/sim_thread.h"

namespace simpacket {

std::int32_t Get(const Packet& p, std::size_t offset) {
  // Little-endian: bytes 01 00 00 00 at the offset give 1; the caller keeps offset + 3 inside the
  // packet.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[offset]) | (static_cast<std::uint32_t>(p[offset + 1]) << 8) |
                                   (static_cast<std::uint32_t>(p[offset + 2]) << 16) |
                                   (static_cast<std::uint32_t>(p[offset + 3]) << 24));
}

void Put(Packet& p, std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  // Low byte first, mirroring Get; a negative value is stored in two's complement, so -1 becomes
  // FF FF FF FF.
  for (int i = 0; i < 4; ++i) p[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace simpacket

namespace {

using simpacket::Get;
using simpacket::Packet;
using simpacket::Put;

constexpr int kCommandTransaction = 2;
// What the server's own link would report for a station that misbehaves.
constexpr int kNoReply = 19105, kCharTimeout = 19106, kBadChecksum = 19107, kForeignBytes = 19108,
              kCommandFrame = 19109, kReplyTooLong = 19100, kDataOverflow = 19011, kConnectionClosed = 19405;

int LinkResult(const SimAnswer& a) {
  using K = SimFault::Kind;
  // An unaddressed station counts as no reply. Fault kinds are checked next, and after them a
  // status in 0x80..0x9F. Any other status, 0 included, passes through as the result.
  if (!a.addressed) return kNoReply;
  if (a.fault) {
    switch (a.fault->kind) {
      case K::Silence: case K::LoseReply: return kNoReply;
      case K::Close: return kConnectionClosed;
      case K::Cut: return kCharTimeout;
      case K::Len251: return kDataOverflow;
      case K::BadChecksum: return kBadChecksum;
      // Junk of one or two bytes falls through, and the station's status decides.
      case K::Junk: if (a.fault->count > 2) return kForeignBytes; break;
      default: break;
    }
  }
  if (a.status >= 0x80 && a.status <= 0x9F) return kCommandFrame;
  return a.status;
}

std::string Describe(const Packet& p) {
  char text[160];
  // snprintf cuts the text to 159 characters if the fields run long.
  std::snprintf(text, sizeof text, "size %d command %d sequence %d result %d station %d mox %02X length %d",
                Get(p, simpacket::kRecordSize), Get(p, simpacket::kCommand), Get(p, simpacket::kSequence),
                Get(p, simpacket::kResult), Get(p, simpacket::kStation), Get(p, simpacket::kMoxCommand) & 0xFF,
                Get(p, simpacket::kDataLength));
  return text;
}

}  // namespace

class SimServer::Loop final : public SimThread {
 public:
  explicit Loop(SimServer& server, std::uint16_t port) : server_(server) {
    // Writes the port actually bound into server_.port_ before the thread starts, so Port() is
    // valid once the server is constructed.
    listener_ = SimLoopbackSocket(SOCK_STREAM, port, server_.port_);
    Start();
  }

  ~Loop() override {
    // The thread is stopped before the descriptors it polls are closed.
    Stop();
    for (auto& c : clients_) close(c.fd);
    close(listener_);
  }

 private:
  struct Client {
    int fd;
    std::vector<std::uint8_t> pending;
  };

  void Serve() override {
    for (;;) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      // pollfd i pairs with the (i-1)th client in list order; the read loop below walks the list
      // in the same order.
      for (auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (!Wait(fds, -1)) return;
      if (fds[0].revents & POLLIN) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          server_.trace_.Note("srv", "accepts a connection");
          clients_.push_back({fd, {}});
        }
      }
      auto it = clients_.begin();
      for (std::size_t i = 1; i < fds.size(); ++i, ++it)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(*it);
      // Read only marks a closed client with fd -1; removing it after the walk keeps the
      // pollfd-to-client pairing intact during the walk.
      clients_.remove_if([](const Client& c) { return c.fd < 0; });
    }
  }

  void Read(Client& c) {
    std::uint8_t buf[2048];
    ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    // Nothing to read yet is not an error; a return of 0 (orderly close) or any other error closes
    // the client.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      server_.trace_.Note("srv", "peer closed the connection");
      close(c.fd);
      c.fd = -1;
      return;
    }
    c.pending.insert(c.pending.end(), buf, buf + n);
    // Bytes wait in pending until a whole packet is there. For example, 800 bytes give two
    // answered packets and leave 48 bytes. Once Answer asks to close, the leftover bytes go with
    // the client.
    while (c.fd >= 0 && c.pending.size() >= simpacket::kSize) {
      Packet request;
      std::copy_n(c.pending.begin(), simpacket::kSize, request.begin());
      c.pending.erase(c.pending.begin(), c.pending.begin() + simpacket::kSize);
      server_.trace_.Note("srv<", Describe(request));
      if (!Answer(c.fd, request)) {
        close(c.fd);
        c.fd = -1;
      }
    }
  }

  // False when the connection is to be closed.
  bool Answer(int fd, const Packet& request) {
    std::optional<SimServerFault> fault;
    {
      std::lock_guard lock(server_.mutex_);
      server_.packets_.push_back(request);
      // Only the front fault applies; its times count is decremented, and at zero it is erased. A
      // fault with times 2 therefore shapes the next two packets from any client.
      if (!server_.faults_.empty()) {
        fault = server_.faults_.front();
        if (--server_.faults_.front().times <= 0) server_.faults_.erase(server_.faults_.begin());
      }
    }
    // Built outside the lock because Reply takes mutex_ itself.
    Packet reply = server_.Reply(request);
    using K = SimServerFault::Kind;
    auto send = [&](std::size_t from, std::size_t count) {
      server_.trace_.Note("srv>", Describe(reply) + " bytes " + std::to_string(from) + ".." + std::to_string(from + count));
      return SimSendAll(fd, reply.data() + from, count);
    };
    // With no fault K::Late is chosen, and its `fault` check skips the pause, giving a plain send.
    switch (fault ? fault->kind : K::Late) {
      case K::Silence:
        server_.trace_.Note("srv", "no reply");
        return true;
      case K::Close:
        server_.trace_.Note("srv", "closes the connection");
        return false;
      case K::Short:
        // The byte count is clamped to 0..376. The default 375 leaves off the last byte, and 0
        // sends nothing while the connection stays open.
        return send(0, std::min<std::size_t>(static_cast<std::size_t>(std::max(fault->bytes, 0)), simpacket::kSize));
      case K::Double:
        return send(0, simpacket::kSize) && send(0, simpacket::kSize);
      case K::WrongSequence:
        Put(reply, simpacket::kSequence, Get(reply, simpacket::kSequence) + fault->delta);
        return send(0, simpacket::kSize);
      case K::Split: {
        std::size_t half = simpacket::kSize / 2;
        // 188 bytes, a pause, then the other 188; a failed pause leaves the second half unsent.
        return send(0, half) && Pause(fault->delayMs) && send(half, simpacket::kSize - half);
      }
      case K::Late:
        // A failed pause drops the reply but keeps the connection.
        if (fault && !Pause(fault->delayMs)) return true;
        return send(0, simpacket::kSize);
    }
    return true;
  }

  SimServer& server_;
  int listener_ = -1;
  std::list<Client> clients_;
};

SimServer::SimServer(std::uint16_t port) { loop_ = std::make_unique<Loop>(*this, port); }

// The loop thread is stopped before the mutex, faults and packets it uses are destroyed.
SimServer::~SimServer() { loop_.reset(); }

void SimServer::Forward(SimStation* station) {
  std::lock_guard lock(mutex_);
  station_ = station;
}

void SimServer::SetResult(int result) {
  std::lock_guard lock(mutex_);
  result_ = result;
}

void SimServer::AddFault(const SimServerFault& fault) {
  std::lock_guard lock(mutex_);
  // A fault with times 0 or less is ignored.
  if (fault.times > 0) faults_.push_back(fault);
}

std::vector<simpacket::Packet> SimServer::Packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

simpacket::Packet SimServer::Reply(const Packet& request) {
  Packet reply = request;
  SimStation* station;
  int result;
  {
    std::lock_guard lock(mutex_);
    station = station_;
    result = result_;
  }
  // Any command other than a transaction is echoed with result 0.
  if (Get(request, simpacket::kCommand) != kCommandTransaction) {
    Put(reply, simpacket::kResult, 0);
    return reply;
  }
  if (station == nullptr) {
    // With no station forwarded, the transaction is echoed with the result set by SetResult.
    Put(reply, simpacket::kResult, result);
    return reply;
  }
  simframe::Request r;
  r.station = Get(request, simpacket::kStation);
  r.command = Get(request, simpacket::kMoxCommand) & 0xFF;
  // Clamped to 0..264 so the copy stays inside the packet's data area; a length of 1000 takes 264
  // bytes and -5 takes none.
  auto length = static_cast<std::size_t>(std::clamp<std::int32_t>(Get(request, simpacket::kDataLength), 0,
                                                                  static_cast<std::int32_t>(simpacket::kDataSize)));
  r.data.assign(request.begin() + simpacket::kData, request.begin() + static_cast<std::ptrdiff_t>(simpacket::kData + length));
  // Filled from the station's own id, so a station whose address has low byte 0 accepts the
  // request.
  r.hasStationId = true;
  r.stationId = station->Id();
  SimAnswer a = station->Answer(r);
  result = LinkResult(a);
  std::int32_t replyLength = 0;
  if (result == 0) {
    // Data is copied only on success. A reply longer than the request's maximum gives
    // kReplyTooLong with length 0, and a negative maximum counts as 0.
    if (a.data.size() > static_cast<std::size_t>(std::max(Get(request, simpacket::kMaxReply), 0))) {
      result = kReplyTooLong;
    } else {
      std::copy(a.data.begin(), a.data.end(), reply.begin() + simpacket::kData);
      replyLength = static_cast<std::int32_t>(a.data.size());
    }
  }
  Put(reply, simpacket::kResult, result);
  Put(reply, simpacket::kDataLength, replyLength);
  return reply;
}
