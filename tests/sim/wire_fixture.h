#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Plain blocking clients for talking to the simulated peers with hand-built bytes. Every wait
// is bounded.
using WireBytes = std::vector<std::uint8_t>;

// A connected TCP or UDP socket to 127.0.0.1:port, or a pseudo-terminal's slave device.
class WireClient {
 public:
  static WireClient Tcp(std::uint16_t port);
  static WireClient Udp(std::uint16_t port);
  static WireClient Device(const std::string& path);
  WireClient(WireClient&& other) noexcept;
  ~WireClient();

  void Send(const WireBytes& bytes);
  // Up to `count` bytes, fewer when nothing more comes within timeoutMs (a datagram: one).
  WireBytes Receive(std::size_t count, int timeoutMs = 2000);
  // True when the peer ended the stream within timeoutMs.
  bool SeesEnd(int timeoutMs = 2000);

 private:
  explicit WireClient(int fd, bool datagram) : fd_(fd), datagram_(datagram) {}
  int fd_ = -1;
  bool datagram_ = false;
};

// True when connecting to 127.0.0.1:port is refused.
bool ConnectRefused(std::uint16_t port);

// A request frame built by hand: start byte, address byte, LEN, command byte, data, checksum.
WireBytes HandFrame(std::uint8_t address, std::uint8_t commandByte, const WireBytes& data);
