#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "comm/net/mpl_socket.h"
#include "comm/status/driver_status.h"
#include "comm/status/net_status.h"
#include "shared/status_code.h"

// One Ethernet channel to controllers: one TCP or UDP socket (on its own socket thread) to the
// address and port of a channel section, a receive buffer, and blocking connect, disconnect,
// flush, receive and send calls for the link layer's thread.
//
// Each kind of result wakes only the call that waits for it: a connect call waits for the
// outcome of its own attempt, a send for the result of its own block, a receive for data (or
// the end of the connection). Results for a socket that is no longer the channel's are ignored.
class TEscComm : public TMplSocket {
 public:
  static constexpr std::int32_t kReceiveBufferSize = 1024;
  static constexpr std::uint32_t kConnectWaitMs = 500;
  static constexpr std::uint32_t kDisconnectWaitMs = 2000;

  TEscComm();
  ~TEscComm() override;

  // The channel section's values; set before the channel is used.
  std::string ip;                             // IP
  std::uint16_t port = 1001;                  // PORT
  std::int32_t channelIndex = 0;              // position in the driver's channel list
  std::int32_t pcpsFailFramesToReset = 20;    // the link layer's fail counter restarts from it
  std::int32_t pcpsMoxConexTmo = 350;         // reply time-out of a connection frame, ms
  std::int32_t pcpsMoxRespTmo = 800;          // reply time-out of other frames, ms
  std::int32_t pcpsMoxTransmitTimeout = 300;  // wait for a send result, ms
  bool used = true;                           // some PLC address is mapped to the channel

  bool IsConnected();
  // 0 once the attempt has an outcome (its failure is kept in ConnectionError and returned by the
  // next Send), kMoxSocketConnectTimeout when none came in time (the attempt is then closed),
  // kIdInvalidNetworkUrl for an address text that is not a valid address.
  StatusCode Connect();
  StatusCode Disconnect();
  // Empties the receive buffer after the thread has handed over what it had: 0,
  // kIdCommunicationTimeout or -1.
  StatusCode Flush();
  // Takes *count bytes, waiting up to timeoutMs for each arrival (-1: pcpsMoxRespTmo).
  StatusCode Receive(std::uint8_t* buffer, const std::int32_t* count, std::int32_t timeoutMs = -1);
  StatusCode Send(const std::uint8_t* data, const std::int32_t* count);
  // Flush and Send of a request in one pass of the socket thread: what arrived before the
  // request went out is dropped, whenever it came; the result is that of Send.
  StatusCode FlushAndSend(const std::uint8_t* data, const std::int32_t* count);

  std::int32_t ConnectionError();
  std::int32_t SendResult();
  std::int32_t ReceivedCount();
  SocketId Socket();

 private:
  void SocketConnected(SocketId socket, int error);
  void SocketClosed(SocketId socket, int error);
  void DataReceived(SocketId socket, const std::uint8_t* data, std::int32_t length);
  void DataSent(SocketId socket, std::int32_t length, int error);
  void InputDropped(SocketId socket);
  StatusCode SendBlock(const std::uint8_t* data, const std::int32_t* count, bool flushFirst);

  std::mutex mutex_;            // everything below
  std::condition_variable cv_;  // any change below
  std::int32_t connectionError_ = 0;
  std::int32_t sendResult_ = 0;
  std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer_{};
  std::int32_t receivedCount_ = 0;
  SocketId socket_ = kNoSocketId;   // the connected socket
  SocketId pending_ = kNoSocketId;  // the attempt Connect waits for
  std::uint32_t sendsPushed_ = 0;   // blocks handed to the thread, in order
  std::uint32_t sendsDone_ = 0;     // send results received, in the same order
};
