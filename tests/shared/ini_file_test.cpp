/*
 * Checks IniFile, which parses text with FromText or Load and looks up sections and keys without
 * regard to case. Write, Erase and DeleteKey calls edit the lines in place, and Text or Save give
 * back the text with untouched lines, comments and line ends kept. Load and Save convert between
 * Windows-1252 on disk and UTF-8 in memory and return an errno value, 0 on success. The failed
 * saves tested here leave the file as it was.
 */
#include "shared/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

// The sample has CRLF ends, comments, blanks around an equals sign, a key the program does not
// use, blank lines and three sections.
const char* const kSample =
    "; communication set-up\r\n"
    "[PC_PORT_SESSION]\r\n"
    "pcpsPort = 3\r\n"
    "; the line speed\r\n"
    "pcpsBaud=9600\r\n"
    "vendorKey=kept\r\n"
    "\r\n"
    "; channels follow\r\n"
    "[CHANNEL_00]\r\n"
    "IP=10.0.0.1\r\n"
    "\r\n"
    "[Extra]\r\n"
    "x=1\r\n";

}  // namespace

TEST(IniFileTest, ReadsValuesWithoutRegardToCase) {
  IniFile ini = IniFile::FromText(kSample);
  EXPECT_EQ(ini.ReadString("pc_port_session", "PCPSPORT", "?"), "3");
  EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "pcpsBaud", 0), 9600);
  EXPECT_EQ(ini.ReadString("CHANNEL_00", "IP", ""), "10.0.0.1");
  EXPECT_EQ(ini.ReadString("CHANNEL_00", "PORT", "def"), "def");
  EXPECT_EQ(ini.ReadString("NOPE", "IP", "def"), "def");
  // Keys lists the names in file order, spelled as written.
  EXPECT_EQ(ini.Keys("PC_PORT_SESSION"), (std::vector<std::string>{"pcpsPort", "pcpsBaud", "vendorKey"}));
}

// A value ends at a zero byte, and blanks before it go as at the end of a line, so what is
// read can be written and read back the same.
TEST(IniFileTest, ValuesReadAsTheyWouldBeWritten) {
  // The explicit length of 21 keeps the zero bytes in the string. The tab before the zero byte is
  // dropped, like a blank at the end of a line.
  IniFile ini = IniFile::FromText(std::string("[S]\nIP=10.\t\0junk\nB=\0\n", 21));
  EXPECT_EQ(ini.ReadString("S", "IP", "?"), "10.");
  EXPECT_EQ(ini.ReadString("S", "B", "?"), "");
  // A CR that ends no line is a blank, as writing it would make it.
  ini = IniFile::FromText("[S]\nA=x\ry\nB=last\r");
  EXPECT_EQ(ini.ReadString("S", "A", "?"), "x y");
  EXPECT_EQ(ini.ReadString("S", "B", "?"), "last");
}

TEST(IniFileTest, Integers) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"42", 42},           {"-7", -7},           {"+5", 5},
      {"0x1F", 31},         {"0XfF", 255},        {"0xFFFFFFFF", -1},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"2147483648", 99},   {"12abc", 99},        {"", 99},
      {"abc", 99},          {"0x", 99},           {"0x123456789", 99},
      {"1.5", 99},          {"-", 99},
  };
  for (const Case& c : cases) {
    IniFile ini = IniFile::FromText(std::string("[S]\nk=") + c.text + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected) << c.text;
  }
  // Any nonzero integer is true and zero is false; text that is not a number, or a missing key,
  // gives the default.
  IniFile ini = IniFile::FromText("[S]\nyes=2\nno=0\nbad=x\n");
  EXPECT_TRUE(ini.ReadBool("S", "yes", false));
  EXPECT_FALSE(ini.ReadBool("S", "no", true));
  EXPECT_TRUE(ini.ReadBool("S", "bad", true));
  EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

