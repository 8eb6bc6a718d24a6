#include "comm/net/esc_comm.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "comm/net/ip_address.h"

namespace {
std::chrono::milliseconds Ms(std::int64_t ms) { return std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)); }
}  // namespace

TEscComm::TEscComm() : TMplSocket() {
  OnConnect = [this](SocketId s, int e) { SocketConnected(s, e); };
  OnClose = [this](SocketId s, int e) { SocketClosed(s, e); };
  OnRead = [this](SocketId s, const std::uint8_t* d, std::int32_t n) { DataReceived(s, d, n); };
  OnSent = [this](SocketId s, std::int32_t n, int e) { DataSent(s, n, e); };
  OnDropInput = [this](SocketId s) { InputDropped(s); };
}

// The thread calls into this object: it ends before any member goes.
TEscComm::~TEscComm() { StopThread(); }

bool TEscComm::IsConnected() {
  SocketId socket = Socket();
  return socket != kNoSocketId && GetSocketState(socket) == SOCK_CONNECTED;
}

StatusCode TEscComm::Connect() {
  if (!used || IsConnected()) return 0;
  Disconnect();
  std::uint32_t address = 0;
  // A broadcast channel sends to every station whatever its address text says; any other
  // channel needs a real address, never 0.0.0.0 or what is left of a text that does not parse.
  if (!IsBroadcast() && (ParseIpAddress(ip, &address) != 0 || address == 0)) return kIdInvalidNetworkUrl;

  std::unique_lock lock(mutex_);
  SocketId attempt = kNoSocketId;
  if (StatusCode r = CreateSocket(address, port, &attempt); r != 0) return r;
  pending_ = attempt;
  if (!cv_.wait_for(lock, Ms(kConnectWaitMs), [&] { return pending_ != attempt; })) {
    pending_ = kNoSocketId;
    lock.unlock();
    CloseSocket(attempt);  // a late outcome of this attempt is ignored
    return kMoxSocketConnectTimeout;
  }
  return 0;
}

StatusCode TEscComm::Disconnect() {
  if (!used) return 0;
  std::unique_lock lock(mutex_);
  SocketId socket = socket_;
  if (socket == kNoSocketId) return 0;
  lock.unlock();
  CloseSocket(socket);
  lock.lock();
  cv_.wait_for(lock, Ms(kDisconnectWaitMs), [&] { return socket_ != socket; });
  // A peer that does not end its side in time: the socket thread drops the socket later.
  if (socket_ == socket) socket_ = kNoSocketId;
  return 0;
}

StatusCode TEscComm::Flush() {
  if (!used) return -1;
  StatusCode r = SyncSocket(Socket());
  std::lock_guard lock(mutex_);
  receivedCount_ = 0;
  return r;
}

StatusCode TEscComm::Receive(std::uint8_t* buffer, const std::int32_t* count, std::int32_t timeoutMs) {
  if (!used) return -1;
  std::unique_lock lock(mutex_);
  SocketId socket = socket_;
  // Bytes that arrived before the end of the connection are still handed over.
  if (socket == kNoSocketId && receivedCount_ == 0) return kMoxChannelNotOpen;
  std::int32_t timeout = timeoutMs == -1 ? pcpsMoxRespTmo : timeoutMs;
  std::int32_t taken = 0;
  while (taken < *count) {
    if (receivedCount_ > 0) {
      std::int32_t n = std::min(*count - taken, receivedCount_);
      std::memcpy(buffer + taken, receiveBuffer_.data(), static_cast<std::size_t>(n));
      std::memmove(receiveBuffer_.data(), receiveBuffer_.data() + n, static_cast<std::size_t>(receivedCount_ - n));
      receivedCount_ -= n;
      taken += n;
      continue;
    }
    if (socket_ != socket || socket == kNoSocketId) return kIdTcpConnectionClosed;
    if (!cv_.wait_for(lock, Ms(timeout), [&] { return receivedCount_ > 0 || socket_ != socket; }))
      return kIdFrameReceptionTimeout;
  }
  return 0;
}

