/*
 * Checks StrToIntDef, which accepts a decimal value with an optional sign and surrounding blanks;
 * hex, inner blanks, junk and values past 32-bit int range give the default.
 */
#include "shared/int_text.h"

#include <gtest/gtest.h>

TEST(IntText, DecimalOrTheOtherValue) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"0", 0},       {"255", 255}, {" 7 ", 7},  {"+12", 12},          {"-3", -3},        {"", -1},
               {"   ", -1},    {"12a", -1},  {"a12", -1}, {"0x10", -1},         {"1 2", -1},       {"+-1", -1},
               {"2147483647", 2147483647},  {"2147483648", -1}, {"-2147483648", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.value) << c.text;
  EXPECT_EQ(StrToIntDef("x", 20), 20);
}
