/*
 * Exercises TMplSocket, a socket thread that runs TCP and UDP sockets and reports through
 * closures, against loopback peers from the fixture. A Recorder is attached to every closure and
 * keeps each report under a mutex, so a test can wait for one kind of report on one socket or
 * check the order of all reports for a socket. Connected bundles a listener, a recorder and a
 * thread, and blocks until a TCP connection is both reported and accepted. The tests drive sends,
 * input drops, closes, timeouts, listening, the socket limit and the owner's posted notifications.
 * They check the closures' reports and the thread's own queries such as GetSocketState and
 * ConnectionCount.
 */
#include "comm/net/mpl_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/comm/loopback_fixture.h"

namespace {

// What the closures of a socket thread reported, in order.
struct Report {
  char kind;  // 'c' connect, 'x' close, 'l' listen, 'r' read, 's' sent, 'd' input dropped
  SocketId socket;
  int value;  // error, or length for reads
  std::string data;
};

// Declared before the socket thread it listens to, so that it outlives the thread.
class Recorder {
 public:
  // Replaces the thread's closures with ones that capture this, so the Recorder must outlive every
  // closure call. With withRead false, OnRead is left as it was, which lets a test wait for data
  // with WaitData instead.
  void Attach(TMplSocket& s, bool withRead = true) {
    s.OnConnect = [this](SocketId id, int e) { Add({'c', id, e, {}}); };
    s.OnClose = [this](SocketId id, int e) { Add({'x', id, e, {}}); };
    s.OnListen = [this](SocketId id, int e) { Add({'l', id, e, {}}); };
    s.OnSent = [this](SocketId id, std::int32_t, int e) { Add({'s', id, e, {}}); };
    s.OnDropInput = [this](SocketId id) { Add({'d', id, 0, {}}); };
    if (withRead)
      s.OnRead = [this](SocketId id, const std::uint8_t* d, std::int32_t n) {
        // The bytes are copied into the report so the record does not depend on the buffer after
        // the closure returns. value keeps the length: a read of "reply" gives value 5 and data
        // "reply".
        Add({'r', id, n, std::string(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n))});
      };
  }

  // The first report of that kind for that socket, waiting up to timeoutMs for it.
  std::optional<Report> WaitFor(char kind, SocketId socket, int timeoutMs = kLoopbackWaitMs) {
    std::unique_lock lock(mutex_);
    std::optional<Report> found;
    // The predicate is checked before the first wait and after each notify from Add, and it
    // rescans all reports from the start, so a report added before the call is found at once. A
    // timeoutMs of 0 makes it a single check, as the stalled-socket test uses.
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (const Report& r : reports_)
        if (r.kind == kind && r.socket == socket) return found = r, true;
      return false;
    });
    // An empty optional means the timeout passed with no matching report.
    return found;
  }

  int Count(char kind) {
    std::lock_guard lock(mutex_);
    int n = 0;
    // The comparison adds 1 for each match and 0 otherwise.
    for (const Report& r : reports_) n += r.kind == kind;
    return n;
  }

  bool Has(char kind, SocketId socket, int value) {
    std::lock_guard lock(mutex_);
    for (const Report& r : reports_)
      if (r.kind == kind && r.socket == socket && r.value == value) return true;
    return false;
  }

  // The kinds reported for that socket, in order, with each read's bytes shown as 'r'.
  std::string Kinds(SocketId socket) {
    std::lock_guard lock(mutex_);
    std::string kinds;
    for (const Report& r : reports_)
      if (r.socket == socket) kinds += r.kind == 'r' ? std::string(r.data.size(), 'r') : std::string(1, r.kind);
    return kinds;
  }

  std::string ReadData(SocketId socket) {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const Report& r : reports_)
      if (r.kind == 'r' && r.socket == socket) all += r.data;
    return all;
  }

 private:
  void Add(Report r) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(r));
    // Notifying while holding the lock wakes every WaitFor, and each one rescans for its own kind
    // and socket.
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Report> reports_;
};

