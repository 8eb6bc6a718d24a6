// A communication server's reply of any bytes, in any pieces, reaching the server client over a
// loopback TCP connection. A reply is taken only when it answers the request; anything else
// leaves the request packet as it was.
//
// Input: byte 0 the size of the pieces the peer sends; byte 1 how the reply is made: bit 0
// set, the fuzz bytes overwrite the request echoed back from offset 2 x byte 2 (so that size,
// sequence and command may still match), else they are the whole reply; the rest the bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/port/mox_packet.h"
#include "comm/server/mox_server_api.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/loopback_listener.h"

namespace {

constexpr std::uint32_t kReplyWaitMs = 10;

// The server: reads each whole request and answers it with a reply made from the input.
class ServerPeer {
 public:
  ServerPeer() : listener_(fuzz::OpenLoopbackListener()) { thread_ = std::thread([this] { Run(); }); }
  std::uint16_t Port() const { return listener_.port; }

  void SetInput(const std::uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    input_.assign(data, data + size);
  }

 private:
  void Run() {
    for (;;) {
      const int connection = fuzz::AcceptNoDelay(listener_.fd);
      if (connection < 0) continue;
      Serve(connection);
      close(connection);
    }
  }

  void Serve(int connection) {
    std::vector<std::uint8_t> request;
    std::uint8_t buffer[1024];
    for (;;) {
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.insert(request.end(), buffer, buffer + n);
      while (request.size() >= static_cast<std::size_t>(kMoxPacketSize)) {
        Answer(connection, request.data());
        request.erase(request.begin(), request.begin() + kMoxPacketSize);
      }
    }
  }

  void Answer(int connection, const std::uint8_t* request) {
    std::vector<std::uint8_t> input;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      input = input_;
    }
    if (input.size() < 3) return;
    const std::size_t piece = 1 + input[0] % 128;
    std::vector<std::uint8_t> reply;
    if (input[1] & 1) {
      reply.assign(request, request + kMoxPacketSize);
      const std::size_t at = std::min<std::size_t>(2u * input[2], reply.size());
      const std::size_t n = std::min(input.size() - 3, reply.size() - at);
      std::copy_n(input.begin() + 3, n, reply.begin() + static_cast<std::ptrdiff_t>(at));
      // Bytes beyond the packet follow it, as a second reply would.
      reply.insert(reply.end(), input.begin() + 3 + static_cast<std::ptrdiff_t>(n), input.end());
    } else {
      reply.assign(input.begin() + 3, input.end());
    }
    for (std::size_t at = 0; at < reply.size(); at += piece)
      if (send(connection, reply.data() + at, std::min(piece, reply.size() - at), MSG_NOSIGNAL) < 0) return;
  }

  fuzz::LoopbackListener listener_;
  std::mutex mutex_;
  std::vector<std::uint8_t> input_;
  std::thread thread_;
};

struct Rig {
  ServerPeer peer;
  TMoxServerApi client;
  std::uint32_t sequence = 0;

  Rig() {
    client.IpAddress = 0x7F000001;
    client.Port = peer.Port();
  }
};

Rig& TheRig() {
  static Rig* rig = new Rig;  // lives as long as the process: the peer's thread never ends
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig& rig = TheRig();
  if (rig.client.ServerState() != SERVER_CONNECTED) FUZZ_CHECK(rig.client.Connect() == 0);
  rig.peer.SetInput(data, size);

  TMoxPacket packet{};
  packet.size = kMoxPacketSize;
  packet.command = MOX_CMD_TRANSACTION;
  packet.sequence = ++rig.sequence;
  packet.result = 19095;
  packet.station = 5;
  packet.moxCommand = 0x90;
  packet.maxReplyLength = size > 0 ? data[0] % (kMoxPacketDataSize + 1) : 0;
  packet.dataLength = 3;
  const TMoxPacket before = packet;

  const int result = rig.client.ExchangePacket(packet, kReplyWaitMs);
  if (std::getenv("K7T_FUZZ_DEBUG")) std::fprintf(stderr, "result %d data length %d\n", result, packet.dataLength);
  if (result == 0) {
    FUZZ_CHECK(packet.size == kMoxPacketSize && packet.sequence == before.sequence &&
               packet.command == before.command);
    if (packet.result == 0)
      FUZZ_CHECK(packet.dataLength >= 0 && packet.dataLength <= before.maxReplyLength);
    else
      FUZZ_CHECK(packet.dataLength == before.dataLength);  // a failure carries no reply data
  } else {
    FUZZ_CHECK(std::memcmp(&packet, &before, sizeof packet) == 0);
  }
  return 0;
}
