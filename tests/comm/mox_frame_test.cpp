/*
 * Checks the MOX frame helpers: BuildMoxFrame against fixed request frames and its length limits,
 * ParseMoxReplyFrame on good and damaged replies, MoxChecksum, the two frame classifiers and
 * IsLinkDownStatus. Expected frames get their checksum from WithChecksum, computed in the test
 * itself, so they do not rely on the code under test. Frames are compared as hex text so a failure
 * shows the differing bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/link/mox_frame.h"
#include "comm/status/link_status.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const TMoxStationId kId = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

std::string Hex(const Bytes& b) {
  std::string out;
  char buf[4];
  for (auto c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// A frame with its checksum appended, summed here by the rule of the frame (start byte left out).
Bytes WithChecksum(Bytes frame) {
  // For 0x05 0x00 0x98 the sum is 0x9D; its 16-bit complement is 0xFF62, appended as 0x62 then
  // 0xFF.
  unsigned sum = 0;
  for (std::size_t i = 1; i < frame.size(); ++i) sum += frame[i];
  sum = ~sum & 0xFFFF;
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum >> 8));
  return frame;
}

Bytes Build(int station, int command, const Bytes& data, StatusCode* status) {
  // Only 255 of the 300 bytes are offered, so the 255-byte limit is exercised; the vector is then
  // cut to the length written.
  Bytes frame(300, 0xEE);
  int length = -1;
  *status = BuildMoxFrame(station, command, data, kId, std::span<std::uint8_t>(frame.data(), 255), &length);
  if (*status != 0) return {};
  frame.resize(static_cast<std::size_t>(length));
  return frame;
}

TEST(MoxFrame, GoldenRequestFrames) {
  struct Case {
    const char* what;
    int station, command;
    Bytes data;
    Bytes frame;
  };
  const Case cases[] = {
      {"probe to station 5", 5, 0x98, {}, {0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF}},
      {"probe to station 300", 300, 0x98, {}, {0x5A, 0x2C, 0x00, 0xB8, 0x1B, 0xFF}},
      {"probe to station 256 carries the station id", 256, 0x98, {},
       {0x5A, 0x00, 0x06, 0xB8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x2C, 0xFF}},
      {"station 0 carries the station id after its data", 0, 0x86, {0x02, 0x00, 0xF0, 0x00},
       WithChecksum({0x5A, 0x00, 0x0A, 0x86, 0x02, 0x00, 0xF0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06})},
      {"station 1023", 1023, 0x90, {0x10, 0x00, 0x04}, WithChecksum({0x5A, 0xFF, 0x03, 0xF0, 0x10, 0x00, 0x04})},
      {"station 512 carries the id", 512, 0x8E, {},
       WithChecksum({0x5A, 0x00, 0x06, 0xCE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06})},
  };
  for (const auto& c : cases) {
    StatusCode status;
    Bytes frame = Build(c.station, c.command, c.data, &status);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(Hex(frame), Hex(c.frame)) << c.what;
  }
}

TEST(MoxFrame, DataLengthLimitsWithAndWithoutTheStationId) {
  struct Case {
    int station;
    std::size_t length;
    StatusCode status;
  };
  // LEN 249 is the most that fits: 1 start, address, LEN, command, 249 data and 2 checksum bytes
  // make 255. With the 6-byte id, 243 data bytes reach 249 and 244 gives kLinkBufferLength. A data
  // length of 250 is kLinkDataOverflow for stations 256 and 0, while station 5 gets
  // kLinkBufferLength up to 255 and kLinkDataOverflow from 256.
  const Case cases[] = {
      {256, 243, 0},      {256, 244, kLinkBufferLength}, {256, 249, kLinkBufferLength},
      {256, 250, kLinkDataOverflow}, {0, 250, kLinkDataOverflow},
      {5, 249, 0},        {5, 250, kLinkBufferLength},   {5, 255, kLinkBufferLength},
      {5, 256, kLinkDataOverflow},
  };
  for (const auto& c : cases) {
    StatusCode status;
    Bytes frame = Build(c.station, 0x94, Bytes(c.length, 0x33), &status);
    EXPECT_EQ(status, c.status) << c.station << " " << c.length;
    if (c.status == 0) {
      EXPECT_EQ(frame.size(), 255u) << c.station << " " << c.length;
      EXPECT_EQ(frame[2], 249) << c.station << " " << c.length;
    }
  }
}

TEST(MoxFrame, AFrameBufferTooSmallIsRefusedAndLeftAlone) {
  Bytes frame(10, 0xEE);
  int length = -1;
  // Five data bytes need 11 bytes, one more than offered, so the build is refused without touching
  // the buffer or length.
  EXPECT_EQ(BuildMoxFrame(5, 0x94, Bytes(5, 1), kId, frame, &length), kLinkBufferLength);
  EXPECT_EQ(frame, Bytes(10, 0xEE));
  EXPECT_EQ(length, -1);
}

TEST(MoxFrame, RepliesAreCheckedAndTheirStatusesMapped) {
  struct Case {
    const char* what;
    Bytes frame;
    StatusCode status;
    int dataLength;
  };
  // For header 0x05 0x00 0x00 the right checksum is 0xFFFA, stored FA FF, and each bad case
  // changes one byte. Statuses 0x80, 0x85 and 0x9F come back as kLinkCommandFrame, while 0xA0 is
  // returned as itself.
  const Case cases[] = {
      {"empty success", WithChecksum({0x5A, 0x05, 0x00, 0x00}), 0, 0},
      {"data", WithChecksum({0x5A, 0x05, 0x03, 0x00, 0x11, 0x22, 0x33}), 0, 3},
      {"address is not compared", WithChecksum({0x5A, 0x77, 0x00, 0x00}), 0, 0},
      {"controller status 6", WithChecksum({0x5A, 0x05, 0x00, 0x06}), 6, -1},
      {"controller status 34", WithChecksum({0x5A, 0x05, 0x00, 0x22}), 34, -1},
      {"command frame 0x80", WithChecksum({0x5A, 0x05, 0x00, 0x80}), kLinkCommandFrame, -1},
      {"command frame 0x85", WithChecksum({0x5A, 0x05, 0x00, 0x85}), kLinkCommandFrame, -1},
      {"command frame 0x9F", WithChecksum({0x5A, 0x05, 0x00, 0x9F}), kLinkCommandFrame, -1},
      {"status 0xA0 is a status", WithChecksum({0x5A, 0x05, 0x00, 0xA0}), 0xA0, -1},
      {"bad checksum, low byte", {0x5A, 0x05, 0x00, 0x00, 0xFB, 0xFF}, kLinkCrcError, -1},
      {"bad checksum, high byte", {0x5A, 0x05, 0x00, 0x00, 0xFA, 0xFE}, kLinkCrcError, -1},
      {"no start byte", {0x55, 0x05, 0x00, 0x00, 0xFA, 0xFF}, kLinkStartByteError, -1},
      {"LEN 251", {0x5A, 0x05, 0xFB, 0x00}, kLinkDataOverflow, -1},
      {"cut frame", {0x5A, 0x05, 0x04, 0x00, 0x01}, kLinkCharTimeout, -1},
      {"header only", {0x5A, 0x05}, kLinkCharTimeout, -1},
  };
  for (const auto& c : cases) {
    int offset = -1, length = -1;
    EXPECT_EQ(ParseMoxReplyFrame(c.frame, &offset, &length), c.status) << c.what;
    EXPECT_EQ(length, c.dataLength) << c.what;
    if (c.dataLength >= 0) {
      // Data starts after start byte, address, LEN and status; on any failure length stays -1.
      EXPECT_EQ(offset, 4) << c.what;
    }
  }
  // The golden probe's checksum: 0x5A 0x05 0x00 0x98 -> 0x62 0xFF.
  const Bytes body = {0x05, 0x00, 0x98};
  EXPECT_EQ(MoxChecksum(body), 0xFF62);
}

TEST(MoxFrame, ConnectionFramesAndDataFifoReads) {
  struct Case {
    const char* what;
    Bytes frame;
    bool connection;
  };
  const Case cases[] = {
      {"probe", {0x5A, 0x05, 0x00, 0x98, 0x62, 0xFF}, true},
      {"probe to station 300", {0x5A, 0x2C, 0x00, 0xB8, 0x1B, 0xFF}, true},
      {"sub-command 0", WithChecksum({0x5A, 0x05, 0x01, 0x8C, 0x00}), true},
      {"sub-command 0 with address bits", WithChecksum({0x5A, 0x05, 0x01, 0xAC, 0x00}), true},
      {"sub-command 1", WithChecksum({0x5A, 0x05, 0x01, 0x8C, 0x01}), false},
      {"empty sub-command", WithChecksum({0x5A, 0x05, 0x00, 0x8C}), false},
      {"read identification", WithChecksum({0x5A, 0x05, 0x00, 0x8E}), false},
  };
  // Besides the probes, only a sub-command frame whose first data byte is 0 counts, in both
  // command variants.
  for (const auto& c : cases) EXPECT_EQ(IsMoxConnectionFrame(c.frame), c.connection) << c.what;

  struct FifoCase {
    const char* what;
    int command;
    Bytes data;
    bool dataFifo;
  };
  const FifoCase fifo[] = {
      {"FIFO 2", 0x86, {0x02, 0x00, 0xF0, 0x00}, true},
      {"FIFO 0", 0x86, {0x00, 0x00, 0xF0, 0x00}, true},
      {"descriptor block", 0x86, {0xFF, 0xFF, 0xF0, 0x00}, false},
      {"too short to name its FIFO", 0x86, {0x02}, true},
      {"read memory", 0x82, {0x02, 0x00, 0xF0}, false},
      {"read variables", 0x90, {0x02, 0x00, 0x10}, false},
  };
  // Command 0x86 counts unless its first two data bytes are 0xFF 0xFF, and data too short to name
  // a FIFO still counts; the other commands never do.
  for (const auto& c : fifo) EXPECT_EQ(IsDataFifoRead(c.command, c.data), c.dataFifo) << c.what;
}

TEST(LinkStatus, OnlyChannelAndLineFailuresMarkALinkDown) {
  // The up list includes values just beside the down ones, 19011, 19099 and 19149, to catch edges
  // off by one.
  for (StatusCode down : {19010, 19100, 19105, 19108, 19148}) EXPECT_TRUE(IsLinkDownStatus(down)) << down;
  for (StatusCode up : {0, 6, 34, 255, 19011, 19029, 19094, 19099, 19149, 19203, -1}) EXPECT_FALSE(IsLinkDownStatus(up)) << up;
}

}  // namespace