// A socket thread with a TCP connection to a listener on 127.0.0.1.
struct Connected {
  TcpListener listener;
  Recorder recorder;
  // Declared after recorder so it is destroyed first, which stops the thread before the Recorder
  // its closures point to is destroyed.
  TMplSocket thread;
  SocketId socket = kNoSocketId;
  int peer = -1;

  Connected() {
    recorder.Attach(thread);
    // The result is not checked here; a failure shows up as a missing or nonzero connect report,
    // and the next line throws on that.
    thread.CreateSocket(kLoopback, listener.Port(), &socket);
    auto r = recorder.WaitFor('c', socket);
    if (!r || r->value != 0) throw std::runtime_error("no connection");
    // Tests that close the accepted descriptor themselves set peer to -1, so the destructor is not
    // handed that descriptor again.
    peer = listener.Accept();
  }
  ~Connected() { CloseFd(peer); }
};

// Views the string's own bytes as unsigned, with no copy, so the string must live until SendData
// returns.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t Length(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

}  // namespace

TEST(MplSocket, ConnectsSendsAndReceivesOverTcp) {
  Connected c;
  EXPECT_EQ(c.thread.GetSocketState(c.socket), SOCK_CONNECTED);
  std::string frame = "\x5A\x05\x00\x98\x62\xFF";
  ASSERT_EQ(c.thread.SendData(c.socket, Bytes(frame), Length(frame)), 0);
  EXPECT_EQ(ReceiveExactly(c.peer, frame.size()), frame);
  auto sent = c.recorder.WaitFor('s', c.socket);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->value, 0);

  SendAll(c.peer, "reply");
  // Received bytes may arrive in several reads; ReadData joins them, so the wait is on the whole
  // text.
  EXPECT_TRUE(WaitUntil([&] { return c.recorder.ReadData(c.socket) == "reply"; }));
}

TEST(MplSocket, DropInputAndSendDropsExactlyWhatCameBeforeTheBlock) {
  // More than one reception waits when the request is made: all of it is taken in and dropped
  // before the block goes out, and the answer comes after the drop.
  Connected c;
  // The 3000 bytes are waiting at the socket before the drop request is made, which is the case
  // the test name describes.
  SendAll(c.peer, std::string(3000, 's'));
  ASSERT_TRUE(WaitUntilDelivered(c.peer));
  ASSERT_EQ(c.thread.DropInputAndSend(c.socket, Bytes("req"), 3), 0);
  EXPECT_EQ(ReceiveExactly(c.peer, 3), "req");
  ASSERT_TRUE(c.recorder.WaitFor('s', c.socket));
  SendAll(c.peer, "answer");
  EXPECT_TRUE(WaitUntil([&] { return c.recorder.ReadData(c.socket).size() == 3006; }));
  // The expected order is: the connect, then all 3000 waiting bytes still passing through OnRead,
  // then one drop report and the sent report, and only then the 6 bytes of "answer". That is 1 +
  // 3000 + 2 + 6 = 3009 characters.
  EXPECT_EQ(c.recorder.Kinds(c.socket), "c" + std::string(3000, 'r') + "ds" + std::string(6, 'r'));
}

TEST(MplSocket, DropInputAndSendOnAnEndedStreamReportsTheBlockFailed) {
  Connected c;
  SendAll(c.peer, "stale");
  ASSERT_TRUE(WaitUntilDelivered(c.peer));
  CloseFd(c.peer);
  c.peer = -1;
  // The call itself succeeds because it only queues the request; the failure on the ended stream
  // arrives later as a nonzero sent report.
  ASSERT_EQ(c.thread.DropInputAndSend(c.socket, Bytes("req"), 3), 0);
  auto sent = c.recorder.WaitFor('s', c.socket);
  ASSERT_TRUE(sent);
  EXPECT_NE(sent->value, 0);
  EXPECT_TRUE(c.recorder.WaitFor('x', c.socket));
}

