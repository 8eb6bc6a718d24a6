/*
 * Tests the server client over loopback TCP. The fixture connects a TMoxServerApi to a local
 * listener, and the test itself plays the server on the accepted socket: it reads each request and
 * writes hand-built replies while ExchangePacket runs on a separate std::async thread. Request
 * builds a fixed request, and Reply derives the answer from what the client actually sent, so the
 * sequence and command match unless a case spoils them. A second group runs the same client
 * against SimServer, which scripts one fault per exchange and prints its trace when a test failed.
 */
#include "comm/server/mox_server_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "comm/port/port_status.h"
#include "comm/server/server_reply.h"
#include "tests/comm/loopback_fixture.h"
#include "tests/support/sim/sim_server.h"

namespace {

// result and replyThreadId start nonzero so tests can tell whether the reply's values or the
// request's survived. maxReplyLength 200 is the bound that the "beyond the request's maximum" case
// crosses with 201.
TMoxPacket Request(std::uint32_t sequence, std::int32_t command = MOX_CMD_TRANSACTION) {
  TMoxPacket p{};
  p.size = kMoxPacketSize;
  p.command = command;
  p.sequence = sequence;
  p.result = 19095;
  p.replyThreadId = 77;
  p.station = 5;
  p.maxReplyLength = 200;
  p.dataLength = 3;
  p.data[0] = 0xAA;
  return p;
}

// The server's answer to a request: result 0 and `dataLength` reply bytes of 0x5A.
TMoxPacket Reply(const TMoxPacket& request, std::int32_t dataLength = 10) {
  // Starting from a copy keeps size, command, sequence and station equal to the request's. Only
  // the first dataLength bytes of the filled array count as reply data.
  TMoxPacket p = request;
  p.result = 0;
  p.replyThreadId = 0;  // a server that garbles a field only this process uses
  p.dataLength = dataLength;
  std::memset(p.data, 0x5A, sizeof p.data);
  return p;
}

// Serialises the object's raw bytes, so the wire layout is exactly the in-memory layout of
// TMoxPacket.
std::string Bytes(const TMoxPacket& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

TMoxPacket FromBytes(const std::string& s) {
  TMoxPacket p{};
  // A string shorter than the packet leaves the remaining fields at the zeros from
  // value-initialisation.
  std::memcpy(&p, s.data(), std::min(s.size(), sizeof p));
  return p;
}

// Byte-for-byte comparison, so the "copies nothing" checks catch a change anywhere, data array
// included.
bool SamePacket(const TMoxPacket& a, const TMoxPacket& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A client connected to a listener on 127.0.0.1; the test plays the server on `peer`.
struct ServerSession : ::testing::Test {
  TcpListener listener;
  TMoxServerApi client;
  // Stays -1 until SetUp accepts. Tests that close it themselves reset it to -1 before TearDown
  // runs.
  int peer = -1;

  // Connect must return 0 before Accept is called, so the listener has to queue the connection on
  // its own.
  void SetUp() override {
    client.IpAddress = kLoopback;
    client.Port = listener.Port();
    ASSERT_EQ(client.Connect(), 0);
    peer = listener.Accept();
    ASSERT_GE(peer, 0);
  }
  void TearDown() override { CloseFd(peer); }

  // Runs the exchange on its own thread, as the worker does, while the test answers.
  std::future<int> Exchange(TMoxPacket& packet, std::uint32_t timeoutMs = kLoopbackWaitMs) {
    // The packet is captured by reference. The caller must keep it alive and leave it alone until
    // get() returns, because the worker thread writes the reply into it.
    return std::async(std::launch::async, [this, &packet, timeoutMs] { return client.ExchangePacket(packet, timeoutMs); });
  }
  // Blocks until the client's whole request is read, which also orders the test: no reply is sent
  // before the request is out.
  TMoxPacket ReceiveRequest() { return FromBytes(ReceiveExactly(peer, kMoxPacketSize)); }
};

TEST_F(ServerSession, ReplySplitOverSeveralBlocksIsReassembled) {
  TMoxPacket packet = Request(1);
  auto result = Exchange(packet);
  TMoxPacket sent = ReceiveRequest();
  ASSERT_TRUE(SamePacket(sent, Request(1)));
  std::string reply = Bytes(Reply(sent));
  for (std::size_t at : {0, 1, 120, 375}) {
    // The ternary maps each start to a length: 0→1, 1→119, 120→255, 375→1. That is 376 bytes in
    // four pieces, one past the 375 that the short-reply test treats as incomplete.
    SendAll(peer, reply.substr(at, at == 0 ? 1 : at == 1 ? 119 : at == 120 ? 255 : 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // so the pieces tend to arrive apart
  }
  ASSERT_EQ(result.get(), 0);
  EXPECT_EQ(packet.result, 0);
  EXPECT_EQ(packet.dataLength, 10);
  EXPECT_EQ(packet.data[9], 0x5A);
  EXPECT_EQ(packet.replyThreadId, 77u) << "the reply's route is this process's own";
}

// Replies that are not the answer to the request: 19217, and the packet stays as it was.
TEST_F(ServerSession, ReplyThatIsNotTheRequestsIsRefusedAndCopiesNothing) {
  struct Case {
    const char* what;
    void (*spoil)(TMoxPacket&);
  };
  const Case cases[] = {
      {"size field", [](TMoxPacket& p) { p.size = 375; }},
      {"later sequence", [](TMoxPacket& p) { p.sequence += 1; }},
      {"command", [](TMoxPacket& p) { p.command = MOX_CMD_CLOSE; }},
      {"negative data length", [](TMoxPacket& p) { p.dataLength = -1; }},
      {"data length beyond the packet", [](TMoxPacket& p) { p.dataLength = kMoxPacketDataSize + 1; }},
      {"data length beyond the request's maximum", [](TMoxPacket& p) { p.dataLength = 201; }},
  };
  // Each case takes a fresh sequence, so a reply left over from an earlier case can never match
  // the current request.
  std::uint32_t sequence = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMoxPacket packet = Request(++sequence);
    const TMoxPacket before = packet;
    auto result = Exchange(packet);
    // The reply is built from the request as received, then spoiled in exactly one field, so that
    // field alone decides the refusal.
    TMoxPacket reply = Reply(ReceiveRequest());
    c.spoil(reply);
    SendAll(peer, Bytes(reply));
    EXPECT_EQ(result.get(), kMoxServerPacketInvalid);
    EXPECT_TRUE(SamePacket(packet, before));
  }
  // The data length may fill the packet when the request allows it.
  TMoxPacket packet = Request(++sequence);
  // Raising the bound to the full data area makes kMoxPacketDataSize the largest accepted length,
  // next to the refused kMoxPacketDataSize + 1 above.
  packet.maxReplyLength = kMoxPacketDataSize;
  auto result = Exchange(packet);
  SendAll(peer, Bytes(Reply(ReceiveRequest(), kMoxPacketDataSize)));
  EXPECT_EQ(result.get(), 0);
}

// A failure is taken whatever data length the server left in it; the packet keeps the
// request's length, and nothing of the reply's data counts.
TEST_F(ServerSession, AFailureReplyIsTakenWhateverItsDataLength) {
  // A nonzero result (19105) marks a failure. The data lengths include negative and oversized
  // values that a success reply would be refused for.
  std::uint32_t sequence = 20;
  for (std::int32_t dataLength : {3, 201, kMoxPacketDataSize + 1, -1}) {
    SCOPED_TRACE(dataLength);
    TMoxPacket packet = Request(++sequence);
    auto result = Exchange(packet);
    TMoxPacket reply = Reply(ReceiveRequest(), dataLength);
    reply.result = 19105;
    SendAll(peer, Bytes(reply));
    ASSERT_EQ(result.get(), 0);
    EXPECT_EQ(packet.result, 19105);
    // 3 is the request's dataLength, so the failure reply's length is not copied back.
    EXPECT_EQ(packet.dataLength, 3);
    EXPECT_EQ(packet.replyThreadId, 77u);
  }
}

// No exchange runs here. The test writes one byte short of a packet and reads it with ReadPacket
// directly.
TEST_F(ServerSession, ShortReplyIsHandedOutAsItIsWhenTheTimeRunsOut) {
  TMoxPacket sent = Request(1);
  SendAll(peer, Bytes(Reply(sent)).substr(0, 375));
  // Waiting until all 375 bytes are pending makes the 10 ms read return them as one block rather
  // than part of them.
  ASSERT_TRUE(WaitUntil([&] { return client.PendingBytes() == 375; }));
  const std::uint8_t* block = nullptr;
  std::int32_t length = 0;
  ASSERT_EQ(client.ReadPacket(&block, &length, 10), 0);
  EXPECT_EQ(length, 375);
  EXPECT_EQ(CheckServerReply(RequestKeyOf(sent), block, length), TServerReplyCheck::Invalid);
  EXPECT_EQ(client.ReadPacket(&block, &length, 10), kIdCommunicationTimeout) << "nothing is left";
}

TEST_F(ServerSession, LeftoversOfAnEarlierExchangeAreDropped) {
  // The junk is pending in the client before the request goes out, and the exchange still
  // succeeds, so it is not read as the start of the reply.
  SendAll(peer, "junk before the request");
  ASSERT_TRUE(WaitUntil([&] { return client.PendingBytes() > 0; }));
  TMoxPacket packet = Request(2);
  auto result = Exchange(packet);
  SendAll(peer, Bytes(Reply(ReceiveRequest())));
  EXPECT_EQ(result.get(), 0);
}

TEST_F(ServerSession, LateReplyIsNeverTakenForTheNextRequest) {
  TMoxPacket first = Request(1);
  // A 100 ms wait with no answer makes the first exchange give up.
  auto timedOut = Exchange(first, 100);
  TMoxPacket firstSent = ReceiveRequest();
  EXPECT_EQ(timedOut.get(), kMoxServerReplyTimeout);  // nothing answered yet

  TMoxPacket second = Request(2, MOX_CMD_TRANSACTION);
  second.data[0] = 0xBB;
  auto result = Exchange(second);
  TMoxPacket secondSent = ReceiveRequest();
  // The late answer to the first request comes just before the second's, in one block.
  SendAll(peer, Bytes(Reply(firstSent, 1)) + Bytes(Reply(secondSent, 2)));
  ASSERT_EQ(result.get(), 0);
  EXPECT_EQ(second.sequence, 2u);
  // A dataLength of 2 comes from the second reply. The first request's late reply (length 1)
  // arrives in the same block but is passed over.
  EXPECT_EQ(second.dataLength, 2);
}

TEST_F(ServerSession, DoubleReplyDoesNotAnswerTheNextRequest) {
  TMoxPacket first = Request(1);
  auto result = Exchange(first);
  TMoxPacket sent = ReceiveRequest();
  // The same reply arrives twice. The first copy completes the exchange, and the second must not
  // remain as an answer.
  SendAll(peer, Bytes(Reply(sent, 1)) + Bytes(Reply(sent, 1)));
  ASSERT_EQ(result.get(), 0);

  TMoxPacket second = Request(2);
  auto next = Exchange(second, 200);
  ReceiveRequest();  // and the server stays silent
  // Timing out proves the duplicate reply for sequence 1 was not accepted for sequence 2.
  EXPECT_EQ(next.get(), kMoxServerReplyTimeout);
}

TEST_F(ServerSession, ConnectionLostDuringTheExchange) {
  TMoxPacket packet = Request(1);
  auto result = Exchange(packet);
  ReceiveRequest();
  CloseFd(peer);
  // Reset so TearDown does not close the descriptor a second time.
  peer = -1;
  EXPECT_EQ(result.get(), kIdGenericSocketError);
  EXPECT_TRUE(WaitUntil([&] { return client.ServerState() == SERVER_DISCONNECTED; }));
  // Once the state is SERVER_DISCONNECTED, writing fails at once with the generic socket error.
  EXPECT_EQ(client.WritePacket(&packet, kMoxPacketSize), kIdGenericSocketError);
}

TEST_F(ServerSession, ConnectOnAConnectedClientOpensNoSecondSocket) {
  EXPECT_EQ(client.Connect(), 0);
  EXPECT_EQ(client.ConnectionCount(), 1);
  // No second connection reaches the listener within 100 ms, so Accept returns -1.
  EXPECT_EQ(listener.Accept(100), -1);
}

TEST_F(ServerSession, ReconnectRightAfterDisconnectMakesANewConnection) {
  EXPECT_EQ(client.Disconnect(), 0);
  TMoxPacket packet = Request(1);
  // Right after Disconnect, a write is refused rather than queued on the closing socket.
  EXPECT_EQ(client.WritePacket(&packet, kMoxPacketSize), kIdGenericSocketError) << "closing takes nothing";
  ASSERT_EQ(client.Connect(), 0);
  int second = listener.Accept();
  ASSERT_GE(second, 0);
  // The old connection's end of stream reaches the test's side only after the new connection is
  // accepted.
  EXPECT_TRUE(SeesEndOfStream(peer));
  CloseFd(peer);
  peer = second;
  EXPECT_TRUE(WaitUntil([&] { return client.ConnectionCount() == 1; }));
  // The old socket closing after the new one is up must not report a disconnect for the new one.
  EXPECT_EQ(client.ServerState(), SERVER_CONNECTED) << "the old connection's close changes nothing";

  auto result = Exchange(packet);
  SendAll(peer, Bytes(Reply(ReceiveRequest())));
  EXPECT_EQ(result.get(), 0);
}

TEST(ServerClient, StatesReachTheHandlerInOrder) {
  TcpListener listener;
  std::mutex mutex;
  std::vector<TServerState> seen;
  TMoxServerApi client;
  // The handler may run on a thread other than the test's, so the log is guarded by the mutex.
  client.OnStateChange = [&](TServerState s) {
    std::lock_guard lock(mutex);
    seen.push_back(s);
  };
  client.HostName = "localhost";  // no address: the name is looked up
  client.Port = listener.Port();
  ASSERT_EQ(client.Connect(), 0);
  EXPECT_EQ(client.ServerState(), SERVER_CONNECTED);
  int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  EXPECT_EQ(client.Disconnect(), 0);
  EXPECT_TRUE(SeesEndOfStream(peer));
  CloseFd(peer);
  EXPECT_TRUE(WaitUntil([&] { return client.ServerState() == SERVER_DISCONNECTED; }));
  std::lock_guard lock(mutex);
  // Each state is reported exactly once, in order: connected, then disconnected.
  EXPECT_EQ(seen, (std::vector<TServerState>{SERVER_CONNECTED, SERVER_DISCONNECTED}));
}

TEST(ServerClient, RefusedConnectionIsReportedEveryTime) {
  // The refusal comes back at once; an outcome that arrives before Connect has taken note of
  // its attempt must not be lost.
  TMoxServerApi client;
  client.IpAddress = kLoopback;
  client.Port = ClosedTcpPort();
  // Twenty tries give the race between an immediate refusal and Connect's own bookkeeping repeated
  // chances to show.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(client.Connect(), kIdConnectionRefused) << "attempt " << i;
    EXPECT_EQ(client.ServerState(), SERVER_FAILED);
    EXPECT_EQ(client.ConnectError(), kIdConnectionRefused);
  }
  EXPECT_EQ(client.ConnectionCount(), 0);
}

TEST(ServerClient, UnansweredConnectEndsWithTheTimeOutAndPumpsMeanwhile) {
  UnansweredListener listener;
  TMoxServerApi client;
  // The listener never completes the handshake, so only the 300 ms connect time-out ends the
  // attempt.
  client.SetConnectTimeout(300);
  client.IpAddress = kLoopback;
  client.Port = listener.Port();
  int pumped = 0;
  const auto caller = std::this_thread::get_id();
  // Pumps are counted only when they run on the thread that called Connect.
  client.PumpMessages = [&] { pumped += std::this_thread::get_id() == caller; };
  EXPECT_EQ(client.Connect(), kIdNetworkAccessTimeout);
  EXPECT_GT(pumped, 0) << "the caller's messages were pumped on its own thread";
  EXPECT_EQ(client.ServerState(), SERVER_FAILED);
  EXPECT_TRUE(WaitUntil([&] { return client.ConnectionCount() == 0; }));
}

TEST(ServerClient, NothingGoesOutWithoutAConnection) {
  TMoxServerApi client;
  TMoxPacket packet = Request(1);
  const std::uint8_t* block = nullptr;
  std::int32_t length = 0;
  EXPECT_EQ(client.WritePacket(&packet, kMoxPacketSize), kIdGenericSocketError);
  EXPECT_EQ(client.ReadPacket(&block, &length, 10), kIdGenericSocketError);
  EXPECT_EQ(client.ExchangePacket(packet, 10), kIdGenericSocketError);
  EXPECT_EQ(client.ServerState(), SERVER_DISCONNECTED);

  // The .invalid top-level domain is reserved and never resolves, so the name lookup fails and
  // Connect reports an invalid network URL.
  client.HostName = "no-such-host.invalid";
  client.Port = 1;
  EXPECT_EQ(client.Connect(), kIdInvalidNetworkUrl);
}

}  // namespace

// Against the simulated communication server of the test support.
namespace {

// Runs after TearDown, so the trace printed on failure includes the whole session.
struct SimServerSession : ::testing::Test {
  SimServer server;
  TMoxServerApi client;

  void SetUp() override {
    client.IpAddress = kLoopback;
    client.Port = server.Port();
    ASSERT_EQ(client.Connect(), 0);
  }
  ~SimServerSession() override {
    if (HasFailure()) std::fprintf(stderr, "server trace:\n%s", server.Trace().Text().c_str());
  }
};

TEST_F(SimServerSession, RepliesAndScriptedFaults) {
  server.SetResult(34);
  std::uint32_t sequence = 0;
  TMoxPacket packet = Request(++sequence);
  ASSERT_EQ(client.ExchangePacket(packet, kLoopbackWaitMs), 0);
  EXPECT_EQ(packet.result, 34);
  EXPECT_EQ(packet.replyThreadId, 77u);

  struct Case {
    const char* what;
    SimServerFault fault;
    std::uint32_t timeoutMs;
    int result;
  };
  // The cases run in order on one connection. "after a double" adds no fault (its times field is
  // 0) and checks that the double's extra reply does not answer the next request. "closed" comes
  // last because it ends the connection.
  const Case cases[] = {
      {"split", {SimServerFault::Kind::Split, 1, 375, -1, 20}, kLoopbackWaitMs, 0},
      {"double", {SimServerFault::Kind::Double}, kLoopbackWaitMs, 0},
      {"after a double", {SimServerFault::Kind::Silence, 0}, kLoopbackWaitMs, 0},
      {"a later sequence", {SimServerFault::Kind::WrongSequence, 1, 375, +1}, kLoopbackWaitMs, kMoxServerPacketInvalid},
      {"an earlier sequence only", {SimServerFault::Kind::WrongSequence, 1, 375, -1}, 300, kMoxServerReplyTimeout},
      {"silence", {SimServerFault::Kind::Silence}, 300, kMoxServerReplyTimeout},
      {"closed", {SimServerFault::Kind::Close}, kLoopbackWaitMs, kIdGenericSocketError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only faults with a positive times field are scripted. The others leave the server answering
    // normally.
    if (c.fault.times > 0) server.AddFault(c.fault);
    packet = Request(++sequence);
    const TMoxPacket before = packet;
    EXPECT_EQ(client.ExchangePacket(packet, c.timeoutMs), c.result);
    // On success the packet holds the reply; only failed exchanges must leave it exactly as sent.
    if (c.result != 0) {
      EXPECT_TRUE(SamePacket(packet, before));
    }
  }
  EXPECT_TRUE(WaitUntil([&] { return client.ServerState() == SERVER_DISCONNECTED; }));
}

}  // namespace
