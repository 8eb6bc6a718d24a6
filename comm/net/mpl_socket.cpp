#include "comm/net/mpl_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "comm/net/ip_address.h"
#include "platform/socket.h"
#include "platform/tick.h"

namespace {

constexpr std::uint32_t kMsgQuit = 0;  // wakes the thread to end it
constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFFu;
constexpr std::uint16_t kFirstUdpPort = 65000;
constexpr std::uint16_t kLastUdpPort = 64900;

static_assert(sizeof(std::uintptr_t) >= 8, "requests carry the socket id in the upper half of wParam");

// A create or listen request carries the new id beside the port and the socket kind.
std::uintptr_t PackRequest(SocketId id, std::uint16_t port, bool udp, bool broadcast) {
  return (static_cast<std::uintptr_t>(static_cast<std::uint32_t>(id)) << 32) | port | (udp ? 1u << 16 : 0u) |
         (broadcast ? 1u << 17 : 0u);
}
SocketId RequestId(std::uintptr_t w) { return static_cast<SocketId>(w >> 32); }
std::uint16_t RequestPort(std::uintptr_t w) { return static_cast<std::uint16_t>(w & 0xFFFFu); }
bool RequestUdp(std::uintptr_t w) { return (w & (1u << 16)) != 0; }
bool RequestBroadcast(std::uintptr_t w) { return (w & (1u << 17)) != 0; }

// The outcome of a connection attempt as a catalog id.
int ConnectStatus(int osError) {
  switch (osError) {
    case 0:
      return 0;
    case ETIMEDOUT:
      return kIdNetworkAccessTimeout;
    case ECONNREFUSED:
      return kIdConnectionRefused;
    default:
      return kIdGenericSocketError;
  }
}

}  // namespace

TMplSocket::TMplSocket(OwnerWindow owner) : owner_(std::move(owner)) {
  thread_ = std::thread([this] { Execute(); });
  startEvent_.Wait(200);
  if (owner_ && startError_ == 0) owner_(MSG_SOCK_STARTED, 0, 0);
}

TMplSocket::~TMplSocket() { StopThread(); }

void TMplSocket::StopThread() {
  if (!thread_.joinable()) return;
  terminated_ = true;
  queue_.Post(kMsgQuit);
  thread_.join();
}

// ---- requests from other threads ----

SocketId TMplSocket::NewSocketId() {
  std::uint32_t id = nextId_.fetch_add(1) & 0x7FFFFFFFu;
  return id == 0 ? static_cast<SocketId>(nextId_.fetch_add(1) & 0x7FFFFFFFu) : static_cast<SocketId>(id);
}

int TMplSocket::CreateSocket(std::uint32_t address, std::uint16_t port, SocketId* created) {
  SocketId id = NewSocketId();
  if (created != nullptr) *created = id;
  queue_.Post(MSG_SOCK_CREATE, PackRequest(id, port, udp_, udp_ && broadcast_), static_cast<std::intptr_t>(address));
  return 0;
}

int TMplSocket::CreateSocketByName(const std::string& host, std::uint16_t port, SocketId* created) {
  std::uint32_t address = ResolveHost(host);
  if (address == 0) return kIdInvalidNetworkUrl;
  return CreateSocket(address, port, created);
}

int TMplSocket::ConnectSocket(SocketId socket) {
  if (!FindConnection(socket)) return kIdGenericSocketError;
  queue_.Post(MSG_SOCK_CONNECT, static_cast<std::uintptr_t>(socket));
  return 0;
}

int TMplSocket::CloseSocket(SocketId socket) {
  queue_.Post(MSG_SOCK_CLOSE, static_cast<std::uintptr_t>(socket));
  return 0;
}

int TMplSocket::ListenSocket(std::uint16_t port, SocketId* created) {
  SocketId id = NewSocketId();
  if (created != nullptr) *created = id;
  queue_.Post(MSG_SOCK_LISTEN, PackRequest(id, port, false, false));
  return 0;
}