TEST(MplSocket, RefusedConnectRemovesTheRecord) {
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  SocketId socket = kNoSocketId;
  ASSERT_EQ(thread.CreateSocket(kLoopback, ClosedTcpPort(), &socket), 0);
  auto r = recorder.WaitFor('c', socket);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, kIdConnectionRefused);
  // The refused record is gone, and a query on its id gives SOCK_ERROR.
  EXPECT_EQ(thread.GetSocketState(socket), SOCK_ERROR);  // no longer served
  EXPECT_EQ(thread.ConnectionCount(), 0);
  EXPECT_EQ(recorder.Count('x'), 0);  // a failed attempt is not a close
  // Connecting the removed id again is refused with the generic error instead of reviving the
  // record.
  EXPECT_EQ(thread.ConnectSocket(socket), kIdGenericSocketError);
}

TEST(MplSocket, UnansweredConnectTimesOutAndIsClosed) {
  UnansweredListener silent;
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  // A 300 ms limit keeps the test short; the silent listener never completes the handshake.
  thread.SetConnectTimeout(300);
  SocketId socket = kNoSocketId;
  thread.CreateSocket(kLoopback, silent.Port(), &socket);
  // Waiting for SOCK_CONNECTING first ensures the connect report comes from the timeout and not
  // from an immediate failure.
  ASSERT_TRUE(WaitUntil([&] { return thread.GetSocketState(socket) == SOCK_CONNECTING; }));
  auto r = recorder.WaitFor('c', socket);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, kIdNetworkAccessTimeout);
  EXPECT_EQ(thread.ConnectionCount(), 0);
}

TEST(MplSocket, CloseOfConnectedSocketWaitsForThePeer) {
  Connected c;
  ASSERT_EQ(c.thread.CloseSocket(c.socket), 0);
  // The peer sees end of stream at once, but the record stays in SOCK_CLOSING with no close report
  // until the peer closes its side too.
  ASSERT_TRUE(SeesEndOfStream(c.peer));
  EXPECT_EQ(c.thread.GetSocketState(c.socket), SOCK_CLOSING);
  EXPECT_EQ(c.recorder.Count('x'), 0);
  CloseFd(c.peer);
  c.peer = -1;
  auto closed = c.recorder.WaitFor('x', c.socket);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->value, 0);
  EXPECT_EQ(c.thread.ConnectionCount(), 0);
}

TEST(MplSocket, CloseOfConnectingSocketRemovesItAtOnce) {
  UnansweredListener silent;
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  SocketId socket = kNoSocketId;
  thread.CreateSocket(kLoopback, silent.Port(), &socket);
  ASSERT_TRUE(WaitUntil([&] { return thread.GetSocketState(socket) == SOCK_CONNECTING; }));
  thread.CloseSocket(socket);
  auto closed = recorder.WaitFor('x', socket);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->value, 0);
  EXPECT_EQ(thread.ConnectionCount(), 0);
  // A socket closed while still connecting gets a close report with value 0 and never a connect
  // report.
  EXPECT_EQ(recorder.Count('c'), 0);
}

TEST(MplSocket, PeerThatClosesIsReported) {
  Connected c;
  SendAll(c.peer, "last words");
  CloseFd(c.peer);
  c.peer = -1;
  auto closed = c.recorder.WaitFor('x', c.socket);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->value, 0);
  // Data the peer sent just before closing is delivered before the close report, and the record is
  // then gone (SOCK_ERROR).
  EXPECT_EQ(c.recorder.ReadData(c.socket), "last words");
  EXPECT_EQ(c.thread.GetSocketState(c.socket), SOCK_ERROR);
}

