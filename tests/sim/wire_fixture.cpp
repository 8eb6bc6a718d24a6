#include "tests/sim/wire_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// The connect errno goes to error, and the descriptor comes back even when connect failed, so the
// caller closes it.
int Connected(int type, std::uint16_t port, int& error) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000001u);
  a.sin_port = htons(port);
  error = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
  return fd;
}

}  // namespace

WireClient WireClient::Tcp(std::uint16_t port) {
  int error = 0;
  int fd = Connected(SOCK_STREAM, port, error);
  if (error != 0) throw std::runtime_error("connect");
  return WireClient(fd, false);
}

WireClient WireClient::Udp(std::uint16_t port) {
  int error = 0;
  int fd = Connected(SOCK_DGRAM, port, error);
  if (error != 0) throw std::runtime_error("connect");
  return WireClient(fd, true);
}

WireClient WireClient::Device(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + path);
  return WireClient(fd, false);
}

// The source's fd becomes -1, so only one destructor closes the descriptor.
WireClient::WireClient(WireClient&& other) noexcept : fd_(other.fd_), datagram_(other.datagram_) { other.fd_ = -1; }

WireClient::~WireClient() {
  if (fd_ >= 0) close(fd_);
}

void WireClient::Send(const WireBytes& bytes) {
  // A short write throws instead of sending part of a frame.
  if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("write");
}

WireBytes WireClient::Receive(std::size_t count, int timeoutMs) {
  WireBytes out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each read asks no more than is still missing; timeout, end of stream or an error return what
  // came so far, and a datagram socket stops after one datagram.
  while (out.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    std::uint8_t buf[1024];
    ssize_t n = read(fd_, buf, std::min(sizeof buf, count - out.size()));
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
    if (datagram_) break;
  }
  return out;
}

bool WireClient::SeesEnd(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // True only when the peer has closed, so read returns 0; arriving data or a timeout gives false.
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  std::uint8_t b;
  return read(fd_, &b, 1) == 0;
}

bool ConnectRefused(std::uint16_t port) {
  int error = 0;
  int fd = Connected(SOCK_STREAM, port, error);
  close(fd);
  return error == ECONNREFUSED;
}

// The length byte is data.size() cut to 8 bits; the checksum is the 16-bit sum of every byte after
// 0x5A, inverted and sent low byte first.
WireBytes HandFrame(std::uint8_t address, std::uint8_t commandByte, const WireBytes& data) {
  WireBytes f;
  f.reserve(data.size() + 6);
  f.push_back(0x5A);
  f.push_back(address);
  f.push_back(static_cast<std::uint8_t>(data.size()));
  f.push_back(commandByte);
  for (std::uint8_t b : data) f.push_back(b);
  unsigned sum = 0;
  for (std::size_t i = 1; i < f.size(); ++i) sum += f[i];
  sum = (sum & 0xFFFF) ^ 0xFFFF;
  f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  f.push_back(static_cast<std::uint8_t>(sum >> 8));
  return f;
}