int TMplSocket::SyncSocket(SocketId socket) {
  std::unique_lock lock(lock_);
  Record r = FindConnection(socket);
  if (!r) return -1;
  std::uint32_t ticket = ++r->syncPosted;
  queue_.Post(MSG_SOCK_SIGNAL, static_cast<std::uintptr_t>(socket), static_cast<std::intptr_t>(ticket));
  bool done = changed_.wait_for(lock, std::chrono::milliseconds(5),
                                [&] { return r->removed || static_cast<std::int32_t>(r->syncDone - ticket) >= 0; });
  if (!done) return kIdCommunicationTimeout;
  return r->removed ? -1 : 0;
}

int TMplSocket::SendData(SocketId socket, const std::uint8_t* data, std::int32_t length) {
  return QueueSend(socket, data, length, false);
}

int TMplSocket::DropInputAndSend(SocketId socket, const std::uint8_t* data, std::int32_t length) {
  return QueueSend(socket, data, length, true);
}

int TMplSocket::QueueSend(SocketId socket, const std::uint8_t* data, std::int32_t length, bool dropInput) {
  {
    std::lock_guard lock(lock_);
    Record r = FindConnection(socket);
    if (r && r->sendsQueued >= kMaxQueuedSends) return -1;
    if (ring_.PushSend(socket, length, data, dropInput) != 0) return -1;
    if (r) ++r->sendsQueued;
  }
  queue_.Post(MSG_SOCK_SEND, static_cast<std::uintptr_t>(socket));
  return 0;
}

int TMplSocket::WaitData(SocketId socket, std::uint32_t timeoutMs) {
  std::unique_lock lock(lock_);
  Record r = FindConnection(socket);
  if (!r) return -1;
  auto ready = [&] { return r->removed || r->dataReady; };
  if (timeoutMs == platform::kInfinite)
    changed_.wait(lock, ready);
  else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return kIdCommunicationTimeout;
  if (r->removed) return -1;
  r->dataReady = false;
  return 0;
}

bool TMplSocket::GetReceived(SocketId socket, std::vector<std::uint8_t>& block) {
  std::lock_guard lock(lock_);
  Record r = FindConnection(socket);
  if (!r) return false;
  block.assign(r->receiveBlock.begin(), r->receiveBlock.begin() + r->receiveLength);
  return true;
}

bool TMplSocket::GetLocalAddress(SocketId socket, std::uint32_t& address, std::uint16_t& port) {
  std::lock_guard lock(lock_);
  Record r = FindConnection(socket);
  if (!r) return false;
  address = r->localAddress;
  port = r->localPort;
  return true;
}

TSocketState TMplSocket::GetSocketState(SocketId socket) {
  Record r = FindConnection(socket);
  return r ? r->state.load() : SOCK_ERROR;
}

int TMplSocket::ConnectionCount() {
  std::lock_guard lock(lock_);
  return static_cast<int>(connections_.size());
}

std::uint32_t TMplSocket::ResolveHost(const std::string& host) {
  std::uint32_t address = 0;
  if (ParseIpAddress(platform::ResolveHostIpv4(host), &address) != 0) return 0;
  return address;
}

void TMplSocket::SetUdp(bool on) {
  udp_ = on;
  if (!on) broadcast_ = false;
}

void TMplSocket::SetBroadcast(bool on) { broadcast_ = on && udp_; }

TMplSocket::Record TMplSocket::FindConnection(SocketId socket, std::int32_t* index) {
  std::lock_guard lock(lock_);
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i]->socket == socket) {
      if (index != nullptr) *index = static_cast<std::int32_t>(i);
      return connections_[i];
    }
  }
  if (index != nullptr) *index = -1;
  return nullptr;
}

void TMplSocket::Notify(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  if (owner_) owner_(msg, wParam, lParam);
}

// ---- the socket thread ----