TEST(MplSocket, SendBlockSizeAndFullRing) {
  // Hold the socket thread inside a closure so that blocks pile up in the ring.
  std::mutex gateMutex;
  std::condition_variable gateCv;
  bool open = false, held = false;
  Connected c;
  // Replaces the recorder's OnRead after connecting. The first read parks the socket thread inside
  // this closure until open is set, or for at most 5 s.
  c.thread.OnRead = [&](SocketId, const std::uint8_t*, std::int32_t) {
    std::unique_lock lock(gateMutex);
    held = true;
    gateCv.notify_all();
    gateCv.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
  };
  SendAll(c.peer, "x");
  {
    std::unique_lock lock(gateMutex);
    // Blocks until the thread is held, so every SendData below can only queue.
    ASSERT_TRUE(gateCv.wait_for(lock, std::chrono::seconds(3), [&] { return held; }));
  }

  std::string big(1025, 'b');
  // A block of 1025 bytes is refused outright; 1024 is the largest accepted.
  EXPECT_EQ(c.thread.SendData(c.socket, Bytes(big), 1025), -1);
  std::string expected;
  for (int i = 0; i < 31; ++i) {
    std::string block(1024, static_cast<char>('A' + i % 26));
    ASSERT_EQ(c.thread.SendData(c.socket, Bytes(block), 1024), 0) << i;
    expected += block;
  }
  // With the thread held, 31 blocks of 1024 bytes fill the ring, and even a 1-byte block is
  // refused.
  EXPECT_EQ(c.thread.SendData(c.socket, Bytes(big), 1), -1);  // full until the thread takes one
  {
    std::lock_guard lock(gateMutex);
    open = true;
  }
  // Notifying after the lock is released lets the parked closure return, and the thread then
  // drains the queued blocks in order.
  gateCv.notify_all();

  EXPECT_EQ(ReceiveExactly(c.peer, expected.size()), expected);
  EXPECT_TRUE(WaitUntil([&] { return c.recorder.Count('s') == 31; }));
  // Once all 31 sent reports are in, the ring has room again. Only the first byte of big ('b') is
  // sent.
  EXPECT_EQ(c.thread.SendData(c.socket, Bytes(big), 1), 0);
  EXPECT_EQ(ReceiveExactly(c.peer, 1), "b");
}

TEST(MplSocket, BlockForASocketThatIsGoneIsReportedNotDropped) {
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  std::string block = "abc";
  // SendData on an unknown id still returns 0 because it only queues. The failure comes back as a
  // nonzero sent report rather than the block disappearing.
  ASSERT_EQ(thread.SendData(4242, Bytes(block), 3), 0);
  auto sent = recorder.WaitFor('s', 4242);
  ASSERT_TRUE(sent);
  EXPECT_NE(sent->value, 0);
}

TEST(MplSocket, ListenAcceptsConnections) {
  Recorder recorder;
  TMplSocket server;
  recorder.Attach(server);
  SocketId listener = kNoSocketId;
  // Port 0 lets the system pick a free port, which GetLocalAddress then reads back for the client.
  server.ListenSocket(0, &listener);
  auto listened = recorder.WaitFor('l', listener);
  ASSERT_TRUE(listened);
  ASSERT_EQ(listened->value, 0);
  EXPECT_EQ(server.GetSocketState(listener), SOCK_LISTENING);
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  ASSERT_TRUE(server.GetLocalAddress(listener, address, port));

  Recorder clientRecorder;
  TMplSocket client;
  clientRecorder.Attach(client);
  SocketId socket = kNoSocketId;
  client.CreateSocket(kLoopback, port, &socket);
  auto connected = clientRecorder.WaitFor('c', socket);
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->value, 0);
  // Two connections: the listening socket and the one it accepted.
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 2; }));
  // The accept is counted before its notification is delivered on the socket thread.
  EXPECT_TRUE(WaitUntil([&] { return recorder.Count('c') == 1; }));

  // The listening port is taken: a second listen on it fails instead of moving elsewhere.
  SocketId second = kNoSocketId;
  server.ListenSocket(port, &second);
  auto refused = recorder.WaitFor('l', second);
  ASSERT_TRUE(refused);
  // The second listen gets EADDRINUSE and leaves a record in SOCK_ERROR.
  EXPECT_EQ(refused->value, EADDRINUSE);
  EXPECT_EQ(server.GetSocketState(second), SOCK_ERROR);
}