TEST(IniFileTest, SectionExistsOnlyWithAKey) {
  // Headers alone, comments and lines without an equals sign do not make a section exist, but a=,
  // whose value is empty, does.
  IniFile ini = IniFile::FromText("[Empty]\n; only a comment\nnot a key\n\n[Full]\na=\n[Later]\n");
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_TRUE(ini.SectionExists("full"));
  EXPECT_FALSE(ini.SectionExists("Later"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
  EXPECT_EQ(ini.ReadString("Full", "a", "def"), "");  // an empty value is a value
}

TEST(IniFileTest, UntouchedFileRoundTripsByteForByte) {
  IniFile ini = IniFile::FromText(kSample);
  EXPECT_EQ(ini.Text(), kSample);
  // A file without a final line end keeps that form too.
  std::string lf = "[A]\nk=v\n; no final line end";
  EXPECT_EQ(IniFile::FromText(lf).Text(), lf);
}

TEST(IniFileTest, WritesKeepCommentsOrderAndUnknownKeys) {
  IniFile ini = IniFile::FromText(kSample);
  // An existing key is replaced on its own line; a new key goes after the section's last key,
  // ahead of the blank line.
  ini.WriteInteger("PC_PORT_SESSION", "pcpsBaud", 19200);  // in place
  ini.WriteBool("pc_port_session", "pcpsTCP", true);        // after the section's last key
  // A new section is added at the end after one blank line.
  ini.WriteString("New", "k", "v");                         // new section at the end
  EXPECT_EQ(ini.Text(),
            "; communication set-up\r\n"
            "[PC_PORT_SESSION]\r\n"
            "pcpsPort = 3\r\n"
            "; the line speed\r\n"
            "pcpsBaud=19200\r\n"
            "vendorKey=kept\r\n"
            "pcpsTCP=1\r\n"
            "\r\n"
            "; channels follow\r\n"
            "[CHANNEL_00]\r\n"
            "IP=10.0.0.1\r\n"
            "\r\n"
            "[Extra]\r\n"
            "x=1\r\n"
            "\r\n"
            "[New]\r\n"
            "k=v\r\n");
}

TEST(IniFileTest, NewLinesFollowTheFilesLineEnds) {
  IniFile lf = IniFile::FromText("[A]\na=1");
  // An LF file gets LF for new lines, and the missing final end of a=1 is added first. An empty
  // file uses CRLF.
  lf.WriteString("A", "b", "2");
  EXPECT_EQ(lf.Text(), "[A]\na=1\nb=2\n");
  IniFile empty;
  empty.WriteString("A", "b", "2");
  EXPECT_EQ(empty.Text(), "[A]\r\nb=2\r\n");
}

TEST(IniFileTest, EraseSectionKeepsWhatHeadsTheNextSection) {
  IniFile ini = IniFile::FromText(kSample);
  // Only the header and key line of CHANNEL_00 go; the comment above them and both blank lines
  // stay.
  ini.EraseSection("channel_00");
  EXPECT_EQ(ini.Text(),
            "; communication set-up\r\n"
            "[PC_PORT_SESSION]\r\n"
            "pcpsPort = 3\r\n"
            "; the line speed\r\n"
            "pcpsBaud=9600\r\n"
            "vendorKey=kept\r\n"
            "\r\n"
            "; channels follow\r\n"
            "\r\n"
            "[Extra]\r\n"
            "x=1\r\n");
  EXPECT_FALSE(ini.SectionExists("CHANNEL_00"));
}

TEST(IniFileTest, EraseAndRewriteDoesNotGrowTheFile) {
  IniFile ini = IniFile::FromText("[A]\na=1\n\n[B]\nb=1\n\n[C]\nc=1\n");
  // Each round leaves a single blank line between a=1 and [C] and adds [B] after one blank, so
  // three rounds give the same text as one.
  for (int i = 0; i < 3; ++i) {
    ini.EraseSection("B");
    ini.WriteInteger("B", "b", 1);
  }
  EXPECT_EQ(ini.Text(), "[A]\na=1\n\n[C]\nc=1\n\n[B]\nb=1\n");
}

TEST(IniFileTest, DuplicateSectionsAreErasedTogether) {
  // [P] and [p] count as one section: reads find keys in either, Keys merges them, and
  // EraseSection removes both.
  IniFile ini = IniFile::FromText("[P]\na=1\n[Q]\nq=1\n[p]\nb=2\n");
  EXPECT_EQ(ini.ReadString("P", "b", ""), "2");
  EXPECT_EQ(ini.Keys("P"), (std::vector<std::string>{"a", "b"}));
  ini.EraseSection("P");
  EXPECT_EQ(ini.Text(), "[Q]\nq=1\n");
  // Once its last key is deleted, Q no longer counts as an existing section.
  ini.DeleteKey("Q", "q");
  EXPECT_FALSE(ini.SectionExists("Q"));
}

TEST(IniFileTest, FileIsWindows1252OnDisk) {
  TempDir dir;
  std::string path = dir.File("cfg.ini");
  // In Windows-1252, 0xE9 is é and 0x80 is €; they are read as UTF-8 and written back as single
  // bytes.
  WriteWholeFile(path, "[S]\r\nname=Jos\xE9 \x80\r\n");
  IniFile ini;
  ASSERT_EQ(IniFile::Load(path, ini), 0);
  EXPECT_EQ(ini.ReadString("S", "name", ""), "José €");
  ini.WriteString("S", "other", "ação");
  ASSERT_EQ(ini.Save(path), 0);
  EXPECT_EQ(ReadWholeFile(path), "[S]\r\nname=Jos\xE9 \x80\r\nother=a\xE7\xE3o\r\n");
}

TEST(IniFileTest, FailedSavesLeaveTheFileAsItWas) {
  TempDir dir;
  std::string path = dir.File("cfg.ini");
  const std::string original = "[S]\r\nk=1\r\n";

  WriteWholeFile(path, original);
  IniFile ini;
  ASSERT_EQ(IniFile::Load(path, ini), 0);
  // Text that has no Windows-1252 form makes Save fail with EILSEQ.
  ini.WriteString("S", "k", "漢字");  // no Windows-1252 form
  EXPECT_EQ(ini.Save(path), EILSEQ);
  EXPECT_EQ(ReadWholeFile(path), original);

  ini.WriteString("S", "k", "2");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  // Without write permission, Save gives EACCES and changes nothing.
  EXPECT_EQ(ini.Save(path), EACCES);
  EXPECT_EQ(ReadWholeFile(path), original);

  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  ASSERT_EQ(ini.Save(path), 0);
  EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=2\r\n");
  // A successful save keeps the file's permission bits as they were.
  auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write |
                                                     std::filesystem::perms::group_read);
  EXPECT_EQ(IniFile::Load(dir.File("missing.ini"), ini), ENOENT);
}

TEST(IniFileTest, SaveThroughALinkKeepsTheLink) {
  TempDir dir;
  std::string target = dir.File("real.ini");
  std::string link = dir.File("link.ini");
  WriteWholeFile(target, "[S]\nk=1\n");
  // Saving through the link writes the target and leaves the link itself in place.
  std::filesystem::create_symlink(target, link);
  IniFile ini;
  ASSERT_EQ(IniFile::Load(link, ini), 0);
  ini.WriteInteger("S", "k", 2);
  ASSERT_EQ(ini.Save(link), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(target), "[S]\nk=2\n");
}
