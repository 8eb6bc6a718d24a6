#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// IPv4 sockets, always non-blocking and close-on-exec. Addresses and ports are in host order
// (first part of the dotted text in bits 24..31). Calls that can fail return 0 or an errno
// value; calls that move bytes return the count or -1 with the errno in `error`.
namespace platform {

constexpr int kNoSocket = -1;

// A new TCP (stream) or UDP (datagram) socket, or kNoSocket with the errno in `error`.
int OpenIpSocket(bool udp, int& error);
void CloseIpSocket(int fd);

int EnableBroadcast(int fd);
// Binds to any local address at `port` (0: the system picks one).
int BindAnyAddress(int fd, std::uint16_t port);
int GetLocalAddress(int fd, std::uint32_t& address, std::uint16_t& port);
// Starts a connect: 0 when it completed at once, EINPROGRESS while it goes on, else the errno.
int StartConnect(int fd, std::uint32_t address, std::uint16_t port);
// The outcome of a finished connect (or a later failure): 0 or the errno.
int TakeSocketError(int fd);
// Listens with the largest backlog the system allows.
int ListenOn(int fd);
// The next waiting connection, or kNoSocket with the errno (EAGAIN when none waits).
int AcceptConnection(int fd, std::uint32_t& peerAddress, std::uint16_t& peerPort, int& error);
// Shuts the sending direction: the peer sees the end of the stream.
int ShutdownSending(int fd);

long ReceiveBytes(int fd, void* buffer, std::size_t capacity, int& error);
// Sends to the connected peer (TCP), or to address:port when port is not 0 (UDP).
long SendBytes(int fd, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port,
               int& error);

// One descriptor for WaitForSockets: what to wait for in, what happened out.
struct SocketWait {
  int fd = kNoSocket;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
  bool failed = false;  // error or hang-up: the next call on it reports what happened
};

// Waits until one of the descriptors is ready or timeoutMs has passed (negative: no limit).
// Returns the number of ready descriptors, 0 on time-out, or -errno.
int WaitForSockets(std::vector<SocketWait>& waits, int timeoutMs);

// The first IPv4 address of a host name as dotted text, empty when the name does not resolve.
std::string ResolveHostIpv4(const std::string& host);

}  // namespace platform
