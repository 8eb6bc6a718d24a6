/*
 * Tests the container that stores a program's settings: each text line is scrambled byte by byte,
 * written after a fixed 272-byte header and ended by a zero byte. EncodeLine and DecodeLine handle
 * single lines, and ReadLines and WriteLines move stored lines to and from disk.
 * LoadFromScriptFile and SaveToScriptFile add the header checks, the change between UTF-8 in
 * memory and Windows-1252 on disk, and the USER/PASSW pairs kept apart in Users(). The tests pin
 * the stored bytes, check that refusals leave both memory and disk unchanged, and check reads that
 * overlap another thread's saves.
 */
#include "shared/script_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// A container holding the stored (scrambled) lines, written by the script file's own writer.
void WriteStored(const std::string& path, const Lines& stored) {
  // Skips SaveToScriptFile, so lines reach disk exactly as given; tests use this to plant lines
  // that are already scrambled or built by hand.
  TScriptFile script;
  ASSERT_EQ(script.WriteLines(path, stored, HeaderTemplate{}), kStatusOk);
}

// Unscrambles the stored lines without the code-page change or user extraction that
// LoadFromScriptFile applies, which shows the file's plain bytes.
Lines DecodedLinesOf(const std::string& path) {
  TScriptFile script;
  Lines stored;
  EXPECT_EQ(script.ReadLines(path, stored), kStatusOk);
  Lines plain;
  for (const auto& s : stored) {
    std::string p;
    TScriptFile::DecodeLine(s, p);
    plain.push_back(p);
  }
  return plain;
}

class ScriptFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("Extractor0409.kvf");
};

}  // namespace

TEST(LineScrambling, StoredBytesOfKnownLines) {
  struct Case {
    std::string plain;
    std::string stored;
  } cases[] = {
      {"[A]", "\x88\x6E\x8A"},
      {"\xFF", "\x4A"},       // 255 + 1 + 42 runs over and wraps into 32..255
      {"K=\xC3", "\x78\x6A\xF0"},
      {"", ""},
  };
  // Each case is checked both ways: encoding gives the pinned bytes, and decoding them gives the
  // plain text back; an empty line stays empty.
  for (const auto& c : cases) {
    std::string out;
    ASSERT_EQ(TScriptFile::EncodeLine(c.plain, out), kStatusOk);
    EXPECT_EQ(out, c.stored) << c.plain;
    std::string back;
    TScriptFile::DecodeLine(c.stored, back);
    EXPECT_EQ(back, c.plain);
  }
}

TEST(LineScrambling, EveryCarriedByteComesBackAndOnlyMisfitsAreRefused) {
  // Up to a length of 181 the scrambling rotates the codes 32..255, so only control bytes are
  // refused; longer lines have at most one more byte value, the one stored as a line's end.
  for (std::size_t n : {1, 2, 100, 181, 182, 183, 400, 999, 1000}) {
    int refusedPrintable = 0;
    for (int b = 0; b < 256; ++b) {
      // A line of n copies of one byte shows how that byte fares in a line of that length.
      std::string line(n, static_cast<char>(b));
      std::string stored;
      if (TScriptFile::EncodeLine(line, stored) != kStatusOk) {
        if (b >= 32) ++refusedPrintable;
        continue;
      }
      EXPECT_GE(b, 32) << "control byte accepted, n " << n;
      // No stored byte may be zero, because a zero byte ends a line in the file.
      EXPECT_EQ(stored.find('\0'), std::string::npos) << "n " << n << " byte " << b;
      std::string back;
      TScriptFile::DecodeLine(stored, back);
      EXPECT_EQ(back, line) << "n " << n << " byte " << b;
    }
    // While n plus kScrambleAddend stays below 224, the number of codes from 32 to 255, no
    // printable byte may be refused; beyond that, at most one may be.
    if (n + kScrambleAddend < 224) {
      EXPECT_EQ(refusedPrintable, 0) << "n " << n;
    }
    EXPECT_LE(refusedPrintable, 1) << "n " << n;
  }
  std::string stored;
  // The same byte is refused in a line of 1000 but stored in a line of 999, so whether a byte fits
  // depends on the line's length.
  EXPECT_EQ(TScriptFile::EncodeLine(std::string(1000, '\xCE'), stored), kStScriptLineOverflow);
  EXPECT_EQ(TScriptFile::EncodeLine(std::string(999, '\xCE'), stored), kStatusOk);
}

