#include "comm/net/esc_comm.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "tests/comm/loopback_fixture.h"

namespace {

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string ReceiveText(TEscComm& channel, std::int32_t n, StatusCode* result, std::int32_t timeoutMs = 10000) {
  std::string out(static_cast<std::size_t>(n), '\0');
  *result = channel.Receive(reinterpret_cast<std::uint8_t*>(out.data()), &n, timeoutMs);
  return out;
}

StatusCode SendText(TEscComm& channel, const std::string& text) {
  std::int32_t n = static_cast<std::int32_t>(text.size());
  return channel.Send(Bytes(text), &n);
}

// A channel connected over TCP to a listener on 127.0.0.1, and the peer's end.
struct TcpChannel {
  TcpListener listener;
  TEscComm channel;
  int peer = -1;

  TcpChannel() {
    channel.ip = "127.0.0.1";
    channel.port = listener.Port();
    channel.pcpsMoxTransmitTimeout = 2000;
    if (channel.Connect() != 0 || !channel.IsConnected()) throw std::runtime_error("no connection");
    peer = listener.Accept();
  }
  ~TcpChannel() { CloseFd(peer); }
};

}  // namespace

TEST(EscComm, RequestAndReplyOverTcp) {
  TcpChannel t;
  std::string frame = "\x5A\x05\x00\x98\x62\xFF";
  EXPECT_EQ(SendText(t.channel, frame), 0);
  EXPECT_EQ(t.channel.SendResult(), 0);
  EXPECT_EQ(ReceiveExactly(t.peer, frame.size()), frame);

  SendAll(t.peer, std::string("\x5A\x05\x00\x00\xFA\xFF", 6));
  StatusCode r;
  EXPECT_EQ(ReceiveText(t.channel, 6, &r), std::string("\x5A\x05\x00\x00\xFA\xFF", 6));
  EXPECT_EQ(r, 0);
}

TEST(EscComm, SplitReplyIsJoined) {
  TcpChannel t;
  auto reader = std::async(std::launch::async, [&] {
    StatusCode r;
    std::string got = ReceiveText(t.channel, 10, &r);
    return std::make_pair(r, got);
  });
  SendAll(t.peer, "01234");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the halves arrive apart
  SendAll(t.peer, "56789");
  auto [r, got] = reader.get();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(got, "0123456789");
}

TEST(EscComm, MergedRepliesAreTakenOneByOne) {
  TcpChannel t;
  SendAll(t.peer, "firstSECOND");
  ASSERT_TRUE(WaitUntil([&] { return t.channel.ReceivedCount() == 11; }));
  StatusCode r;
  EXPECT_EQ(ReceiveText(t.channel, 5, &r), "first");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(t.channel.ReceivedCount(), 6);  // the rest waits at the front
  EXPECT_EQ(ReceiveText(t.channel, 6, &r), "SECOND");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ReceiveText(t.channel, 1, &r, 50), std::string(1, '\0'));
  EXPECT_EQ(r, kIdFrameReceptionTimeout);
}

TEST(EscComm, FlushDropsWhatWaits) {
  TcpChannel t;
  SendAll(t.peer, "stale");
  ASSERT_TRUE(WaitUntil([&] { return t.channel.ReceivedCount() == 5; }));
  // The flush's sync with the socket thread is bounded by a few milliseconds, which a loaded
  // machine can overrun (16038); nothing new arrives meanwhile, so it is simply asked again.
  EXPECT_TRUE(WaitUntil([&] { return t.channel.Flush() == 0; }));
  EXPECT_EQ(t.channel.ReceivedCount(), 0);
  SendAll(t.peer, "fresh");
  StatusCode r;
  EXPECT_EQ(ReceiveText(t.channel, 5, &r), "fresh");
}

TEST(EscComm, InputBeforeARequestIsNeverItsReply) {
  // Stale input that has reached the channel's socket but that its socket thread may not have
  // taken in yet, in one reception and in several.
  for (std::size_t staleBytes : {5u, 3000u, 8000u}) {
    SCOPED_TRACE(staleBytes);
    TcpChannel t;
    SendAll(t.peer, std::string(staleBytes, 's'));
    ASSERT_TRUE(WaitUntilDelivered(t.peer));
    std::int32_t n = 3;
    EXPECT_EQ(t.channel.FlushAndSend(Bytes("req"), &n), 0);
    EXPECT_EQ(ReceiveExactly(t.peer, 3), "req");
    SendAll(t.peer, "fresh");
    StatusCode r;
    EXPECT_EQ(ReceiveText(t.channel, 5, &r), "fresh");
    EXPECT_EQ(r, 0);
  }
}

