/*
 * Checks that GetLanguageSetting gives 0x0800 for a missing file and for empty arguments.
 */
#include "shared/language_setting.h"

#include <gtest/gtest.h>

TEST(LanguageSetting, AlwaysTheSystemDefault) {
  EXPECT_EQ(GetLanguageSetting("/nonexistent/K7T0416.kvf", "MAIN_SESSION"), 0x0800);
  EXPECT_EQ(GetLanguageSetting("", ""), 0x0800);
}