TEST_F(ScriptFileTest, PayloadLayout) {
  TScriptFile script;
  script.Lines() = {"[S]", "", "K=Ã"};
  ASSERT_EQ(script.SaveToScriptFile(path), kStatusOk);
  std::string file = ReadWholeFile(path);
  // 272 header bytes, then the three lines, each scrambled and ended by a zero: 3 + 1, 0 + 1, 3 +
  // 1 = 9.
  ASSERT_EQ(file.size(), 272u + 9u);
  EXPECT_EQ(file.substr(146, 15), "Base de scripts");
  // The empty middle line is only its zero byte, and 'K=Ã' takes three bytes instead of its four
  // in UTF-8, because Ã is stored as one Windows-1252 byte.
  EXPECT_EQ(file.substr(272), std::string("\x88\x80\x8A\0" "\0" "\x78\x6A\xF0\0", 9));

  TScriptFile back;
  ASSERT_EQ(back.LoadFromScriptFile(path), kStatusOk);
  EXPECT_EQ(back.Lines(), (Lines{"[S]", "", "K=Ã"}));
  EXPECT_TRUE(back.Users().empty());
}

TEST_F(ScriptFileTest, EmptyTextIsAHeaderOnly) {
  TScriptFile script;
  ASSERT_EQ(script.SaveToScriptFile(path), kStatusOk);
  EXPECT_EQ(std::filesystem::file_size(path), 272u);
  TScriptFile back;
  // The stale line shows that loading an empty file replaces the lines instead of adding to them.
  back.Lines() = {"stale"};
  ASSERT_EQ(back.LoadFromScriptFile(path), kStatusOk);
  EXPECT_TRUE(back.Lines().empty());
}

TEST_F(ScriptFileTest, WindowsCodePageOnDiskUtf8InMemory) {
  TScriptFile script;
  script.Lines() = {"[MAIN_SESSION]", "NOME=Descrição € ½"};
  ASSERT_EQ(script.SaveToScriptFile(path), kStatusOk);
  // On disk each character, the euro sign among them, is one Windows-1252 byte, and loading turns
  // them back into the same UTF-8.
  EXPECT_EQ(DecodedLinesOf(path), (Lines{"[MAIN_SESSION]", "NOME=Descri\xE7\xE3o \x80 \xBD"}));
  TScriptFile back;
  ASSERT_EQ(back.LoadFromScriptFile(path), kStatusOk);
  EXPECT_EQ(back.Lines(), script.Lines());
}

TEST_F(ScriptFileTest, BadContainers) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    StatusCode result;
  } cases[] = {
      {"missing", [](const std::string&) {}, kStFileNotFound},
      {"truncated header", [](const std::string& p) { WriteWholeFile(p, std::string(100, '\0')); }, kStFileTooShort},
      {"changed header byte",
       [](const std::string& p) {
         WriteStored(p, {"x"});
         std::string f = ReadWholeFile(p);
         // A single header byte changed after writing is caught by the header checksum.
         f[150] = 'X';
         WriteWholeFile(p, f);
       },
       kStBadChecksum},
      {"class 2000",
       [](const std::string& p) {
         TFileMannager fm(HeaderTemplate{});
         // The header has the right type text but another class number.
         fm.CreateWithHeader(p, kScriptFileType, 0, 0, 2000, true);
         fm.FinishWrite();
       },
       kStWrongFileClass},
      {"other type",
       [](const std::string& p) {
         TFileMannager fm(HeaderTemplate{});
         // The header has the right class but another type text.
         fm.CreateWithHeader(p, "Base de dados", 0, 0, kScriptFileClass, true);
         fm.FinishWrite();
       },
       kStBadTypeString},
      {"last line not ended",
       [](const std::string& p) {
         WriteStored(p, {"ab"});
         std::string f = ReadWholeFile(p);
         // Bytes after the last zero form a line that never ends.
         WriteWholeFile(p, f + "cd");
       },
       kStScriptCorrupted},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path);
    c.make(path);
    TScriptFile script;
    script.Lines() = {"kept"};
    EXPECT_EQ(script.LoadFromScriptFile(path), c.result) << c.what;
    EXPECT_EQ(script.Lines(), Lines{"kept"}) << c.what << ": a failed load changes nothing";
  }
}