void TMplSocket::Execute() {
  startEvent_.Set();
  std::vector<platform::SocketWait> waits;
  std::vector<Record> served;
  while (!terminated_) {
    {
      std::lock_guard lock(lock_);
      served = connections_;
    }
    waits.assign(1, platform::SocketWait{queue_.WakeFd(), true});
    int timeout = -1;
    for (const Record& r : served) {
      platform::SocketWait w;
      w.fd = r->fd;
      switch (r->state.load()) {
        case SOCK_LISTENING:
        case SOCK_CLOSING:
          w.wantRead = true;
          break;
        case SOCK_CONNECTING:
          w.wantWrite = true;
          break;
        case SOCK_CONNECTED:
          w.wantRead = true;
          w.wantWrite = !r->sendQueue.empty();
          break;
        default:
          w.fd = -1;  // nothing to wait for; poll skips negative descriptors
          break;
      }
      if (r->hasDeadline) {
        std::uint32_t spent = platform::TicksSince(r->deadlineStart);
        int left = spent >= r->deadlineMs ? 0 : static_cast<int>(r->deadlineMs - spent);
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
      waits.push_back(w);
    }

    if (int n = platform::WaitForSockets(waits, timeout); n < 0 && n != -EINTR)
      platform::SleepMs(10);  // the wait itself failed: do not spin on it

    for (std::size_t i = 0; i < served.size(); ++i) {
      const platform::SocketWait& w = waits[i + 1];
      if (w.fd >= 0 && (w.readable || w.writable || w.failed) && !served[i]->removed)
        ServeRecord(served[i], w.readable, w.writable, w.failed);
    }
    CheckDeadlines(served);

    // The queue is looked at only when its descriptor says so: a pass woken by a socket alone
    // takes no lock and makes no call for it.
    platform::ThreadMessage m;
    if (waits[0].readable && queue_.Take(m)) HandleMessage(m);
    PumpSends();
  }

  while (true) {
    SocketId first;
    {
      std::lock_guard lock(lock_);
      if (connections_.empty()) break;
      first = connections_.front()->socket;
    }
    RemoveConnection(first);
  }
}

void TMplSocket::ServeRecord(const Record& r, bool readable, bool writable, bool failed) {
  switch (r->state.load()) {
    case SOCK_LISTENING:
      AcceptOn(r);
      break;
    case SOCK_CONNECTING:
      ++r->writeReadyCount;
      FinishConnect(r, platform::TakeSocketError(r->fd));
      break;
    case SOCK_CONNECTED:
    case SOCK_CLOSING:
      if (readable || failed) ReadSocket(r);
      if (!r->removed && !r->sendQueue.empty() && (writable || failed)) TrySend(r);
      break;
    default:
      break;
  }
}

// `served`: the records of this pass; one created meanwhile has no deadline that is due yet.
void TMplSocket::CheckDeadlines(const std::vector<Record>& served) {
  for (const Record& r : served) {
    if (!r->hasDeadline || r->removed || platform::TicksSince(r->deadlineStart) < r->deadlineMs) continue;
    r->hasDeadline = false;
    if (r->state == SOCK_CONNECTING) {
      FinishConnect(r, ETIMEDOUT);
    } else if (r->state == SOCK_CLOSING) {
      ConnectionClosed(r, ETIMEDOUT);  // the peer never ended its stream
    } else if (r->state == SOCK_CONNECTED && !r->sendQueue.empty()) {
      // The peer took nothing for the whole send time-out: the stream cannot go on.
      Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(ETIMEDOUT), 0);
      FailSends(r, ETIMEDOUT);
      ConnectionClosed(r, ETIMEDOUT);
    }
  }
}

void TMplSocket::SetDeadline(const Record& r, std::uint32_t ms) {
  r->hasDeadline = true;
  r->deadlineStart = platform::TickCount();
  r->deadlineMs = ms;
}

void TMplSocket::HandleMessage(const platform::ThreadMessage& m) {
  switch (m.msg) {
    case MSG_SOCK_CREATE:
      HandleCreate(RequestId(m.wParam), static_cast<std::uint32_t>(m.lParam), RequestPort(m.wParam),
                   RequestUdp(m.wParam), RequestBroadcast(m.wParam));
      break;
    case MSG_SOCK_CONNECT:
      if (Record r = FindConnection(static_cast<SocketId>(m.wParam))) StartConnect(r);
      break;
    case MSG_SOCK_CLOSE:
      if (Record r = FindConnection(static_cast<SocketId>(m.wParam))) HandleClose(r);
      break;
    case MSG_SOCK_LISTEN:
      HandleListen(RequestId(m.wParam), RequestPort(m.wParam));
      break;
    case MSG_SOCK_SIGNAL:
      if (Record r = FindConnection(static_cast<SocketId>(m.wParam))) {
        std::lock_guard lock(lock_);
        r->syncDone = static_cast<std::uint32_t>(m.lParam);
        changed_.notify_all();
      }
      break;
    case MSG_SOCK_SEND:
      ++queuedSends_;  // served in order by PumpSends, one block at a time
      break;
    default:
      break;
  }
}

