/*
 * Tests the event log. FormatEventLine stamps a line with the local day, month, year and time.
 * LogCreate replaces a file's content with a header, LogOpen appends a header only to a file that
 * exists, and LogToFile appends stamped lines ended by CR LF to the open log. LogEvent hands the
 * stamped line to a LogMemo whether or not a log is open. The log is global state, so the fixture
 * resets it before and after each test.
 */
#include "shared/event_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

struct VectorMemo : LogMemo {
  std::vector<std::string> lines;
  void AddLine(const std::string& line) override { lines.push_back(line); }
};

// Two-digit day and month, four-digit year, the time, then a colon and a space.
const std::string kStamp = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: )";

std::string Header(const std::string& title) {
  // The header starts and ends with a blank line, ends each line with CR LF, and puts the title on
  // a line of its own.
  return std::string("\r\n# Zorv Vantora - [") + kMakerWebAddress + "]\r\n# " + title + "\r\n\r\n";
}

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override { LogReset(); }
  void TearDown() override { LogReset(); }
  TempDir dir;
};

}  // namespace

namespace {

// Day, month, four-digit year, hour 00-23, minutes and seconds of the local time `t`.
std::string LocalStamp(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d: ", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

TEST_F(EventLogTest, LineFormat) {
  EXPECT_TRUE(std::regex_match(FormatEventLine("x"), std::regex(kStamp + "x")));
  // The stamp is the current local time, day first.
  const std::time_t before = std::time(nullptr);
  const std::string line = FormatEventLine("text");
  const std::time_t after = std::time(nullptr);
  bool matched = false;
  // The stamp was taken somewhere between before and after, so each second in that range is tried.
  for (std::time_t t = before; t <= after; ++t) matched = matched || line == LocalStamp(t) + "text";
  EXPECT_TRUE(matched) << line << " at " << LocalStamp(before);
}

TEST_F(EventLogTest, CreateWritesHeaderAndLines) {
  std::string log = dir.File("EXTRACTOR.LOG");
  WriteWholeFile(log, "old content");
  LogCreate(log, "Data Log", true);
  LogToFile("first\nwith a line feed");
  std::string content = ReadWholeFile(log);
  // The header sits at offset 0, so the old content is gone.
  ASSERT_EQ(content.substr(0, Header("Data Log").size()), Header("Data Log"));
  // The line feed inside the text is written as is, and only the end of the line gets CR LF.
  EXPECT_TRUE(std::regex_match(content.substr(Header("Data Log").size()),
                               std::regex(kStamp + "first\nwith a line feed\r\n")));
}

TEST_F(EventLogTest, OpenAppendsASecondHeader) {
  std::string log = dir.File("K7T_VIEWER.LOG");
  LogCreate(log, "T", true);
  LogToFile("run 1");
  // Opening the existing log again appends a second header after run 1.
  LogOpen(log, "T", true);
  LogToFile("run 2");
  std::string content = ReadWholeFile(log);
  auto first = content.find(Header("T"));
  auto run1 = content.find("run 1");
  auto second = content.find(Header("T"), first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(run1, second);
  EXPECT_GT(content.find("run 2"), second);
}

TEST_F(EventLogTest, NothingWithoutAnOpenLog) {
  std::string log = dir.File("missing.log");
  LogOpen(log, "T", true);  // does not create
  LogToFile("lost");
  EXPECT_FALSE(std::filesystem::exists(log));
  VectorMemo memo;
  // With no log open, LogEvent still hands the memo the stamped line, without CR LF.
  LogEvent("on screen", &memo);
  ASSERT_EQ(memo.lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(memo.lines[0], std::regex(kStamp + "on screen")));
}

TEST_F(EventLogTest, DeletedLogIsNotCreatedAgain) {
  std::string log = dir.File("a.log");
  LogCreate(log, "T", true);
  // The file is removed while the log is open, and later writes must not create it again.
  std::filesystem::remove(log);
  LogToFile("lost");
  EXPECT_FALSE(std::filesystem::exists(log));
}