TEST_F(ScriptFileTest, UnendedLastLineKeepsTheLinesBeforeIt) {
  WriteStored(path, {"ab", "c"});
  WriteWholeFile(path, ReadWholeFile(path) + "tail");
  TScriptFile script;
  Lines stored;
  // ReadLines reports the corruption but keeps the complete lines before the unended tail, whereas
  // LoadFromScriptFile in the test above keeps nothing.
  EXPECT_EQ(script.ReadLines(path, stored), kStScriptCorrupted);
  EXPECT_EQ(stored, (Lines{"ab", "c"}));
}

TEST_F(ScriptFileTest, LongestLineIsStoredAndOneMoreIsRefused) {
  // 'K=' plus 998 characters makes 1000, the longest line that is kept.
  std::string longest = "K=" + std::string(998, 'z');
  TScriptFile script;
  script.Lines() = {"[S]", longest};
  ASSERT_EQ(script.SaveToScriptFile(path), kStatusOk);
  TScriptFile back;
  ASSERT_EQ(back.LoadFromScriptFile(path), kStatusOk);
  EXPECT_EQ(back.Lines()[1], longest);

  // Stored by some other writer: a line too long to be one of ours.
  std::string other = dir.File("other.kvf");
  std::string stored;
  std::string tooLong(1001, 'z');
  TScriptFile::EncodeLine(tooLong, stored);
  // WriteStored puts the 1001 scrambled bytes on disk without the save's length check, so only the
  // reader's check rejects the line.
  WriteStored(other, {stored});
  EXPECT_EQ(back.LoadFromScriptFile(other), kStScriptLineOverflow);
}

TEST_F(ScriptFileTest, LinesThatCannotBeStoredAreRefusedBeforeTheFileIsTouched) {
  TScriptFile good;
  good.Lines() = {"[S]", "K=1"};
  ASSERT_EQ(good.SaveToScriptFile(path), kStatusOk);
  const std::string before = ReadWholeFile(path);

  struct Case {
    const char* what;
    Lines lines;
    std::vector<ScriptUser> users;
  } cases[] = {
      {"1001 characters", {"[S]", "K=" + std::string(999, 'a')}, {}},
      {"tab", {"[S]", "SEP=\t"}, {}},
      {"line feed", {"[S]", "K=a\nb"}, {}},
      {"not in Windows-1252", {"[S]", "K=Ω"}, {}},
      {"not UTF-8", {"[S]", "K=\xFF"}, {}},
      {"stored as zero at 1000 characters", {"[S]", "K=" + std::string(997, 'a') + "Î"}, {}},
      {"control character in a user name", {"[S]"}, {{"a\x01", "p"}}},
  };
  for (const auto& c : cases) {
    TScriptFile script;
    script.Lines() = c.lines;
    script.Users() = c.users;
    // Every refusal, whether of a line or a user name, returns kStScriptLineOverflow, and the file
    // keeps its earlier bytes.
    EXPECT_EQ(script.SaveToScriptFile(path), kStScriptLineOverflow) << c.what;
    EXPECT_EQ(ReadWholeFile(path), before) << c.what;
  }
  std::string missing = dir.File("never.kvf");
  TScriptFile refused;
  refused.Lines() = {"K=\t"};
  // A refused save to a path that does not exist creates no file there.
  EXPECT_EQ(refused.SaveToScriptFile(missing), kStScriptLineOverflow);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ScriptUsers, OnlyPairsInPlaceAtTheHeadAreTaken) {
  struct Case {
    const char* what;
    Lines text;
    std::vector<ScriptUser> users;
    Lines rest;
  } cases[] = {
      {"two pairs", {"USER0=ana", "PASSW0=a1", "USER1=bob", "PASSW1=", "[S]"},
       {{"ana", "a1"}, {"bob", ""}}, {"[S]"}},
      {"keys without regard to case", {"user0=ana", "Passw0=a1"}, {{"ana", "a1"}}, {}},
      {"empty name ends the list", {"USER0=", "PASSW0=a1", "[S]"}, {}, {"USER0=", "PASSW0=a1", "[S]"}},
      {"pair not adjacent", {"USER0=ana", "[S]", "PASSW0=a1"}, {}, {"USER0=ana", "[S]", "PASSW0=a1"}},
      {"pair not at the head", {"[S]", "USER0=ana", "PASSW0=a1"}, {}, {"[S]", "USER0=ana", "PASSW0=a1"}},
      {"numbering starts at 0", {"USER1=ana", "PASSW1=a1"}, {}, {"USER1=ana", "PASSW1=a1"}},
      {"gap in the numbering", {"USER0=a", "PASSW0=1", "USER2=b", "PASSW2=2"}, {{"a", "1"}}, {"USER2=b", "PASSW2=2"}},
      {"name without its pair", {"USER0=ana"}, {}, {"USER0=ana"}},
      {"equal signs in values", {"USER0=a=b", "PASSW0=p=q"}, {{"a=b", "p=q"}}, {}},
      {"a longer key is another key", {"USER00=ana", "PASSW00=a1"}, {}, {"USER00=ana", "PASSW00=a1"}},
  };
  // ExtractUsers takes USERn/PASSWn pairs from the head only while n runs 0, 1, 2 without gaps,
  // each pair is adjacent and each name is non-empty. Taken lines leave Lines(), and all other
  // lines stay in place: with a gap in the numbering, pair 0 is taken and USER2 stays.
  for (const auto& c : cases) {
    TScriptFile script;
    script.Lines() = c.text;
    std::vector<ScriptUser> users;
    // The count starts at -1 so the check shows that it is set even when no user is taken.
    int count = -1;
    EXPECT_EQ(script.ExtractUsers(users, count), kStatusOk);
    EXPECT_EQ(users, c.users) << c.what;
    EXPECT_EQ(count, static_cast<int>(c.users.size())) << c.what;
    EXPECT_EQ(script.Lines(), c.rest) << c.what;
  }
}

