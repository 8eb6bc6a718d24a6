#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/net/send_ring.h"
#include "comm/status/net_status.h"
#include "platform/sync.h"
#include "platform/thread_queue.h"
#include "shared/status_code.h"

// A socket thread: owns up to 32 IPv4 sockets and makes every socket call itself. Other threads
// post requests (create, connect, close, listen, signal, send) and learn the outcome through
// the closures, which run on the socket thread, and, when there is an owner, through posted
// notifications. Idle, the thread sleeps in one wait on its sockets and its wake-up descriptor.
//
// A socket is named by an id that the object hands out when the request is made (never an
// operating-system handle), so a result that arrives late can always be told from a result for
// the socket that replaced it.

using SocketId = std::int32_t;
constexpr SocketId kNoSocketId = -1;

enum TSocketState : std::int32_t {
  SOCK_NONE = 0,  // new; also a failed connection just before it is removed
  SOCK_ERROR = 2,
  SOCK_LISTENING = 3,
  SOCK_CONNECTING = 4,
  SOCK_CLOSING = 5,
  SOCK_CONNECTED = 7,
};

// Requests to the socket thread.
constexpr std::uint32_t kWmUser = 1024;
constexpr std::uint32_t MSG_SOCK_CREATE = kWmUser + 1;
constexpr std::uint32_t MSG_SOCK_CONNECT = kWmUser + 2;
constexpr std::uint32_t MSG_SOCK_CLOSE = kWmUser + 3;
constexpr std::uint32_t MSG_SOCK_LISTEN = kWmUser + 4;
constexpr std::uint32_t MSG_SOCK_SIGNAL = kWmUser + 5;
constexpr std::uint32_t MSG_SOCK_SEND = kWmUser + 6;

// Notifications to the owner.
constexpr std::uint32_t MSG_SOCK_STARTED = kWmUser;
constexpr std::uint32_t MSG_SOCK_EVENT = kWmUser + 10;  // wParam socket, lParam one of kSockEvent*
constexpr std::uint32_t MSG_SOCK_SENT = kWmUser + 11;
constexpr std::uint32_t MSG_SOCK_RECEIVED = kWmUser + 12;
constexpr std::uint32_t MSG_SOCK_STARTUP_FAILED = kWmUser + 13;
constexpr std::uint32_t MSG_SOCK_ERROR = kWmUser + 14;  // wParam the errno (or -1, 0)

constexpr std::intptr_t kSockEventRead = 1;
constexpr std::intptr_t kSockEventWrite = 2;
constexpr std::intptr_t kSockEventAccept = 8;
constexpr std::intptr_t kSockEventConnected = 16;
constexpr std::intptr_t kSockEventClosed = 32;

// One socket served by the thread. Shared, so a record stays valid while another thread
// waits on it even after the socket thread has removed it.
struct socketConnecStruct {
  static constexpr int kBlockSize = 1024;

  SocketId socket = kNoSocketId;
  std::int32_t readCount = 0;        // receptions handled
  std::int32_t writeReadyCount = 0;  // write-ready events seen
  std::uint16_t port = 0;            // remote port given at creation (the peer's for accepted ones)
  std::uint32_t address = 0;         // remote address given at creation
  int fd = -1;
  std::array<std::uint8_t, kBlockSize> receiveBlock{};  // the last block received
  std::int32_t receiveLength = 0;
  std::uint32_t remoteAddress = 0;  // destination of connect and of datagrams
  std::uint16_t remotePort = 0;
  std::uint32_t localAddress = 0;
  std::uint16_t localPort = 0;
  std::atomic<TSocketState> state{SOCK_NONE};
  std::chrono::system_clock::time_point created = std::chrono::system_clock::now();
  bool udp = false;

  // Waits of other threads, under the object's lock.
  bool dataReady = false;          // a block arrived while OnRead is empty
  std::uint32_t syncPosted = 0;    // signal requests made
  std::uint32_t syncDone = 0;      // signal requests handled by the thread
  bool removed = false;