StatusCode TEscComm::Send(const std::uint8_t* data, const std::int32_t* count) {
  return SendBlock(data, count, false);
}

StatusCode TEscComm::FlushAndSend(const std::uint8_t* data, const std::int32_t* count) {
  return SendBlock(data, count, true);
}

StatusCode TEscComm::SendBlock(const std::uint8_t* data, const std::int32_t* count, bool flushFirst) {
  if (!used) return -1;
  if (!IsConnected()) {
    if (StatusCode r = Connect(); r != 0) return r;
    if (!IsConnected()) {
      // The attempt failed: say why instead of sending into a socket that is not there.
      std::int32_t why = ConnectionError();
      return why != 0 ? why : kIdTcpConnectionClosed;
    }
  }
  std::unique_lock lock(mutex_);
  SocketId socket = socket_;
  if (flushFirst) {
    // What is here now goes at once; what the socket thread still takes in before the block
    // goes out, it drops itself (InputDropped).
    receivedCount_ = 0;
    if (DropInputAndSend(socket, data, *count) != 0) return -1;
  } else if (SendData(socket, data, *count) != 0) {
    return -1;
  }
  std::uint32_t ticket = ++sendsPushed_;
  auto done = [&] { return static_cast<std::int32_t>(sendsDone_ - ticket) >= 0; };
  bool ended = cv_.wait_for(lock, Ms(pcpsMoxTransmitTimeout), [&] { return done() || socket_ != socket; });
  if (done()) return sendResult_ == 0 ? 0 : OsErrorStatus(sendResult_);
  return ended ? kIdTcpConnectionClosed : kIdSocketWriteFail;
}

std::int32_t TEscComm::ConnectionError() {
  std::lock_guard lock(mutex_);
  return connectionError_;
}

std::int32_t TEscComm::SendResult() {
  std::lock_guard lock(mutex_);
  return sendResult_;
}

std::int32_t TEscComm::ReceivedCount() {
  std::lock_guard lock(mutex_);
  return receivedCount_;
}

SocketId TEscComm::Socket() {
  std::lock_guard lock(mutex_);
  return socket_;
}

// ---- on the socket thread ----

// Each handler wakes the waiting call only after it has let go of the lock, so the woken
// thread does not wake into a lock that is still held. (The object outlives its socket thread.)

void TEscComm::SocketConnected(SocketId socket, int error) {
  {
    std::lock_guard lock(mutex_);
    if (socket != pending_) return;  // an attempt given up on, or not ours
    pending_ = kNoSocketId;
    connectionError_ = error;
    socket_ = error == 0 ? socket : kNoSocketId;
    receivedCount_ = 0;
  }
  cv_.notify_all();
}

void TEscComm::SocketClosed(SocketId socket, int error) {
  {
    std::lock_guard lock(mutex_);
    if (socket != socket_) return;  // an earlier socket
    socket_ = kNoSocketId;
    connectionError_ = error;
  }
  cv_.notify_all();
}

void TEscComm::DataReceived(SocketId socket, const std::uint8_t* data, std::int32_t length) {
  {
    std::lock_guard lock(mutex_);
    if (socket != socket_) return;
    // A block that does not fit is dropped whole: the link layer then sees a bad or missing reply.
    if (receivedCount_ + length > kReceiveBufferSize) return;
    std::memcpy(receiveBuffer_.data() + receivedCount_, data, static_cast<std::size_t>(length));
    receivedCount_ += length;
  }
  cv_.notify_all();
}

void TEscComm::DataSent(SocketId, std::int32_t, int error) {
  {
    std::lock_guard lock(mutex_);
    ++sendsDone_;
    sendResult_ = error;
  }
  cv_.notify_all();
}

// Nobody waits for input before its request has gone, so there is no one to wake.
void TEscComm::InputDropped(SocketId socket) {
  std::lock_guard lock(mutex_);
  if (socket == socket_) receivedCount_ = 0;
}