TEST(MplSocket, ThirtyThirdSocketIsRefused) {
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  std::vector<SocketId> ids(33);
  // Thirty-three listens on system-chosen ports, so only the socket limit can make one fail.
  for (SocketId& id : ids) thread.ListenSocket(0, &id);
  for (int i = 0; i < 32; ++i) {
    auto r = recorder.WaitFor('l', ids[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 0);
  }
  auto last = recorder.WaitFor('l', ids[32]);
  ASSERT_TRUE(last);
  // The 33rd is refused with EMFILE, and 32 records remain.
  EXPECT_EQ(last->value, EMFILE);
  EXPECT_EQ(thread.ConnectionCount(), 32);

  SocketId created = kNoSocketId;
  thread.CreateSocket(kLoopback, 1, &created);
  auto failed = recorder.WaitFor('c', created);
  ASSERT_TRUE(failed);
  // When the table is full, a connect fails with the generic error through its connect report.
  EXPECT_EQ(failed->value, kIdGenericSocketError);
}

TEST(MplSocket, UdpSocketsTakePortsFromTheTopOfTheirRange) {
  UdpPeer peer;
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  // SetUdp applies to the sockets created after it, so both a and b below are datagram sockets.
  thread.SetUdp(true);
  SocketId a = kNoSocketId, b = kNoSocketId;
  thread.CreateSocket(kLoopback, peer.Port(), &a);
  thread.CreateSocket(kLoopback, peer.Port(), &b);
  auto ca = recorder.WaitFor('c', a), cb = recorder.WaitFor('c', b);
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(ca->value, 0);
  EXPECT_EQ(cb->value, 0);
  std::uint32_t address = 0;
  std::uint16_t portA = 0, portB = 0;
  ASSERT_TRUE(thread.GetLocalAddress(a, address, portA));
  ASSERT_TRUE(thread.GetLocalAddress(b, address, portB));
  // Other test programs may hold some of the range: the two ports are its top free ones.
  EXPECT_GE(portA, 64900);
  EXPECT_LE(portA, 65000);
  EXPECT_NE(portA, portB);
  EXPECT_GE(portB, 64900);

  std::string datagram = "ping";
  thread.SendData(a, Bytes(datagram), 4);
  std::uint16_t from = 0;
  EXPECT_EQ(peer.Receive(&from), "ping");
  // The peer sees the datagram coming from the port GetLocalAddress reported for a.
  EXPECT_EQ(from, portA);
  peer.SendTo(portA, "pong");
  EXPECT_TRUE(WaitUntil([&] { return recorder.ReadData(a) == "pong"; }));

  // Closing a datagram socket has no peer to wait for.
  thread.CloseSocket(a);
  // A datagram socket reports its close without waiting for the peer.
  EXPECT_TRUE(recorder.WaitFor('x', a));
}

TEST(MplSocket, BroadcastSocketIsConnectedAtOnce) {
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  thread.SetBroadcast(true);  // without UDP it stays off
  EXPECT_FALSE(thread.IsBroadcast());
  thread.SetUdp(true);
  thread.SetBroadcast(true);
  SocketId socket = kNoSocketId;
  // With broadcast on, address 0 and port 1001 give a socket reported as connected at once.
  thread.CreateSocket(0, 1001, &socket);
  auto r = recorder.WaitFor('c', socket);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, 0);
  EXPECT_EQ(thread.GetSocketState(socket), SOCK_CONNECTED);
  thread.SetUdp(false);
  // Turning UDP off also clears broadcast.
  EXPECT_FALSE(thread.IsBroadcast());
}

