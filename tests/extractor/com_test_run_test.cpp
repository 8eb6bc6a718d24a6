/*
 * Checks the com-test helpers: the next frame length from the length and step texts, the station
 * number in an entry's text, the failure shares, and how WriteTestFrame and ReadTestFrame drive a
 * port. The port here is the FramePort fake, which records each call.
 */
#include "extractor/core/com_test_run.h"

#include <gtest/gtest.h>

#include <vector>

using namespace extractor;

// Traced: 245+10=255 passes 249 and restarts at 1, while 300 on its own is cut to 249. Text that
// is no number counts as 1 for the length and 0 for the step, and an overflowing 100+2147483647
// also gives 1.
TEST(ComTest, FrameLengthRule) {
  struct Case {
    const char* length;
    const char* step;
    int next;
  } cases[] = {
      {"50", "0", 50}, {"0", "0", 1},     {"300", "0", 249}, {"x", "0", 1},   {"50", "x", 50},
      {"50", "10", 60}, {"245", "10", 1}, {"249", "1", 1},   {"248", "1", 249}, {"1", "-5", 1},
      {"100", "2147483647", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(NextFrameLength(c.length, c.step), c.next) << c.length << " + " << c.step;
}

TEST(ComTest, StationOfAnEntry) {
  EXPECT_EQ(StationOfEntry("Address 007"), 7);
  EXPECT_EQ(StationOfEntry("Endereço 255"), 255);
  EXPECT_EQ(StationOfEntry("Address"), kNoStation);
  EXPECT_EQ(StationOfEntry(""), kNoStation);
}

TEST(ComTest, FailureShares) {
  EXPECT_EQ(FailurePercentText(0, 0), "");
  EXPECT_EQ(FailurePercentText(1, 8), "12.50");
  EXPECT_EQ(FailurePercentText(3, 3), "100.00");
  TComTestStats stats;
  stats.sent = 4;
  stats.sendFailures = 1;
  stats.UpdatePercentages();
  EXPECT_FLOAT_EQ(stats.sendPercent, 25.0f);
  EXPECT_FLOAT_EQ(stats.receivePercent, 0.0f);
}

namespace {
struct FramePort {
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<int> reads;
  int subResult = 0;
  int SubCommand(int, int subCommand, const std::uint8_t* payload, char*, int* length) {
    EXPECT_EQ(subCommand, 0);
    EXPECT_EQ(*length, 0);  // no reply data expected
    // payload[0] is the count of bytes that follow it, so only those are kept: a frame length of 4
    // yields three bytes, and a length of 1 yields none.
    payloads.emplace_back(payload + 1, payload + 1 + payload[0]);
    return subResult;
  }
  int ReadMemory(int, std::uint16_t address, char*, int length) {
    EXPECT_EQ(address, 0);
    reads.push_back(length);
    return 0;
  }
};
}  // namespace

TEST(ComTest, TestFrames) {
  FramePort port;
  EXPECT_EQ(WriteTestFrame(port, 1, 4), 0);
  EXPECT_EQ(port.payloads.back(), (std::vector<std::uint8_t>{0xA5, 0xA5, 0xA5}));
  EXPECT_EQ(WriteTestFrame(port, 1, 1), 0);
  EXPECT_TRUE(port.payloads.back().empty());  // the sub-command alone
  // A sub-command result of 6 is still reported as 0, while 19110 is passed back unchanged.
  port.subResult = 6;
  EXPECT_EQ(WriteTestFrame(port, 1, 10), 0);
  port.subResult = 19110;
  EXPECT_EQ(WriteTestFrame(port, 1, 10), 19110);
  EXPECT_EQ(ReadTestFrame(port, 1, 249), 0);
  EXPECT_EQ(port.reads.back(), 249);
}
