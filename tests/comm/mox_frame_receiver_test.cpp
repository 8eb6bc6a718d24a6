/*
 * Checks ReceiveMoxFrame, which reads one reply frame from a TMoxByteSource: a start byte, a
 * three-byte header, then the rest sized by LEN. ScriptedSource plays a fixed byte sequence and
 * logs each request, so every case checks both the returned status and exactly which reads were
 * made. The skipped count sets how many foreign bytes may precede the start byte: two in the
 * serial cases, none in the Ethernet case.
 */
#include "comm/link/mox_frame_receiver.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "comm/link/mox_frame.h"
#include "comm/status/link_status.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A byte source that hands out a scripted reply and records what it was asked for.
class ScriptedSource : public TMoxByteSource {
 public:
  ScriptedSource(Bytes bytes, int skipped) : bytes_(bytes.begin(), bytes.end()), skipped_(skipped) {}

  StatusCode StartByte(std::uint8_t* byte) override {
    asked.push_back("start");
    // An exhausted script means silence before a frame, kLinkFrameTimeout; running dry inside
    // FrameBytes gives kLinkCharTimeout instead.
    if (bytes_.empty()) return kLinkFrameTimeout;
    *byte = Take();
    return kStatusOk;
  }
  StatusCode FrameBytes(std::uint8_t* into, int count, Part part) override {
    asked.push_back((part == Part::Header ? "header " : "rest ") + std::to_string(count));
    for (int i = 0; i < count; ++i) {
      if (bytes_.empty()) return kLinkCharTimeout;
      into[i] = Take();
    }
    return kStatusOk;
  }
  int SkippedForeignBytes() const override { return skipped_; }
  void FrameEnded() override { asked.push_back("ended"); }

  std::vector<std::string> asked;

 private:
  std::uint8_t Take() {
    std::uint8_t b = bytes_.front();
    bytes_.pop_front();
    return b;
  }
  std::deque<std::uint8_t> bytes_;
  int skipped_;
};

// A whole reply frame: start byte, address 5, LEN, status, data, checksum.
Bytes Reply(std::uint8_t status, const Bytes& data) {
  // Address 5, LEN from the data size, then the status byte. The checksum covers these and the
  // data but not the start byte, and is appended low byte first.
  Bytes body = {0x05, static_cast<std::uint8_t>(data.size()), status};
  for (std::uint8_t b : data) body.push_back(b);
  std::uint16_t sum = MoxChecksum(body);
  Bytes frame = {kMoxStartByte};
  for (std::uint8_t b : body) frame.push_back(b);
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum >> 8));
  return frame;
}

Bytes Prefixed(Bytes prefix, const Bytes& frame) {
  for (std::uint8_t b : frame) prefix.push_back(b);
  return prefix;
}

TEST(MoxFrameReceiver, OneRoutineForBothHuntsAndEveryReplyFault) {
  // good is 8 bytes: start, 3 header bytes, 2 data bytes and 2 checksum bytes. Its rest read is
  // therefore 4, and the stored copy is the 7 bytes after the start byte.
  Bytes good = Reply(0, {0x11, 0x22});
  Bytes badSum = good;
  badSum.back() ^= 0x01;
  // LEN 251 is above the 250 limit, so the receiver stops after the header.
  Bytes tooLong = {kMoxStartByte, 0x05, 251, 0x00};
  struct Case {
    const char* what;
    Bytes line;
    int skipped;
    StatusCode result;
    // FrameEnded appears only when the whole frame was read, even if its checksum then fails.
    std::vector<std::string> asked;
  } cases[] = {
      {"good reply", good, 2, 0, {"start", "header 3", "rest 4", "ended"}},
      {"serial skips two foreign bytes", Prefixed({0x00, 0xFF}, good), 2, 0,
       {"start", "start", "start", "header 3", "rest 4", "ended"}},
      {"the third foreign byte ends it", Prefixed({0x00, 0xFF, 0x01}, good), 2, kLinkStartByteError,
       {"start", "start", "start"}},
      {"Ethernet skips none", Prefixed({0x00}, good), 0, kLinkStartByteError, {"start"}},
      {"silence", {}, 2, kLinkFrameTimeout, {"start"}},
      {"LEN above 250 reads no further", tooLong, 2, kLinkDataOverflow, {"start", "header 3"}},
      {"short reply", Bytes(good.begin(), good.end() - 1), 2, kLinkCharTimeout, {"start", "header 3", "rest 4"}},
      {"checksum", badSum, 2, kLinkCrcError, {"start", "header 3", "rest 4", "ended"}},
      {"another master's frame", Reply(0x85, {}), 2, kLinkCommandFrame, {"start", "header 3", "rest 2", "ended"}},
      {"controller status", Reply(34, {}), 2, 34, {"start", "header 3", "rest 2", "ended"}},
  };
  for (const Case& c : cases) {
    ScriptedSource source(c.line, c.skipped);
    // Sized for the longest frame, so any accepted LEN fits.
    std::array<std::uint8_t, kMoxMaxFrameLength> receive{};
    EXPECT_EQ(ReceiveMoxFrame(source, receive), c.result) << c.what;
    EXPECT_EQ(source.asked, c.asked) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(Bytes(receive.begin(), receive.begin() + 7), Bytes(good.begin() + 1, good.end())) << c.what;
    }
  }
}

}  // namespace