TEST(EscComm, PeerThatClosesEndsTheWaitButDataIsKept) {
  TcpChannel t;
  SendAll(t.peer, "abc");
  CloseFd(t.peer);
  t.peer = -1;
  // The socket thread drops its record before it tells the channel: wait for both.
  ASSERT_TRUE(WaitUntil([&] { return !t.channel.IsConnected() && t.channel.Socket() == kNoSocketId; }));
  // What came before the end is still handed over in full.
  StatusCode r;
  EXPECT_EQ(ReceiveText(t.channel, 3, &r), "abc");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ReceiveText(t.channel, 1, &r), std::string(1, '\0'));
  EXPECT_EQ(r, kMoxChannelNotOpen);
}

TEST(EscComm, WaitingReceiveLearnsOfTheClose) {
  TcpChannel t;
  auto reader = std::async(std::launch::async, [&] {
    StatusCode r;
    ReceiveText(t.channel, 4, &r, 20000);
    return r;
  });
  SendAll(t.peer, "ab");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CloseFd(t.peer);
  t.peer = -1;
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reader.get(), kIdTcpConnectionClosed);
}

TEST(EscComm, SendResultIsNotTakenForData) {
  // A reply is awaited while a send completes on the same channel: the receive keeps waiting
  // for data and gets exactly the reply.
  TcpChannel t;
  auto reader = std::async(std::launch::async, [&] {
    StatusCode r;
    std::string got = ReceiveText(t.channel, 4, &r);
    return std::make_pair(r, got);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SendText(t.channel, "req"), 0);
  EXPECT_EQ(ReceiveExactly(t.peer, 3), "req");
  EXPECT_NE(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::ready);
  SendAll(t.peer, "resp");
  auto [r, got] = reader.get();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(got, "resp");
}

TEST(EscComm, DisconnectEndsTheStream) {
  TcpChannel t;
  auto closer = std::async(std::launch::async, [&] {
    bool ended = SeesEndOfStream(t.peer);
    CloseFd(t.peer);
    t.peer = -1;
    return ended;
  });
  EXPECT_EQ(t.channel.Disconnect(), 0);
  EXPECT_TRUE(closer.get());
  EXPECT_FALSE(t.channel.IsConnected());
  EXPECT_EQ(t.channel.Socket(), kNoSocketId);
  EXPECT_TRUE(WaitUntil([&] { return t.channel.ConnectionCount() == 0; }));
}

TEST(EscComm, LateCloseOfAnEarlierSocketIsIgnored) {
  TcpChannel t;
  SocketId first = t.channel.Socket();
  // The peer keeps the first connection open: Disconnect gives up waiting for its end.
  EXPECT_EQ(t.channel.Disconnect(), 0);
  EXPECT_EQ(t.channel.Connect(), 0);
  ASSERT_TRUE(t.channel.IsConnected());
  SocketId second = t.channel.Socket();
  EXPECT_NE(second, first);
  int peer2 = t.listener.Accept();

  CloseFd(t.peer);  // now the first connection ends
  t.peer = -1;
  ASSERT_TRUE(WaitUntil([&] { return t.channel.GetSocketState(first) == SOCK_ERROR; }));
  EXPECT_TRUE(t.channel.IsConnected());
  EXPECT_EQ(t.channel.Socket(), second);
  EXPECT_EQ(SendText(t.channel, "still"), 0);
  EXPECT_EQ(ReceiveExactly(peer2, 5), "still");
  CloseFd(peer2);
}

TEST(EscComm, RefusedConnection) {
  TEscComm channel;
  channel.ip = "127.0.0.1";
  channel.port = ClosedTcpPort();
  // The attempt had an outcome, so the open goes on; the reason is kept for the first send.
  EXPECT_EQ(channel.Connect(), 0);
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_EQ(channel.ConnectionError(), kIdConnectionRefused);
  EXPECT_EQ(SendText(channel, "x"), kIdConnectionRefused);
  EXPECT_EQ(channel.ConnectionCount(), 0);
}

TEST(EscComm, ConnectThatNeverCompletesIsClosed) {
  UnansweredListener silent;
  TEscComm channel;
  channel.ip = "127.0.0.1";
  channel.port = silent.Port();
  EXPECT_EQ(channel.Connect(), kMoxSocketConnectTimeout);
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_TRUE(WaitUntil([&] { return channel.ConnectionCount() == 0; }));  // not left behind
  // The next send tries again.
  EXPECT_EQ(SendText(channel, "x"), kMoxSocketConnectTimeout);
  EXPECT_TRUE(WaitUntil([&] { return channel.ConnectionCount() == 0; }));
}

TEST(EscComm, BadAddressTextIsRefused) {
  TcpListener listener;
  for (const char* text : {"", "1.2.3", "0.0.0.0", "1.2.3.256", "127.0.0.1.5", "host"}) {
    TEscComm channel;
    channel.ip = text;
    channel.port = listener.Port();
    EXPECT_EQ(channel.Connect(), kIdInvalidNetworkUrl) << '"' << text << '"';
    EXPECT_EQ(SendText(channel, "x"), kIdInvalidNetworkUrl) << '"' << text << '"';
    EXPECT_EQ(channel.ConnectionCount(), 0) << '"' << text << '"';
  }
  EXPECT_EQ(listener.Accept(100), -1);  // nothing ever connected
}

TEST(EscComm, BroadcastChannelNeedsNoAddress) {
  // Its datagrams go to every station, so the address text does not matter; nothing is sent here.
  TEscComm channel;
  channel.SetUdp(true);
  channel.SetBroadcast(true);
  channel.ip = "";
  EXPECT_EQ(channel.Connect(), 0);
  EXPECT_TRUE(channel.IsConnected());
  EXPECT_EQ(channel.ConnectionError(), 0);
}

TEST(EscComm, ChannelNotInUse) {
  TEscComm channel;
  channel.used = false;
  channel.ip = "127.0.0.1";
  EXPECT_EQ(channel.Connect(), 0);
  EXPECT_EQ(channel.ConnectionCount(), 0);
  EXPECT_EQ(SendText(channel, "x"), -1);
  StatusCode r;
  ReceiveText(channel, 1, &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(channel.Flush(), -1);
  EXPECT_EQ(channel.Disconnect(), 0);
}

TEST(EscComm, ReceiveWithoutSocket) {
  TEscComm channel;
  StatusCode r;
  ReceiveText(channel, 1, &r);
  EXPECT_EQ(r, kMoxChannelNotOpen);
  EXPECT_EQ(channel.Flush(), -1);
}

TEST(EscComm, SendOfOversizedBlock) {
  TcpChannel t;
  std::string big(1025, 'x');
  EXPECT_EQ(SendText(t.channel, big), -1);
  std::string whole(1024, 'y');
  EXPECT_EQ(SendText(t.channel, whole), 0);
  EXPECT_EQ(ReceiveExactly(t.peer, 1024), whole);
}

TEST(EscComm, UdpChannelAndBufferOverflow) {
  UdpPeer peer;
  TEscComm channel;
  channel.ip = "127.0.0.1";
  channel.port = peer.Port();
  channel.SetUdp(true);
  ASSERT_EQ(channel.Connect(), 0);
  ASSERT_TRUE(channel.IsConnected());
  EXPECT_EQ(SendText(channel, "probe"), 0);
  std::uint16_t from = 0;
  ASSERT_EQ(peer.Receive(&from), "probe");

  // Datagrams arrive as blocks: one that would overflow the buffer is dropped whole.
  peer.SendTo(from, std::string(600, 'A'));
  peer.SendTo(from, std::string(600, 'B'));
  peer.SendTo(from, "CCC");
  ASSERT_TRUE(WaitUntil([&] { return channel.ReceivedCount() == 603; }));
  StatusCode r;
  EXPECT_EQ(ReceiveText(channel, 603, &r), std::string(600, 'A') + "CCC");
  EXPECT_EQ(r, 0);
}

TEST(EscComm, DestroyedWhileDataArrives) {
  // The socket thread is stopped before the channel's members go, also while it delivers data,
  // and the channel's connection goes with it: the peer's sends fail and no descriptor is left.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    TcpListener listener;
    const int fdsBefore = OpenFdCount();
    int peer = -1;
    std::atomic<bool> stop{false};
    std::atomic<bool> sendFailed{false};
    std::thread sender;
    {
      TEscComm channel;
      channel.ip = "127.0.0.1";
      channel.port = listener.Port();
      ASSERT_EQ(channel.Connect(), 0);
      peer = listener.Accept();
      ASSERT_GE(peer, 0);
      sender = std::thread([&] {
        std::string chunk(512, 'd');
        try {
          while (!stop) SendAll(peer, chunk);
        } catch (const std::exception&) {
          sendFailed = true;
        }
      });
      EXPECT_TRUE(WaitUntil([&] { return channel.ReceivedCount() > 0; }));
    }
    EXPECT_TRUE(WaitUntil([&] { return sendFailed.load(); })) << "the channel's socket was closed";
    stop = true;
    if (!sendFailed) shutdown(peer, SHUT_RDWR);  // a send blocked on a channel that stayed open
    sender.join();
    CloseFd(peer);
    EXPECT_EQ(OpenFdCount(), fdsBefore);
  }
}
