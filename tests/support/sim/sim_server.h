#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/sim/sim_station.h"
#include "tests/support/sim/sim_trace.h"

// The 376-byte request record exchanged with the communication server, as the server sees it.
// Fields are little-endian 32-bit values at these offsets; the data area holds 264 bytes.
namespace simpacket {
constexpr std::size_t kSize = 376;
constexpr std::size_t kRecordSize = 0, kCommand = 4, kSequence = 8, kAsync = 12, kResult = 16, kAbandoned = 20,
                      kReplyThread = 24, kTiming = 36, kStation = 80, kMoxCommand = 84, kMaxReply = 88,
                      kDataLength = 92, kParameter = 96, kData = 112;
constexpr std::size_t kDataSize = kSize - kData;
using Packet = std::array<std::uint8_t, kSize>;

std::int32_t Get(const Packet& p, std::size_t offset);
void Put(Packet& p, std::size_t offset, std::int32_t value);
}  // namespace simpacket

// One scripted misbehaviour of the server for the next `times` packets.
struct SimServerFault {
  enum class Kind {
    Silence,        // no reply
    Short,          // only the first `bytes` bytes of the reply
    Double,         // the reply twice
    WrongSequence,  // the reply with its sequence number changed by `delta`
    Split,          // the reply in two parts, `delayMs` apart
    Late,           // the reply after `delayMs`
    Close,          // the connection closed instead of a reply
  };
  Kind kind = Kind::Silence;
  int times = 1;
  int bytes = 375;
  int delta = -1;
  int delayMs = 0;
};

// A simulated communication server on 127.0.0.1: takes whole 376-byte packets from any number
// of clients and answers each with the packet carrying a result. Transactions (command 2) go
// to the station given to Forward, carried out in-process as a server's own link would; a
// station that stays silent gives 19105. Without a station a transaction comes back as it came,
// with the result set by SetResult. Every other command gets result 0.
class SimServer {
 public:
  explicit SimServer(std::uint16_t port = 0);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  std::uint16_t Port() const { return port_; }
  void Forward(SimStation* station);
  void SetResult(int result);
  void AddFault(const SimServerFault& fault);
  // Every packet received, in order.
  std::vector<simpacket::Packet> Packets() const;
  SimTrace& Trace() { return trace_; }

  // The reply to one packet, faults aside.
  simpacket::Packet Reply(const simpacket::Packet& request);

 private:
  class Loop;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  SimStation* station_ = nullptr;
  int result_ = 0;
  std::vector<SimServerFault> faults_;
  std::vector<simpacket::Packet> packets_;
  SimTrace trace_;
  std::unique_ptr<Loop> loop_;

  friend class Loop;
};