void TMplSocket::HandleCreate(SocketId id, std::uint32_t address, std::uint16_t port, bool udp, bool broadcast) {
  int error = 0;
  int fd = platform::kNoSocket;
  if (ConnectionCount() >= kMaxSockets)
    error = EMFILE;
  else
    fd = OpenSocket(error, udp, broadcast, 0);
  if (fd == platform::kNoSocket) {
    // The requester learns of it like of any failed attempt, not only the owner.
    Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(error), 0);
    if (OnConnect) OnConnect(id, kIdGenericSocketError);
    return;
  }
  Record r = AddConnection(id, fd, broadcast ? kBroadcastAddress : address, port, udp);
  r->address = address;
  r->port = port;
  if (broadcast) {
    r->state = SOCK_CONNECTED;
    if (OnConnect) OnConnect(id, 0);
    Notify(MSG_SOCK_EVENT, static_cast<std::uintptr_t>(id), kSockEventConnected);
    return;
  }
  StartConnect(r);
}

void TMplSocket::StartConnect(const Record& r) {
  int error = platform::StartConnect(r->fd, r->remoteAddress, r->remotePort);
  if (error == EINPROGRESS) {
    r->state = SOCK_CONNECTING;
    SetDeadline(r, connectTimeoutMs_);
    return;
  }
  // Done at once (a datagram socket, or a refusal the system knew straight away).
  if (error != 0) Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(error), 0);
  FinishConnect(r, error);
}

void TMplSocket::FinishConnect(const Record& r, int osError) {
  r->hasDeadline = false;
  int status = ConnectStatus(osError);
  r->state = status == 0 ? SOCK_CONNECTED : status == kIdGenericSocketError ? SOCK_ERROR : SOCK_NONE;
  // A failed attempt is gone before anyone hears of it.
  if (status != 0) RemoveConnection(r->socket);
  if (OnConnect) OnConnect(r->socket, status);
  if (status == 0) Notify(MSG_SOCK_EVENT, static_cast<std::uintptr_t>(r->socket), kSockEventConnected);
}

void TMplSocket::HandleClose(const Record& r) {
  FailSends(r, ECONNABORTED);  // what the peer has not taken by now will not go
  if (r->state == SOCK_CONNECTED && !r->udp) {
    // Our end of the stream goes now; the record goes when the peer ends its own.
    r->state = SOCK_CLOSING;
    SetDeadline(r, kCloseTimeoutMs);
    platform::ShutdownSending(r->fd);
    return;
  }
  ConnectionClosed(r, 0);  // not connected, or a datagram socket: nothing to wait for
}

void TMplSocket::HandleListen(SocketId id, std::uint16_t port) {
  int error = 0;
  int fd = platform::kNoSocket;
  if (ConnectionCount() >= kMaxSockets)
    error = EMFILE;
  else
    fd = OpenSocket(error, false, false, port);
  if (fd != platform::kNoSocket) {
    Record r = AddConnection(id, fd, 0, 0, false);
    error = platform::ListenOn(fd);
    r->state = error == 0 ? SOCK_LISTENING : SOCK_ERROR;
  }
  if (OnListen) OnListen(id, error);
  if (error != 0) Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(error), 0);
}

// One reception; true when something was taken (more may wait), false when nothing was there
// or the connection ended.
bool TMplSocket::ReadSocket(const Record& r) {
  std::uint8_t block[socketConnecStruct::kBlockSize];
  int error = 0;
  long n = platform::ReceiveBytes(r->fd, block, sizeof block, error);
  if (n > 0) {
    if (r->state == SOCK_CLOSING) return true;  // our side is closed: late data is dropped
    Notify(MSG_SOCK_EVENT, static_cast<std::uintptr_t>(r->socket), kSockEventRead);
    {
      std::lock_guard lock(lock_);
      std::memcpy(r->receiveBlock.data(), block, static_cast<std::size_t>(n));
      r->receiveLength = static_cast<std::int32_t>(n);
      ++r->readCount;
      if (!OnRead) {
        r->dataReady = true;
        changed_.notify_all();
      }
    }
    if (OnRead) OnRead(r->socket, block, static_cast<std::int32_t>(n));
    if (notifications_) Notify(MSG_SOCK_RECEIVED, static_cast<std::uintptr_t>(r->socket), n);
    return true;
  }
  if (n == 0 && r->udp) return true;  // an empty datagram
  if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return false;
  if (r->udp) {
    // e.g. the peer's port is closed: reported, the socket stays usable
    Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(error), 0);
    return false;
  }
  ConnectionClosed(r, n == 0 ? 0 : error);  // end of stream, or a reset
  return false;
}

