/*
 * Builds and parses the simulated stations' frames: a start byte, address, LEN, command or status,
 * LEN data bytes and a two-byte checksum sent low byte first. ParseRequest checks a whole request,
 * BuildReply makes the answer, and FrameReader finds frames in a byte stream, dropping noise until
 * a checksum holds.
 */
#include "tests/support/sim/sim_frame.h"

#include <algorithm>

namespace simframe {

// Sums the bytes modulo 65536 and inverts the result; for bytes 01 02 the sum is 0x0003 and the
// checksum 0xFFFC.
std::uint16_t Checksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
  return static_cast<std::uint16_t>(sum ^ 0xFFFF);
}

namespace {

// Header of four bytes (start, address, LEN, command or status), data, two checksum bytes.
constexpr std::size_t kHeader = 4;
constexpr std::size_t kOverhead = kHeader + 2;

bool ChecksumHolds(const Bytes& frame) {
  std::size_t len = frame[2];
  std::uint16_t sent = static_cast<std::uint16_t>(frame[kHeader + len] | (frame[kHeader + len + 1] << 8));
  // The checksum covers address, LEN, command and data, but not the start byte.
  return Checksum(frame.data() + 1, 3 + len) == sent;
}

}  // namespace

bool ParseRequest(const Bytes& frame, Request& out) {
  if (frame.size() < kOverhead || frame[0] != kStart) return false;
  std::size_t len = frame[2];
  if (frame.size() != len + kOverhead || frame.size() > kMaxFrame || !ChecksumHolds(frame)) return false;
  out = Request{};
  // The station number has ten bits, with bits 5 and 6 of the command byte as its high two: a
  // command byte 0xE6 gives station frame[1] + 0x300 and command 0x86.
  out.station = frame[1] | (((frame[3] >> 5) & 3) << 8);
  out.command = frame[3] & 0x9F;
  out.data.assign(frame.begin() + kHeader, frame.begin() + static_cast<std::ptrdiff_t>(kHeader + len));
  // Address 0 means the request carries the station id as its last kStationIdSize data bytes; they
  // are split off and the data is shortened.
  if (frame[1] == 0) {
    if (len < kStationIdSize) return false;
    out.hasStationId = true;
    std::copy(out.data.end() - kStationIdSize, out.data.end(), out.stationId.begin());
    out.data.resize(len - kStationIdSize);
  }
  return true;
}

Bytes BuildReply(int station, int status, const Bytes& data) {
  Bytes f;
  f.reserve(data.size() + kOverhead);
  f.push_back(kStart);
  // Only the low eight bits of station go into the address byte.
  f.push_back(static_cast<std::uint8_t>(station & 0xFF));
  f.push_back(static_cast<std::uint8_t>(data.size()));
  f.push_back(static_cast<std::uint8_t>(status));
  f.insert(f.end(), data.begin(), data.end());
  // Checksum from index 1, over address, LEN, status and data.
  std::uint16_t sum = Checksum(f.data() + 1, f.size() - 1);
  f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  f.push_back(static_cast<std::uint8_t>(sum >> 8));
  return f;
}

void FrameReader::Feed(const std::uint8_t* bytes, std::size_t count) { buffer_.insert(buffer_.end(), bytes, bytes + count); }

bool FrameReader::Next(Bytes& frame) {
  for (;;) {
    auto start = std::find(buffer_.begin(), buffer_.end(), kStart);
    // skipped_ counts every byte discarded before a frame.
    skipped_ += static_cast<std::size_t>(start - buffer_.begin());
    buffer_.erase(buffer_.begin(), start);
    // Three bytes are needed to reach the LEN byte; with fewer, the partial frame waits for the
    // next Feed.
    if (buffer_.size() < 3) return false;
    std::size_t total = buffer_[2] + kOverhead;
    // A LEN too large for any frame marks this start byte as noise: it is dropped and the scan
    // resumes at the next start byte.
    if (total > kMaxFrame) {
      buffer_.erase(buffer_.begin());
      ++skipped_;
      continue;
    }
    if (buffer_.size() < total) return false;
    Bytes candidate(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    // A failed checksum drops only the start byte, so a real frame that begins inside the
    // candidate is still found.
    if (!ChecksumHolds(candidate)) {
      buffer_.erase(buffer_.begin());
      ++skipped_;
      continue;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    frame = std::move(candidate);
    return true;
  }
}

}  // namespace simframe
