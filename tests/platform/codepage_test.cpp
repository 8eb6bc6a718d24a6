/*
 * Checks conversion between UTF-8 and Windows-1252: all 256 bytes survive a round trip, known
 * characters map both ways, and Utf8ToCp1252 returns false on characters outside the code page,
 * truncated sequences or bytes that are not UTF-8.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  ASSERT_TRUE(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(Codepage, KnownCharacters) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"ação", "a\xE7\xE3o"}, {"€", "\x80"}, {"ñ", "\xF1"}, {"“x”", "\x93x\x94"}, {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(platform::Utf8ToCp1252(c.utf8, out)) << c.utf8;
    EXPECT_EQ(out, c.cp1252);
    EXPECT_EQ(platform::Cp1252ToUtf8(c.cp1252), c.utf8);
  }
}

TEST(Codepage, RefusesWhatItCannotCarry) {
  std::string out;
  for (const char* bad : {"日本", "\xC3", "\xFF\xFE", "emoji \xF0\x9F\x98\x80"})
    EXPECT_FALSE(platform::Utf8ToCp1252(bad, out)) << bad;
}