TEST_F(ScriptFileTest, UserListIsWrittenBackFirstUnchanged) {
  // Two entries of one name: each keeps its own value.
  Lines stored = {"USER0=ana", "PASSW0=x1", "USER1=ana", "PASSW1=y=2", "[MAIN_SESSION]", "M_STATION=3"};
  Lines scrambled;
  for (const auto& line : stored) {
    std::string s;
    ASSERT_EQ(TScriptFile::EncodeLine(line, s), kStatusOk);
    scrambled.push_back(s);
  }
  // These lines are plain ASCII, so scrambling them directly gives the same file a save would.
  WriteStored(path, scrambled);

  TScriptFile script;
  ASSERT_EQ(script.LoadFromScriptFile(path), kStatusOk);
  EXPECT_EQ(script.Users(), (std::vector<ScriptUser>{{"ana", "x1"}, {"ana", "y=2"}}));
  EXPECT_EQ(script.Lines(), (Lines{"[MAIN_SESSION]", "M_STATION=3"}));

  // After only a setting changes, saving writes the user pairs back first with their numbers and
  // values unchanged, the repeated name included.
  script.Lines().back() = "M_STATION=4";
  ASSERT_EQ(script.SaveToScriptFile(path), kStatusOk);
  stored.back() = "M_STATION=4";
  EXPECT_EQ(DecodedLinesOf(path), stored);
}

TEST_F(ScriptFileTest, ReadsWhileAnotherProgramSavesSeeOneWholeFile) {
  // A short and a long text saved by turns while the file is read: every read gives one of the
  // two texts whole, never a failure from a size taken of the other file.
  const Lines shortText = {"[S]", "k=1"};
  // 300 lines of 200 bytes make the long file far larger than the short one, so a read that took
  // one file's size with the other's contents would fail.
  const Lines longText(300, std::string(200, 'x'));
  TScriptFile writer;
  writer.Lines() = shortText;
  ASSERT_EQ(writer.SaveToScriptFile(path), kStatusOk);
  std::atomic<bool> done{false};
  std::thread saver([&] {
    TScriptFile file;
    for (int i = 0; i < 300; ++i) {
      file.Lines() = i % 2 == 0 ? longText : shortText;
      EXPECT_EQ(file.SaveToScriptFile(path), kStatusOk);
    }
    done = true;
  });
  int reads = 0;
  // Keeps reading until the saver has finished, and reads at least once even if the saver finishes
  // first.
  while (!done || reads == 0) {
    TScriptFile reader;
    ASSERT_EQ(reader.LoadFromScriptFile(path), kStatusOk);
    EXPECT_TRUE(reader.Lines() == shortText || reader.Lines() == longText);
    ++reads;
  }
  saver.join();
}
