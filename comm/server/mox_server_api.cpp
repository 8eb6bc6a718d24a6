/*
 * Client of the Mox communication server built on TMplSocket. The socket's connect, close and read
 * callbacks update shared state under mutex_ and wake waiters on changed_, while the caller's
 * Connect, ReadPacket and ExchangePacket wait on that condition. Connect keeps at most one pending
 * attempt and waits for its outcome, and ExchangePacket clears old bytes, sends one fixed-size
 * packet and reads until a reply matches the request key. Received bytes build up to four packets,
 * and beyond that the buffer is emptied and flagged as overrun. State changes reach OnStateChange
 * outside mutex_ but under stateHandlerMutex_, so the reports keep their order.
 */
#include "comm/server/mox_server_api.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "comm/server/server_reply.h"
#include "comm/status/port_status.h"

namespace {

// Enough for a few replies that nobody reads yet; more means the stream is not ours to follow.
constexpr std::size_t kReceiveLimit = 4 * kMoxPacketSize;

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(std::uint32_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

std::uint32_t MsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Once the deadline has passed this gives 0, so the read then checks its condition only once.
  return left <= 0 ? 0 : static_cast<std::uint32_t>(left);
}

}  // namespace

TMoxServerApi::TMoxServerApi(OwnerWindow owner) : TMplSocket(std::move(owner)) {
  // The callbacks capture this, which is why the destructor calls StopThread before the members go
  // away.
  OnConnect = [this](SocketId socket, int error) { SocketConnected(socket, error); };
  OnClose = [this](SocketId socket, int error) { SocketClosed(socket, error); };
  OnRead = [this](SocketId socket, const std::uint8_t* data, std::int32_t length) { Received(socket, data, length); };
}

TMoxServerApi::~TMoxServerApi() { StopThread(); }

int TMoxServerApi::Connect() {
  std::unique_lock lock(mutex_);
  if (socket_ != kNoSocketId) return 0;
  // A pending attempt is waited on again rather than a second socket being made.
  if (attempt_ == kNoSocketId) {
    std::uint32_t address = IpAddress;
    // Address 0 means use HostName, and the lock is released around the lookup so socket callbacks
    // are not held up by it.
    if (address == 0) {
      lock.unlock();
      address = ResolveHost(HostName);
      lock.lock();
      if (address == 0) {
        connectError_ = kIdInvalidNetworkUrl;
        return connectError_;
      }
    }
    // Under the lock, so an outcome that arrives at once finds the attempt it belongs to.
    SocketId created = kNoSocketId;
    connectError_ = CreateSocket(address, Port, &created);
    if (connectError_ != 0) return connectError_;
    attempt_ = created;
  }
  const SocketId attempt = attempt_;
  // The wait allows the configured connect timeout plus a margin.
  const Clock::time_point deadline = DeadlineAfter(ConnectTimeout() + kConnectWaitMarginMs);
  // The attempt is decided once SocketConnected, or the timeout path below, has moved attempt_
  // away from it.
  auto decided = [&] { return attempt_ != attempt; };
  while (!decided() && Clock::now() < deadline) {
    // Wakes at least every kPumpPeriodMs so that, when PumpMessages is set, the caller's message
    // queue is served with the lock released.
    changed_.wait_until(lock, std::min(deadline, DeadlineAfter(kPumpPeriodMs)), decided);
    if (decided() || !PumpMessages) continue;
    lock.unlock();
    PumpMessages();
    lock.lock();
  }
  // connectError_ holds the outcome SocketConnected recorded for this attempt.
  if (decided()) return connectError_;

  // The socket thread never reported: give the attempt up; a late outcome of it is ignored.
  attempt_ = kNoSocketId;
  connectError_ = kIdNetworkAccessTimeout;
  lock.unlock();
  // CloseSocket and SetServerState run without mutex_, since SetServerState takes it itself.
  CloseSocket(attempt);
  SetServerState(SERVER_FAILED);
  return kIdNetworkAccessTimeout;
}

int TMoxServerApi::Disconnect() {
  SocketId socket;
  {
    // From now on the connection takes no packets, and a Connect makes a new one.
    std::lock_guard lock(mutex_);
    socket = socket_;
    if (socket == kNoSocketId) return 0;
    socket_ = kNoSocketId;
    // closing_ lets SocketClosed recognise the close of this socket and report the disconnect.
    closing_ = socket;
    changed_.notify_all();
  }
  CloseSocket(socket);
  return 0;
}

int TMoxServerApi::WritePacket(const void* data, std::int32_t length) {
  SocketId socket = ServerSocket();
  if (socket == kNoSocketId) return kIdGenericSocketError;
  return SendData(socket, static_cast<const std::uint8_t*>(data), length);
}