TEST(MplSocket, CreateByName) {
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  EXPECT_EQ(TMplSocket::ResolveHost("localhost"), kLoopback);
  EXPECT_EQ(TMplSocket::ResolveHost("127.0.0.1"), kLoopback);
  // An empty host name is refused at once: no record is created and no connect report is made, as
  // the next three lines check.
  EXPECT_EQ(thread.CreateSocketByName("", 1001), kIdInvalidNetworkUrl);
  EXPECT_EQ(thread.SyncSocket(kNoSocketId), -1);
  EXPECT_EQ(thread.ConnectionCount(), 0);
  EXPECT_EQ(recorder.Count('c'), 0);

  TcpListener listener;
  SocketId socket = kNoSocketId;
  ASSERT_EQ(thread.CreateSocketByName("localhost", listener.Port(), &socket), 0);
  auto r = recorder.WaitFor('c', socket);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, 0);
}

TEST(MplSocket, SyncAndDataWaitsAreSeparate) {
  TcpListener listener;
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread, false);  // no OnRead: receptions are waited for with WaitData
  SocketId socket = kNoSocketId;
  thread.CreateSocket(kLoopback, listener.Port(), &socket);
  ASSERT_TRUE(recorder.WaitFor('c', socket));
  int peer = listener.Accept();

  // Every sync waits for the thread; none of them looks like received data. A sync waits only
  // 5 ms, which a loaded machine can miss: it is tried again until the thread answers.
  auto synced = [&] {
    // Up to 400 tries of 5 ms each, about 2 s, before the sync counts as unanswered.
    for (int i = 0; i < 400; ++i)
      if (thread.SyncSocket(socket) == 0) return true;
    return false;
  };
  EXPECT_TRUE(synced());
  EXPECT_TRUE(synced());
  // After two syncs, a data wait still times out, so a sync is never taken for received data.
  EXPECT_EQ(thread.WaitData(socket, 50), kIdCommunicationTimeout);

  SendAll(peer, "block");
  ASSERT_EQ(thread.WaitData(socket, 3000), 0);
  std::vector<std::uint8_t> block;
  ASSERT_TRUE(thread.GetReceived(socket, block));
  EXPECT_EQ(std::string(block.begin(), block.end()), "block");
  // GetReceived took the block, so the next wait times out again.
  EXPECT_EQ(thread.WaitData(socket, 50), kIdCommunicationTimeout);  // consumed

  // A waiter learns at once that its socket went away.
  CloseFd(peer);
  // Once the peer closes, WaitData returns -1 instead of waiting the full 3000 ms.
  EXPECT_EQ(thread.WaitData(socket, 3000), -1);
  EXPECT_FALSE(thread.GetReceived(socket, block));
}

TEST(MplSocket, OwnerGetsNotifications) {
  struct Posted {
    std::uint32_t msg;
    std::uintptr_t w;
    std::intptr_t l;
  };
  std::mutex mutex;
  std::vector<Posted> posted;
  auto has = [&](std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    std::lock_guard lock(mutex);
    for (const Posted& p : posted)
      if (p.msg == msg && p.w == w && p.l == l) return true;
    return false;
  };
  TcpListener listener;
  TMplSocket thread([&](std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    std::lock_guard lock(mutex);
    posted.push_back({m, w, l});
  });
  // Checked without waiting, so the thread must post MSG_SOCK_STARTED before its constructor
  // returns.
  EXPECT_TRUE(has(MSG_SOCK_STARTED, 0, 0));
  SocketId socket = kNoSocketId;
  thread.CreateSocket(kLoopback, listener.Port(), &socket);
  // The notification carries the socket id as its w value, and the event code as l.
  auto id = static_cast<std::uintptr_t>(socket);
  EXPECT_TRUE(WaitUntil([&] { return has(MSG_SOCK_EVENT, id, kSockEventConnected); }));
  int peer = listener.Accept();
  CloseFd(peer);
  EXPECT_TRUE(WaitUntil([&] { return has(MSG_SOCK_EVENT, id, kSockEventClosed); }));
}

