#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The controller's side of the Mox frame, written on its own so that a mistake in the host's
// codec shows up against it instead of being mirrored. A request is
//   0x5A, address bits 0-7, LEN, command | (address bits 8-9 << 5), LEN data bytes, checksum
// with the station's 6-byte id as the last data bytes when bits 0-7 of the address are 0; a
// reply has the status in place of the command byte. The checksum is the complemented 16-bit
// sum of every byte after the start byte, sent low byte first.
namespace simframe {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0x5A;
constexpr std::size_t kMaxFrame = 255;
constexpr std::size_t kStationIdSize = 6;
using StationId = std::array<std::uint8_t, kStationIdSize>;

std::uint16_t Checksum(const std::uint8_t* bytes, std::size_t count);

// A request frame taken apart.
struct Request {
  int station = 0;   // 0..1023, from the address byte and bits 5-6 of the command byte
  int command = 0;   // the command byte with bits 5-6 cleared
  Bytes data;        // without the station id
  bool hasStationId = false;
  StationId stationId{};
};

// Takes a whole frame (start byte to checksum) apart; false when the checksum or the length is
// wrong, or when a frame to an address whose bits 0-7 are 0 carries no station id.
bool ParseRequest(const Bytes& frame, Request& out);

// A reply frame: 0x5A, address byte, LEN, status, data, checksum (data of at most 250 bytes).
Bytes BuildReply(int station, int status, const Bytes& data);

// Collects whole request frames out of a byte stream: bytes before a start byte are skipped,
// and a start byte whose frame does not check out is skipped so that the hunt goes on behind it.
class FrameReader {
 public:
  void Feed(const std::uint8_t* bytes, std::size_t count);
  // The next whole frame whose checksum is right, if any.
  bool Next(Bytes& frame);
  // Forgets a partly received frame (the line fell silent in its middle).
  void Reset() { buffer_.clear(); }
  bool Partial() const { return !buffer_.empty(); }
  // Bytes thrown away so far: noise, and start bytes of frames that did not check out.
  std::size_t Skipped() const { return skipped_; }

 private:
  Bytes buffer_;
  std::size_t skipped_ = 0;
};

}  // namespace simframe
