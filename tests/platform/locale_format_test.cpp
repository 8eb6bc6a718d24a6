/*
 * Checks how separators are read from date and time formats, and what the user locale format
 * holds. SeparatorOfTimeFormat gives the text following the first conversion, expanding %D, %F, %T
 * and %r and skipping E and O modifiers, or "" when there is none. UserLocaleFormat follows the
 * locale until OverrideUserLocaleFormat sets a value, which nullopt clears.
 */
#include "platform/locale_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(LocaleFormat, SeparatorOfDateAndTimeFormats) {
  // %r is expanded through this 12-hour format, which is why its separator is ":".
  const std::string ampm = "%I:%M:%S %p";
  struct Case {
    const char* format;
    const char* separator;
  } cases[] = {
      {"%m/%d/%y", "/"}, {"%d/%m/%Y", "/"}, {"%d.%m.%Y", "."}, {"%Y-%m-%d", "-"}, {"%Od.%Om.%EY", "."},
      {"%D", "/"},       {"%F", "-"},       {"%H:%M:%S", ":"}, {"%T", ":"},      {"%r", ":"},
      {"%H.%M.%S", "."}, {"%d%m%Y", ""},    {"", ""},          {"x%d", ""},      {"%", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SeparatorOfTimeFormat(c.format, ampm), c.separator) << c.format;
}

TEST(LocaleFormat, PlainSeparatorsInTheCLocaleAndOverride) {
  ::setenv("LC_ALL", "C", 1);
  platform::LocaleFormat c = platform::UserLocaleFormat();
  EXPECT_EQ(c.decimalSeparator, ".");
  EXPECT_EQ(c.dateSeparator, "/");
  EXPECT_EQ(c.timeSeparator, ":");

  platform::OverrideUserLocaleFormat(platform::LocaleFormat{",", ".", "h"});
  EXPECT_EQ(platform::UserLocaleFormat().decimalSeparator, ",");
  EXPECT_EQ(platform::UserLocaleFormat().timeSeparator, "h");
  platform::OverrideUserLocaleFormat(std::nullopt);
  EXPECT_EQ(platform::UserLocaleFormat().decimalSeparator, ".");
}