// Takes in what has arrived so far, as any reception, and has the owner forget it. Bounded, so
// a peer that sends without pause cannot hold the thread here.
void TMplSocket::DropInput(const Record& r) {
  constexpr int kMaxReads = 64;
  for (int i = 0; i < kMaxReads && !r->removed && ReadSocket(r); ++i) {
  }
  if (!r->removed && OnDropInput) OnDropInput(r->socket);
}

void TMplSocket::AcceptOn(const Record& listener) {
  std::uint32_t peerAddress = 0;
  std::uint16_t peerPort = 0;
  int error = 0;
  int fd = platform::AcceptConnection(listener->fd, peerAddress, peerPort, error);
  if (fd == platform::kNoSocket) {
    if (error != EAGAIN && error != EWOULDBLOCK) Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(error), 0);
    return;
  }
  Notify(MSG_SOCK_EVENT, static_cast<std::uintptr_t>(listener->socket), kSockEventAccept);
  if (ConnectionCount() >= kMaxSockets) {
    platform::CloseIpSocket(fd);
    Notify(MSG_SOCK_ERROR, EMFILE, 0);
    return;
  }
  SocketId id = NewSocketId();
  Record r = AddConnection(id, fd, peerAddress, peerPort, false);
  r->localAddress = listener->localAddress;
  r->localPort = listener->localPort;
  r->state = SOCK_CONNECTED;
  if (OnConnect) OnConnect(id, 0);
}

void TMplSocket::ConnectionClosed(const Record& r, int error) {
  SocketId socket = r->socket;
  RemoveConnection(socket);
  if (OnClose) OnClose(socket, error);
  Notify(MSG_SOCK_EVENT, static_cast<std::uintptr_t>(socket), kSockEventClosed);
}

int TMplSocket::OpenSocket(int& error, bool udp, bool broadcast, std::uint16_t port) {
  int fd = platform::OpenIpSocket(udp, error);
  if (fd == platform::kNoSocket) return fd;
  if (udp && broadcast) error = platform::EnableBroadcast(fd);
  if (error == 0) {
    if (udp) {
      // Controllers answer to a fixed range of ports: the first free one from 65000 down.
      for (std::uint16_t p = kFirstUdpPort; p >= kLastUdpPort; --p) {
        error = platform::BindAnyAddress(fd, p);
        if (error == 0) break;
      }
    } else {
      // A port that is taken is a failure, never a silent move to another port.
      error = platform::BindAnyAddress(fd, port);
    }
  }
  if (error != 0) {
    platform::CloseIpSocket(fd);
    return platform::kNoSocket;
  }
  return fd;
}

TMplSocket::Record TMplSocket::AddConnection(SocketId id, int fd, std::uint32_t remoteAddress,
                                             std::uint16_t remotePort, bool udp) {
  auto r = std::make_shared<socketConnecStruct>();
  r->socket = id;
  r->fd = fd;
  r->udp = udp;
  r->address = remoteAddress;
  r->port = remotePort;
  r->remoteAddress = remoteAddress;
  r->remotePort = remotePort;
  platform::GetLocalAddress(fd, r->localAddress, r->localPort);
  std::lock_guard lock(lock_);
  connections_.push_back(r);
  return r;
}

int TMplSocket::RemoveConnection(SocketId socket) {
  std::int32_t index = -1;
  Record r;
  {
    std::lock_guard lock(lock_);
    r = FindConnection(socket, &index);
    if (!r) return -1;
    connections_.erase(connections_.begin() + index);
    r->removed = true;
    r->hasDeadline = false;
    changed_.notify_all();
  }
  platform::CloseIpSocket(r->fd);
  r->fd = -1;
  FailSends(r, ECONNABORTED);
  return 0;
}

