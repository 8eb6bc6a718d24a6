#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/net/mpl_socket.h"
#include "comm/port/mox_packet.h"

enum TServerState : std::int32_t {
  SERVER_DISCONNECTED = 0,  // at creation, and after the connection closed without a connect error
  SERVER_CONNECTED = 1,
  SERVER_FAILED = 3,  // the last attempt failed; ConnectError() says why
};

// The client of the Mox communication server: one TCP connection over which whole request
// packets go out and whole reply packets come back. The socket work runs on the socket
// thread; Connect and Disconnect are called on the UI thread, the packet calls on the worker.
//
// The connection is a byte stream, so a reply may arrive in pieces: the client gathers the
// bytes and hands out one packet at a time. Bytes left over from an earlier exchange (a reply
// that came after its request had timed out) are never taken for the next request.
class TMoxServerApi : public TMplSocket {
 public:
  using StateHandler = std::function<void(TServerState)>;

  // How much longer than a connect attempt may take Connect waits for its outcome.
  static constexpr std::uint32_t kConnectWaitMarginMs = 2000;

  explicit TMoxServerApi(OwnerWindow owner = {});
  ~TMoxServerApi() override;

  // Called on the socket thread with each new state; set before Connect.
  StateHandler OnStateChange;
  // Called on the caller's thread about every kPumpPeriodMs while Connect waits, so that the
  // caller's windows stay responsive (the application's message pump); empty: Connect only waits.
  std::function<void()> PumpMessages;
  static constexpr std::uint32_t kPumpPeriodMs = 50;

  // Where the server is, set before Connect: the address when not 0, else the host name.
  std::string HostName;
  std::uint32_t IpAddress = 0;  // host order, first dotted part in bits 24..31
  std::uint16_t Port = 0;

  // 0 when the connection is up, else 16002, 16288, 16289 or 16290. Waits for the outcome of
  // the attempt, at most the connect time-out plus kConnectWaitMarginMs. On a connected
  // client it returns 0 and opens nothing.
  int Connect();
  // Closes the connection: it takes no more packets at once, and the state changes when the
  // socket thread reports the close (unless a new connection is up by then). 0.
  int Disconnect();

  // 0, 16290 without a connection, -1 when the send queue is full or the block too long.
  int WritePacket(const void* data, std::int32_t length);
  // Waits up to timeoutMs for one packet. 0 with the block and its length: the packet, or
  // what arrived of it when the time ran out; 16038 when nothing arrived; 16290 without a
  // connection or when it closed meanwhile. The block stays valid until the next read.
  int ReadPacket(const std::uint8_t** block, std::int32_t* length, std::uint32_t timeoutMs);

  // One request and its reply: sends the packet and waits up to timeoutMs for the reply to
  // it, which then replaces the packet (TakeServerReply). 0; 19221 when the packet could not
  // be sent; 19209 when no reply came in time; 19217 for a reply that is not this request's
  // (wrong size, size field, sequence, command, or data length of a successful reply), which
  // copies nothing; 16290 without a connection. A failed reply gives 0 here with its result in
  // the packet.
  int ExchangePacket(TMoxPacket& packet, std::uint32_t timeoutMs);

  // The socket thread's notifications.
  void SocketConnected(SocketId socket, int error);
  void SocketClosed(SocketId socket, int error);
  void SetServerState(TServerState state);

  TServerState ServerState() const;
  int ConnectError() const;
  SocketId ServerSocket() const;
  // Bytes received and not yet handed out.
  std::size_t PendingBytes() const;

 private:
  void Received(SocketId socket, const std::uint8_t* data, std::int32_t length);
  void DropReceived();

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // state, connection or received bytes, under mutex_
  std::mutex stateHandlerMutex_;     // one state change at a time reaches OnStateChange
  TServerState state_ = SERVER_DISCONNECTED;
  SocketId socket_ = kNoSocketId;   // the connection, once up
  SocketId attempt_ = kNoSocketId;  // the connection being made
  SocketId closing_ = kNoSocketId;  // the connection Disconnect is closing
  int connectError_ = 0;
  std::vector<std::uint8_t> received_;  // bytes not yet handed out, at most kReceiveLimit
  bool overrun_ = false;                // bytes were dropped: the stream lost its packet bounds
  std::array<std::uint8_t, kMoxPacketSize> packet_{};  // the block ReadPacket hands out
};
