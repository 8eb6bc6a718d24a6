/*
 * Checks TMemIniFile, which parses lines given to SetStrings and reads sections and keys without
 * regard to case. GetStrings rebuilds the lines from what was parsed. Comments, blank lines and
 * lines before the first section are dropped, and names and values are trimmed. A repeated section
 * is merged into the first, and a blank line follows each section.
 */
#include "shared/mem_ini_file.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TMemIniFile Parse(const Lines& lines) {
  TMemIniFile ini;
  ini.SetStrings(lines);
  return ini;
}

}  // namespace

TEST(MemIniFile, ReadingTheText) {
  TMemIniFile ini = Parse({
      "ORPHAN=before any section",
      "  [ MAIN_SESSION ]  ",
      "; a comment",
      "",
      "  M_STATION  =  7  ",
      "EMPTY=",
      "no equal sign",
      "PATH=a=b",
      "[APPLICATION_SESSION]",
      "CSV_SEP=;",
      "[main_session]",
      "LATE=1",
      "M_STATION=8",
  });
  // Each section is listed once, in the spelling first seen.
  EXPECT_EQ(ini.ReadSections(), (Lines{"MAIN_SESSION", "APPLICATION_SESSION"}));
  // Of two equal keys, the first is read.
  EXPECT_EQ(ini.ReadString("MAIN_SESSION", "M_STATION", "x"), "7") << "first of two, blanks gone";
  EXPECT_EQ(ini.ReadString("Main_Session", "m_station", "x"), "7");
  EXPECT_EQ(ini.ReadString("MAIN_SESSION", "EMPTY", "x"), "") << "an empty value is a value";
  EXPECT_EQ(ini.ReadString("MAIN_SESSION", "PATH", "x"), "a=b");
  EXPECT_EQ(ini.ReadString("MAIN_SESSION", "LATE", "x"), "1") << "a section named again goes on";
  EXPECT_EQ(ini.ReadString("APPLICATION_SESSION", "CSV_SEP", ","), ";");
  EXPECT_EQ(ini.ReadString("MAIN_SESSION", "ORPHAN", "x"), "x");
  EXPECT_EQ(ini.ReadString("NO_SESSION", "M_STATION", "x"), "x");
  EXPECT_EQ(ini.ReadString("MAIN_SESSION", "no equal sign", "x"), "x");
  // ReadSection lists key names in order, duplicates included, and skips the line without an
  // equals sign.
  EXPECT_EQ(ini.ReadSection("MAIN_SESSION"), (Lines{"M_STATION", "EMPTY", "PATH", "LATE", "M_STATION"}));

  EXPECT_EQ(ini.GetStrings(), (Lines{"[MAIN_SESSION]", "M_STATION=7", "EMPTY=", "no equal sign", "PATH=a=b",
                                     "LATE=1", "M_STATION=8", "", "[APPLICATION_SESSION]", "CSV_SEP=;", ""}));
}

TEST(MemIniFile, IntegersAndBooleans) {
  struct Case {
    const char* text;
    int value;  // read with default -99
  } cases[] = {
      {"12", 12},        {"-5", -5},           {"+7", 7},          {"$1F", 31},       {"0x1f", 31},
      {"0X10", 16},      {"$FFFFFFFF", -1},    {"2147483647", 2147483647},         {"-2147483648", -2147483647 - 1},
      {"2147483648", -99}, {"abc", -99},       {"", -99},          {"12abc", -99},    {"1.5", -99},
      {"--5", -99},      {"$", -99},           {"0x", -99},        {"$-1", -99},      {"$100000000", -99},
  };
  for (const auto& c : cases) {
    TMemIniFile ini = Parse({"[S]", std::string("K=") + c.text});
    EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.value) << '"' << c.text << '"';
  }
  TMemIniFile ini = Parse({"[S]", "ZERO=0", "TWO=2", "WORD=yes"});
  EXPECT_FALSE(ini.ReadBool("S", "ZERO", true));
  EXPECT_TRUE(ini.ReadBool("S", "TWO", false));
  // Text that is not a number gives the default, whichever it is.
  EXPECT_TRUE(ini.ReadBool("S", "WORD", true)) << "not a number: the default";
  EXPECT_FALSE(ini.ReadBool("S", "WORD", false));
  EXPECT_TRUE(ini.ReadBool("S", "MISSING", true));
}

TEST(MemIniFile, Writing) {
  TMemIniFile ini = Parse({"[MAIN_SESSION]", "A=1", "B=2"});
  ini.WriteInteger("main_session", "a", -3);  // replaced in place, with the name as written
  ini.WriteBool("MAIN_SESSION", "C", true);
  ini.WriteBool("NEW_SESSION", "D", false);
  ini.WriteString("NEW_SESSION", "E", "x y");
  // A new key goes at the end of its section, and a new section goes at the end after a blank
  // line.
  EXPECT_EQ(ini.GetStrings(), (Lines{"[MAIN_SESSION]", "a=-3", "B=2", "C=1", "", "[NEW_SESSION]", "D=0", "E=x y", ""}));
  EXPECT_TRUE(ini.ValueExists("NEW_SESSION", "e"));
  EXPECT_TRUE(ini.SectionExists("new_session"));

  ini.DeleteKey("MAIN_SESSION", "B");
  // Deleting a key that is not there changes nothing.
  ini.DeleteKey("MAIN_SESSION", "NONE");
  ini.EraseSection("new_session");
  EXPECT_EQ(ini.ReadSectionValues("MAIN_SESSION"), (Lines{"a=-3", "C=1"}));
  EXPECT_FALSE(ini.SectionExists("NEW_SESSION"));
  ini.Clear();
  EXPECT_TRUE(ini.GetStrings().empty());
}

TEST(MemIniFile, TextSurvivesARoundTrip) {
  TMemIniFile ini = Parse({"[S]", "K = v", "[T]"});
  TMemIniFile again = Parse(ini.GetStrings());
  EXPECT_EQ(again.GetStrings(), ini.GetStrings());
  // A section without keys survives the rebuild and still counts.
  EXPECT_EQ(again.ReadSections(), (Lines{"S", "T"})) << "an empty section stays";
}
