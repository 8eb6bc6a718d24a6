/*
 * Checks the dotted IPv4 text routines against fixed tables. ParseIpAddress must accept only four
 * decimal parts from 0 to 255 joined by single dots, and must set the address to 0 whenever it
 * refuses. FormatIpAddress must give text that parses back to the same value. NormalizeIpAddress
 * must drop leading zeros from valid text and keep text it cannot use unchanged. The parse table
 * feeds both of the first two tests, so a row added to it is also round-tripped.
 */
#include "comm/net/ip_address.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const char* text;
  int result;
  std::uint32_t address;
};

// Rows that expect -1 also expect address 0: a refused parse has to clear the output, not leave it
// as it was.
const ParseCase kParseCases[] = {
    {"192.168.0.1", 0, 0xC0A80001u},
    {"10.1.0.1", 0, 0x0A010001u},
    {"0.0.0.0", 0, 0},
    {"255.255.255.255", 0, 0xFFFFFFFFu},
    {"010.001.000.001", 0, 0x0A010001u},  // leading zeros are decimal
    // Read strictly: nothing but digits and dots, so no text reads as another address.
    {" 1.2.3.4", -1, 0},
    {"1.2.3.4 ", -1, 0},
    {"1. 2.3.4", -1, 0},
    {"1.2.3.4x", -1, 0},
    {"1.2.3.4\r", -1, 0},
    {"0x7f.1.1.1", -1, 0},
    {"+1.2.3.4", -1, 0},
    {"1.2.3.0004", -1, 0},
    {"", -1, 0},
    {"1.2.3", -1, 0},
    {"1.2.3.256", -1, 0},
    {"256.1.1.1", -1, 0},
    {"1.2.3.4.5", -1, 0},  // more than four parts
    {"1.2.3.", -1, 0},
    {".1.2.3", -1, 0},
    {"1..2.3", -1, 0},
    {"a.b.c.d", -1, 0},
    {"1.2.3.-1", -1, 0},
    {"1.2.3.99999999999999999999", -1, 0},
    {"localhost", -1, 0},
};

}  // namespace

TEST(IpAddress, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    // Starting from a nonzero value shows that the parser writes the expected address itself, zero
    // included, rather than leaving the variable untouched.
    std::uint32_t address = 0xDEADBEEFu;
    EXPECT_EQ(ParseIpAddress(c.text, &address), c.result) << '"' << c.text << '"';
    EXPECT_EQ(address, c.address) << '"' << c.text << '"';
  }
}

TEST(IpAddress, FormatGivesCanonicalTextBack) {
  EXPECT_EQ(FormatIpAddress(0xC0A80001u), "192.168.0.1");
  EXPECT_EQ(FormatIpAddress(0), "0.0.0.0");
  EXPECT_EQ(FormatIpAddress(0xFFFFFFFFu), "255.255.255.255");
  for (const ParseCase& c : kParseCases) {
    std::uint32_t address = 0;
    if (ParseIpAddress(c.text, &address) != 0) continue;
    std::uint32_t again = 0;
    std::string text;
    FormatIpAddress(address, text);
    ASSERT_EQ(ParseIpAddress(text, &again), 0) << text;
    EXPECT_EQ(again, address) << text;
  }
}

TEST(IpAddress, NormalizeTable) {
  struct Case {
    const char* text;
    int result;
    const char* out;
  };
  const Case cases[] = {
      {"010.001.000.001", 0, "10.1.0.1"},
      {"192.168.000.010", 0, "192.168.0.10"},
      {" 192.168.0.10", -1, " 192.168.0.10"},  // kept, and refused
      {"0x7f.1.1.1", -1, "0x7f.1.1.1"},
      {"", 0, ""},                 // nothing typed yet: kept
      {"10.1", 0, "10.1"},         // fewer than four parts: kept
      {"a.b.c.d", -1, "a.b.c.d"},  // kept, and refused
      {"1.2.3.300", -1, "1.2.3.300"},
      {"1.2.3.4.5", -1, "1.2.3.4.5"},
  };
  for (const Case& c : cases) {
    // The output always differs from the expected text at first, so each row shows that out is
    // overwritten even when the text is refused.
    std::string out = "stale";
    EXPECT_EQ(NormalizeIpAddress(c.text, out), c.result) << '"' << c.text << '"';
    EXPECT_EQ(out, c.out) << '"' << c.text << '"';
  }
}