TEST(MplSocket, DestroyedWhileBusy) {
  // The thread is stopped and joined while sockets connect, close, send and receive. What it
  // had open goes with it: the peer's connection ends, closed or not, and no descriptor is left.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    UnansweredListener silent;
    TcpListener listener;
    // The count is taken before the thread exists so that any descriptor the thread leaves open
    // shows at the end of the round.
    const int fdsBefore = OpenFdCount();
    int peer = -1;
    {
      Recorder recorder;
      TMplSocket thread;
      recorder.Attach(thread);
      SocketId a = kNoSocketId, b = kNoSocketId;
      thread.CreateSocket(kLoopback, silent.Port(), &a);
      thread.CreateSocket(kLoopback, listener.Port(), &b);
      peer = listener.Accept();
      ASSERT_GE(peer, 0);
      SendAll(peer, std::string(4000, 'z'));
      std::string block(1024, 'q');
      for (int i = 0; i < 5; ++i) thread.SendData(b, Bytes(block), 1024);
      // Even rounds also close b before destruction, so both the closing and the connected
      // teardown are covered.
      if (round % 2 == 0) thread.CloseSocket(b);
    }
    // The peer must reach end of stream whether or not b was closed, after reading whatever the
    // thread sent.
    EXPECT_TRUE(DrainsToEnd(peer));
    CloseFd(peer);
    EXPECT_EQ(OpenFdCount(), fdsBefore);
  }
}

TEST(MplSocket, APeerThatStopsReadingHoldsBackOnlyItsOwnSocket) {
  TcpListener listener;
  Recorder recorder;
  TMplSocket thread;
  recorder.Attach(thread);
  // Sends that make no progress for 500 ms fail, and the stalled connection is dropped.
  thread.SetSendTimeout(500);
  SocketId stalled = kNoSocketId, other = kNoSocketId;
  thread.CreateSocket(kLoopback, listener.Port(), &stalled);
  ASSERT_TRUE(recorder.WaitFor('c', stalled));
  int stalledPeer = listener.Accept();  // never reads
  thread.CreateSocket(kLoopback, listener.Port(), &other);
  ASSERT_TRUE(recorder.WaitFor('c', other));
  int otherPeer = listener.Accept();

  // Fill the stalled connection until its sends stop; then the other socket must still send.
  // Filling goes on until the stalled connection is dropped at its send deadline.
  const std::string block(1024, 'f');
  const std::string hello = "hello";
  bool otherSent = false;
  // Any new sent or close report means the socket thread is still making progress.
  auto progress = [&] { return recorder.Count('s') + recorder.Count('x'); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!recorder.WaitFor('x', stalled, 0) && std::chrono::steady_clock::now() < end) {
    // The block was queued, so filling goes on; only a refused block means the ring for stalled is
    // full.
    if (thread.SendData(stalled, Bytes(block), Length(block)) == 0) continue;
    const int before = progress();
    // A full ring with no progress for 200 ms means the thread is blocked on stalled. At that
    // point, and only once, the other socket must still send and be received.
    if (WaitUntil([&] { return progress() > before; }, 200) || otherSent) continue;
    ASSERT_EQ(thread.SendData(other, Bytes(hello), Length(hello)), 0);
    EXPECT_EQ(ReceiveExactly(otherPeer, hello.size()), hello);
    otherSent = true;
  }
  EXPECT_TRUE(otherSent);

  // The blocked send failed at its deadline, and the connection was dropped for it.
  auto closed = recorder.WaitFor('x', stalled, 0);
  ASSERT_TRUE(closed);
  // The drop carries ETIMEDOUT, and the sent report for the blocked block carries the same code.
  EXPECT_EQ(closed->value, ETIMEDOUT);
  EXPECT_TRUE(recorder.Has('s', stalled, ETIMEDOUT));
  EXPECT_EQ(thread.GetSocketState(other), SOCK_CONNECTED);
  CloseFd(stalledPeer);
  CloseFd(otherPeer);
}