int TMoxServerApi::ReadPacket(const std::uint8_t** block, std::int32_t* length, std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  const SocketId connection = socket_;
  if (connection == kNoSocketId) return kIdGenericSocketError;
  // Waits for a whole packet, an overrun or a changed connection, whichever comes first.
  changed_.wait_until(lock, DeadlineAfter(timeoutMs), [&] {
    return received_.size() >= static_cast<std::size_t>(kMoxPacketSize) || overrun_ || socket_ != connection;
  });
  std::size_t n = std::min(received_.size(), static_cast<std::size_t>(kMoxPacketSize));
  // With no bytes, a changed connection reports a socket error and otherwise the time ran out.
  if (n == 0 && !overrun_) return socket_ != connection ? kIdGenericSocketError : kIdCommunicationTimeout;
  // A whole packet, or what came of one when the time ran out or the stream was overrun.
  std::copy_n(received_.begin(), n, packet_.begin());
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  // After an overrun the copied bytes are discarded and a zero length returns with success, so the
  // caller never gets a misaligned packet.
  if (overrun_) {
    overrun_ = false;
    n = 0;
  }
  *block = packet_.data();
  *length = static_cast<std::int32_t>(n);
  return 0;
}

int TMoxServerApi::ExchangePacket(TMoxPacket& packet, std::uint32_t timeoutMs) {
  // The key is taken before sending, so every reply read is checked against this request.
  const TServerRequestKey key = RequestKeyOf(packet);
  {
    std::lock_guard lock(mutex_);
    if (socket_ == kNoSocketId) return kIdGenericSocketError;
  }
  // Leftover bytes of earlier replies are dropped so the next read starts on a record boundary.
  DropReceived();
  if (WritePacket(&packet, kMoxPacketSize) != 0) return kMoxServerSendTimeout;
  // One deadline covers every read, including the stale replies that are skipped.
  const Clock::time_point deadline = DeadlineAfter(timeoutMs);
  while (true) {
    const std::uint8_t* block = nullptr;
    std::int32_t length = 0;
    int result = ReadPacket(&block, &length, MsUntil(deadline));
    if (result == kIdCommunicationTimeout) return kMoxServerReplyTimeout;
    if (result != 0) return result;
    switch (CheckServerReply(key, block, length)) {
      case TServerReplyCheck::Taken:
        TakeServerReply(packet, block);
        return 0;
      case TServerReplyCheck::Stale:
        continue;  // the late reply of a request that timed out
      case TServerReplyCheck::Invalid:
        DropReceived();  // its bounds are lost: nothing after it can be trusted either
        return kMoxServerPacketInvalid;
    }
  }
}

void TMoxServerApi::SocketConnected(SocketId socket, int error) {
  // stateHandlerMutex_ keeps each state change and its report in the same order across threads,
  // and the handler runs without mutex_ held.
  std::lock_guard order(stateHandlerMutex_);
  TServerState before;
  TServerState after;
  {
    std::lock_guard lock(mutex_);
    if (socket != attempt_) return;  // an attempt given up; its close is already on the way
    attempt_ = kNoSocketId;
    connectError_ = error;
    if (error == 0) {
      socket_ = socket;
      // A new connection starts with an empty buffer and no overrun.
      received_.clear();
      overrun_ = false;
    }
    before = state_;
    after = state_ = error == 0 ? SERVER_CONNECTED : SERVER_FAILED;
    changed_.notify_all();
  }
  if (before != after && OnStateChange) OnStateChange(after);
}

void TMoxServerApi::SocketClosed(SocketId socket, int /*error*/) {
  std::lock_guard order(stateHandlerMutex_);
  TServerState before;
  TServerState after;
  {
    std::lock_guard lock(mutex_);
    if (socket == socket_) {
      socket_ = kNoSocketId;  // the server ended the connection
    } else if (socket == closing_) {
      closing_ = kNoSocketId;
      if (socket_ != kNoSocketId || attempt_ != kNoSocketId) return;  // a newer connection holds the state
    } else {
      return;
    }
    before = state_;
    // After a failed connect the state stays SERVER_FAILED instead of becoming disconnected.
    if (connectError_ == 0) state_ = SERVER_DISCONNECTED;
    after = state_;
    changed_.notify_all();
  }
  if (before != after && OnStateChange) OnStateChange(after);
}

void TMoxServerApi::SetServerState(TServerState state) {
  std::lock_guard order(stateHandlerMutex_);
  {
    std::lock_guard lock(mutex_);
    // An unchanged state is not reported.
    if (state_ == state) return;
    state_ = state;
    changed_.notify_all();
  }
  if (OnStateChange) OnStateChange(state);
}

TServerState TMoxServerApi::ServerState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

int TMoxServerApi::ConnectError() const {
  std::lock_guard lock(mutex_);
  return connectError_;
}

SocketId TMoxServerApi::ServerSocket() const {
  std::lock_guard lock(mutex_);
  return socket_;
}

std::size_t TMoxServerApi::PendingBytes() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

void TMoxServerApi::Received(SocketId socket, const std::uint8_t* data, std::int32_t length) {
  std::lock_guard lock(mutex_);
  // Data from any socket other than the current connection, such as one being closed, is ignored.
  if (socket != socket_ || length <= 0) return;
  // With 3 packets (1128 bytes) buffered, a 400-byte read exceeds the 1504-byte limit, so
  // everything is dropped and ReadPacket reports the overrun once.
  if (received_.size() + static_cast<std::size_t>(length) > kReceiveLimit) {
    received_.clear();
    overrun_ = true;
  } else {
    received_.insert(received_.end(), data, data + length);
  }
  changed_.notify_all();
}

void TMoxServerApi::DropReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
  overrun_ = false;
}
