// A controller's reply of any bytes, cut into pieces of any size, arriving at the link layer on
// a serial line (a pseudo-terminal) or on an Ethernet channel (a loopback TCP peer). Whatever
// the bytes, a transaction ends with an id, hands over no more than the caller's buffer holds
// and touches nothing outside it.
//
// Input: byte 0 chooses the line (bit 0) and the request (bits 1-3), byte 1 the size of the
// pieces the peer sends, the rest is the reply the peer sends to every request it sees.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/link/mox_frame.h"
#include "comm/link/mox_link_layer.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/loopback_listener.h"

namespace {

constexpr int kComNumber = 250;
constexpr int kStation = 5;

// Time-outs short enough that a reply that never completes costs little.
const char kTiming[] =
    "pcpsMoxRespTmo=30\npcpsMoxConexTmo=30\npcpsMoxInterCharTmo=5\npcpsMoxComRetry=2\n"
    "pcpsMoxConnectionRetry=1\npcpsDlyStartTransmition=0\n";

// Pauses cost nothing; deadlines keep real time.
class NoPauseClock : public platform::Clock {
 public:
  std::uint32_t Now() override { return platform::SystemClock().Now(); }
  void Sleep(std::uint32_t) override {}
};

// The far end of a line: answers every block it receives with the current reply, in pieces.
class Peer {
 public:
  void SetReply(std::vector<std::uint8_t> reply, std::size_t piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
    piece_ = piece;
  }

 protected:
  void Answer(int fd) {
    std::vector<std::uint8_t> reply;
    std::size_t piece;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reply = reply_;
      piece = piece_;
    }
    for (std::size_t at = 0; at < reply.size(); at += piece) {
      const std::size_t n = std::min(piece, reply.size() - at);
      if (write(fd, reply.data() + at, n) < 0) return;
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> reply_;
  std::size_t piece_ = 1;
};

// A pseudo-terminal published as COM250; the peer owns the master side.
class SerialPeer : public Peer {
 public:
  SerialPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    const std::string slave = ptsname(master_);
    // Kept open, so the master never sees a hang-up while the port is reopened.
    slave_ = open(slave.c_str(), O_RDWR | O_NOCTTY);
    setenv(("K7T_COM" + std::to_string(kComNumber)).c_str(), slave.c_str(), 1);
    thread_ = std::thread([this] { Run(); });
  }

 private:
  void Run() {
    std::uint8_t buffer[512];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, -1) <= 0) continue;
      if (read(master_, buffer, sizeof buffer) > 0) Answer(master_);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread thread_;
};

// A TCP listener on 127.0.0.1; each connection's blocks are answered with the reply.
class EthernetPeer : public Peer {
 public:
  EthernetPeer() : listener_(fuzz::OpenLoopbackListener()) { thread_ = std::thread([this] { Run(); }); }
  int Port() const { return listener_.port; }

 private:
  void Run() {
    std::vector<int> connections;
    std::uint8_t buffer[512];
    for (;;) {
      std::vector<pollfd> fds{{listener_.fd, POLLIN, 0}};
      for (int c : connections) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = fuzz::AcceptNoDelay(listener_.fd);
        if (c >= 0) connections.push_back(c);
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (recv(fds[i].fd, buffer, sizeof buffer, 0) > 0) {
          Answer(fds[i].fd);
        } else {
          close(fds[i].fd);
          std::erase(connections, fds[i].fd);
        }
      }
    }
  }

  fuzz::LoopbackListener listener_;
  std::thread thread_;
};

struct Rig {
  SerialPeer serialPeer;
  EthernetPeer ethernetPeer;
  NoPauseClock clock;
  TMoxLinkLayer serial;
  TMoxLinkLayer ethernet;

  Rig() {
    const std::string serialFile = fuzz::ScratchDir() + "/serial.PSF";
    const std::string serialText = "[PC_PORT_SESSION]\npcpsPort=" + std::to_string(kComNumber) +
                                   "\npcpsBaud=115200\n" + kTiming;
    const std::uint8_t* text = reinterpret_cast<const std::uint8_t*>(serialText.data());
    fuzz::InputFile(text, serialText.size(), "serial.PSF");
    const std::string ethernetText = "[CHANNEL_00]\nIP=127.0.0.1\nPORT=" + std::to_string(ethernetPeer.Port()) +
                                     "\n" + kTiming + "[PLC_ID]\n005=0\n[PC_PORT_SESSION]\npcpsTCP=1\n" + kTiming;
    fuzz::InputFile(reinterpret_cast<const std::uint8_t*>(ethernetText.data()), ethernetText.size(),
                    "ethernet.PSF");
    serial.SetClock(&clock);
    ethernet.SetClock(&clock);
    const StatusCode opened = serial.OpenLink(serialFile);
    if (opened != 0) std::fprintf(stderr, "serial link: %d\n", opened);
    FUZZ_CHECK(opened == 0);
    FUZZ_CHECK(ethernet.OpenLink(fuzz::ScratchDir() + "/ethernet.PSF") == 0);
  }
};

Rig& TheRig() {
  static Rig* rig = new Rig;  // lives as long as the process: its peers' threads never end
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Rig& rig = TheRig();
  const bool overEthernet = data[0] & 1;
  const int request = (data[0] >> 1) & 7;
  const std::size_t piece = 1 + data[1] % 64;
  std::vector<std::uint8_t> reply(data + 2, data + size);
  (overEthernet ? static_cast<Peer&>(rig.ethernetPeer) : rig.serialPeer).SetReply(reply, piece);
  TMoxLinkLayer& link = overEthernet ? rig.ethernet : rig.serial;

  // The caller's buffer is exactly as large as it says, so the sanitizer sees any byte past it.
  const int maxReply = 1 + data[1] % 251;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(maxReply));
  StatusCode result;
  int length = 0;
  if (request == 7) {
    std::uint8_t frame[kMoxMaxFrameLength];
    int frameLength = 0;
    FUZZ_CHECK(BuildMoxFrame(kStation, kMoxProbe, {}, TMoxStationId{}, frame, &frameLength) == 0);
    length = frameLength;
    result = link.RawTransaction(frame, &length, buffer.data(), maxReply);
  } else {
    // Probe, variable read and write, memory read, FIFO descriptor and data FIFO reads.
    static const std::vector<std::vector<std::uint8_t>> kRequests = {
        {},                            // probe
        {0x00, 0x00, 0x04},            // 4 M variables from 0
        {0x00, 0x00, 0x01, 0x34, 0x12},  // write one M variable
        {0x00, 0x10, 0x00, 0x00, 0x20},  // memory read
        {0xFF, 0xFF, 0x00, 0x00, 0x6C},  // FIFO descriptor
        {0x00, 0x00, 0xF0, 0x00},        // data FIFO read
        {0x00},                          // sub-command 0 (a connection frame)
    };
    static const int kCommands[] = {kMoxProbe,     kMoxReadVariables + 1, kMoxWriteVariables + 1, kMoxReadMemory,
                                    kMoxReadFifo,  kMoxReadFifo,          kMoxSubCommand};
    std::vector<std::uint8_t> out = kRequests[request];
    length = static_cast<int>(out.size());
    result = link.Transaction(kStation, kCommands[request], out.data(), &length, buffer.data(), maxReply);
  }
  if (getenv("K7T_FUZZ_DEBUG")) std::fprintf(stderr, "line %d request %d: result %d length %d\n", int(overEthernet), request, result, length);
  if (result == 0) FUZZ_CHECK(length >= 0 && length <= maxReply);
  FUZZ_CHECK(result >= -1 || (result & 0x80000000));
  return 0;
}