  // Blocks for this socket taken from the send ring or waiting there, under the object's lock.
  std::int32_t sendsQueued = 0;

  // Socket thread only: the blocks taken from the ring for this socket, oldest first, and how
  // much of the oldest has gone. Each socket sends on its own, so a peer that stops reading
  // holds back only its own blocks.
  struct QueuedBlock {
    std::vector<std::uint8_t> data;
    bool dropInput = false;  // drop the input received so far just before the first byte goes
  };
  std::deque<QueuedBlock> sendQueue;
  std::int32_t sendQueueSent = 0;

  // Socket thread only: when a connect, a close or a blocked send gives up (tick count).
  bool hasDeadline = false;
  std::uint32_t deadlineStart = 0;
  std::uint32_t deadlineMs = 0;
};

class TMplSocket {
 public:
  // Where notifications go (a form's message poster); empty for none.
  using OwnerWindow = std::function<void(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;

  static constexpr int kMaxSockets = 32;
  // How long a connect may take, and how long a close may wait for the peer's end of stream.
  static constexpr std::uint32_t kDefaultConnectTimeoutMs = 21000;
  static constexpr std::uint32_t kCloseTimeoutMs = 5000;
  // How long a send may wait for a peer that takes nothing before its connection is dropped.
  static constexpr std::uint32_t kDefaultSendTimeoutMs = 10000;
  // Blocks that may wait for one socket.
  static constexpr std::int32_t kMaxQueuedSends = TSendRing::kSlots - 1;

  explicit TMplSocket(OwnerWindow owner = {});
  virtual ~TMplSocket();
  TMplSocket(const TMplSocket&) = delete;
  TMplSocket& operator=(const TMplSocket&) = delete;

  // Set before the first request; they run on the socket thread, never under the lock.
  // OnConnect's error: 0, kIdNetworkAccessTimeout, kIdConnectionRefused or kIdGenericSocketError.
  std::function<void(SocketId, int error)> OnConnect;
  std::function<void(SocketId, int error)> OnClose;    // 0 or an errno
  std::function<void(SocketId, int error)> OnListen;   // 0 or an errno
  std::function<void(SocketId, const std::uint8_t* data, std::int32_t length)> OnRead;
  std::function<void(SocketId, std::int32_t length, int error)> OnSent;  // error: 0 or an errno
  // Input of the socket handed to OnRead so far is to be forgotten (DropInputAndSend).
  std::function<void(SocketId)> OnDropInput;

  // Each request returns at once; `created` receives the new socket's id.
  virtual int CreateSocket(std::uint32_t address, std::uint16_t port, SocketId* created = nullptr);
  virtual int CreateSocketByName(const std::string& host, std::uint16_t port, SocketId* created = nullptr);
  virtual int ConnectSocket(SocketId socket);
  virtual int CloseSocket(SocketId socket);
  virtual int ListenSocket(std::uint16_t port, SocketId* created = nullptr);
  // Waits (5 ms at most) until the thread has handled everything posted before: 0,
  // kIdCommunicationTimeout or -1.
  virtual int SyncSocket(SocketId socket);
  // 0, or -1 when the block is longer than 1024 bytes, the ring is full or kMaxQueuedSends
  // blocks already wait for that socket. A block that the peer does not take within the send
  // time-out fails with ETIMEDOUT and the connection is closed (OnClose with ETIMEDOUT).
  virtual int SendData(SocketId socket, const std::uint8_t* data, std::int32_t length);
  // As SendData, for a request whose reply must not be confused with earlier input: just before
  // the block's first byte goes out, the thread reads what has arrived on the socket (through
  // OnRead as usual) and then calls OnDropInput, so everything received before the request was
  // sent is dropped, and everything received after it is the peer's answer to it.
  int DropInputAndSend(SocketId socket, const std::uint8_t* data, std::int32_t length);
  // Waits for a received block (only while OnRead is empty): 0, kIdCommunicationTimeout or -1.
  virtual int WaitData(SocketId socket, std::uint32_t timeoutMs);

  // A copy of the socket's last received block; false for a socket not served.
  bool GetReceived(SocketId socket, std::vector<std::uint8_t>& block);
  bool GetLocalAddress(SocketId socket, std::uint32_t& address, std::uint16_t& port);
  TSocketState GetSocketState(SocketId socket);
  int ConnectionCount();

  // The host's first IPv4 address (host order), 0 when the name does not resolve.
  static std::uint32_t ResolveHost(const std::string& host);

  // Read when a create request is made.
  void SetUdp(bool on);
  void SetBroadcast(bool on);
  bool IsUdp() const { return udp_; }
  bool IsBroadcast() const { return broadcast_; }
  void SetNotifications(bool on) { notifications_ = on; }
  void SetConnectTimeout(std::uint32_t ms) { connectTimeoutMs_ = ms; }
  std::uint32_t ConnectTimeout() const { return connectTimeoutMs_; }
  void SetSendTimeout(std::uint32_t ms) { sendTimeoutMs_ = ms; }
  int StartError() const { return startError_; }

  platform::CriticalSection& Lock() { return lock_; }

 protected:
  // Ends and joins the thread. A derived class calls it first in its destructor, so the thread
  // never runs a closure into a half-destroyed object.
  void StopThread();

 private:
  using Record = std::shared_ptr<socketConnecStruct>;

  void Execute();
  void ServeRecord(const Record& r, bool readable, bool writable, bool failed);
  void CheckDeadlines(const std::vector<Record>& served);
  void HandleMessage(const platform::ThreadMessage& m);
  void HandleCreate(SocketId id, std::uint32_t address, std::uint16_t port, bool udp, bool broadcast);
  void HandleListen(SocketId id, std::uint16_t port);
  void HandleClose(const Record& r);
  void StartConnect(const Record& r);
  void FinishConnect(const Record& r, int osError);
  bool ReadSocket(const Record& r);
  void DropInput(const Record& r);
  void AcceptOn(const Record& listener);
  void ConnectionClosed(const Record& r, int error);
  int OpenSocket(int& error, bool udp, bool broadcast, std::uint16_t port);
  Record AddConnection(SocketId id, int fd, std::uint32_t remoteAddress, std::uint16_t remotePort, bool udp);
  int RemoveConnection(SocketId socket);
  int QueueSend(SocketId socket, const std::uint8_t* data, std::int32_t length, bool dropInput);
  void PumpSends();
  void TrySend(const Record& r);
  int SendFront(const Record& r);
  void FinishSend(const Record& r, int error);
  void FailSends(const Record& r, int error);
  void ReportSent(SocketId socket, std::int32_t length, int error);
  void SetDeadline(const Record& r, std::uint32_t ms);

  Record FindConnection(SocketId socket, std::int32_t* index = nullptr);
  SocketId NewSocketId();
  void Notify(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
  bool Running() const { return !terminated_; }

  OwnerWindow owner_;
  platform::Event startEvent_{true};
  platform::CriticalSection lock_;
  std::condition_variable_any changed_;  // a record's sync, data or removal, under lock_
  std::vector<Record> connections_;      // under lock_, in creation order
  TSendRing ring_;                       // under lock_
  platform::ThreadMessageQueue queue_;
  std::atomic<bool> udp_{false};
  std::atomic<bool> broadcast_{false};
  std::atomic<bool> notifications_{false};
  std::atomic<std::uint32_t> connectTimeoutMs_{kDefaultConnectTimeoutMs};
  std::atomic<std::uint32_t> sendTimeoutMs_{kDefaultSendTimeoutMs};
  std::atomic<std::uint32_t> nextId_{1};
  int startError_ = 0;
  std::atomic<bool> terminated_{false};

  // Socket thread only.
  int queuedSends_ = 0;  // send requests not yet served

  std::thread thread_;  // last: starts after everything above exists
};