// ---- sending ----

void TMplSocket::PumpSends() {
  while (queuedSends_ > 0 && Running()) {
    --queuedSends_;
    std::int32_t socket = kNoSocketId;
    std::int32_t length = TSendRing::kBlockSize;
    socketConnecStruct::QueuedBlock block;
    block.data.resize(TSendRing::kBlockSize);
    int popped;
    {
      std::lock_guard lock(lock_);
      popped = ring_.PopSend(&socket, &length, block.data.data(), &block.dropInput);
    }
    if (popped != 0) {
      Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(-1), 0);
      continue;
    }
    block.data.resize(static_cast<std::size_t>(length));
    Record r = FindConnection(socket);
    if (!r || (r->state != SOCK_CONNECTED && r->state != SOCK_CONNECTING)) {
      // Gone, failed or closing: said so, not dropped in silence.
      if (r) {
        std::lock_guard lock(lock_);
        if (r->sendsQueued > 0) --r->sendsQueued;
      }
      ReportSent(socket, length, ENOTCONN);
      continue;
    }
    r->sendQueue.push_back(std::move(block));
    // A connecting socket sends once it is connected and writable.
    if (r->sendQueue.size() == 1 && r->state == SOCK_CONNECTED) TrySend(r);
  }
}

void TMplSocket::TrySend(const Record& r) {
  while (!r->sendQueue.empty() && !r->removed) {
    if (r->sendQueueSent == 0 && r->sendQueue.front().dropInput) {
      r->sendQueue.front().dropInput = false;
      DropInput(r);  // a connection that ends here fails the block
      continue;
    }
    int error = SendFront(r);
    if (error == EAGAIN) return;  // the rest goes when the socket is writable, or the deadline ends it
    if (error != 0) {
      r->state = SOCK_ERROR;
      Notify(MSG_SOCK_ERROR, static_cast<std::uintptr_t>(error), 0);
      FailSends(r, error);
      return;
    }
    FinishSend(r, 0);
  }
}

// Sends what is left of the socket's oldest block: 0 when all of it went, EAGAIN when the
// socket buffer is full, else the errno. Every bit of progress restarts the deadline.
int TMplSocket::SendFront(const Record& r) {
  const std::vector<std::uint8_t>& block = r->sendQueue.front().data;
  const auto length = static_cast<std::int32_t>(block.size());
  do {
    int error = 0;
    long n = platform::SendBytes(r->fd, block.data() + r->sendQueueSent,
                                 static_cast<std::size_t>(length - r->sendQueueSent), r->udp ? r->remoteAddress : 0,
                                 r->udp ? r->remotePort : 0, error);
    if (n < 0) {
      if (error != EAGAIN && error != EWOULDBLOCK) return error;
      if (!r->hasDeadline) SetDeadline(r, sendTimeoutMs_);
      return EAGAIN;
    }
    r->sendQueueSent += static_cast<std::int32_t>(n);
    SetDeadline(r, sendTimeoutMs_);
    if (r->udp) break;  // a datagram goes whole or not at all
  } while (r->sendQueueSent < length);
  return 0;
}

// The socket's oldest block is done: sent (0) or failed.
void TMplSocket::FinishSend(const Record& r, int error) {
  const auto length = static_cast<std::int32_t>(r->sendQueue.front().data.size());
  r->sendQueue.pop_front();
  r->sendQueueSent = 0;
  if (r->sendQueue.empty()) r->hasDeadline = false;
  {
    std::lock_guard lock(lock_);
    if (r->sendsQueued > 0) --r->sendsQueued;
  }
  if (error == 0 && notifications_) Notify(MSG_SOCK_SENT, static_cast<std::uintptr_t>(r->socket), length);
  ReportSent(r->socket, length, error);
}

void TMplSocket::FailSends(const Record& r, int error) {
  while (!r->sendQueue.empty()) FinishSend(r, error);
}

void TMplSocket::ReportSent(SocketId socket, std::int32_t length, int error) {
  if (Running() && OnSent) OnSent(socket, length, error);
}
