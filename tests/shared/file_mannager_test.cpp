/*
 * Checks TFileMannager, which stores a payload behind a fixed 272-byte header. The header holds
 * template texts, a type string, two user integers, a file class and a checksum. Writing runs
 * CreateWithHeader, then WritePayload, then FinishWrite, and the old file under the name stays as
 * it was until FinishWrite. Reading runs OpenAndCheck, which checks size, checksum, file class
 * and, when asked, the type string, and then ReadPayload, which reads from the open handle. Each
 * failed open tested here leaves the manager closed, and a manager can be opened again after a
 * failure or while open.
 */
#include "shared/file_mannager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "shared/catalog_messages.h"
#include "tests/support/without_privileges.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The header of every script file, written out byte by byte.
std::string ScriptHeaderBytes() {
  // The layout is as follows. LF CR pairs start the text fields at 0, 16, 32, 48 and 112 and the
  // type field at 144. The type text starts at 146 and 0x1A at 177 ends its field. The file class
  // is a little-endian int at 188, and bytes 268 to 271 hold the checksum.
  std::string h(272, '\0');
  for (std::size_t at : {0, 16, 32, 48, 112, 144}) {
    h[at] = '\x0A';
    h[at + 1] = '\x0D';
  }
  h.replace(146, 15, "Base de scripts");
  h[177] = '\x1A';
  h[188] = '\xB8';  // 3000
  h[189] = '\x0B';
  // The checksum is the sum of bytes 0 to 267. The six LF CR pairs give 138, the type text 1420,
  // 0x1A gives 26 and the class bytes give 184 + 11, for a total of 1779 = 0x06F3.
  h[268] = '\xF3';  // 1779
  h[269] = '\x06';
  return h;
}

// With every template byte zero, the text fields hold only their LF CR markers.
const HeaderTemplate kZeroTemplate{};

// Runs a full write cycle and returns the status of the first step that fails; the handle is
// closed in every case.
StatusCode WriteContainer(const std::string& path, std::string_view type, std::int32_t fileClass,
                          const std::string& payload = {}) {
  TFileMannager fm(kZeroTemplate);
  StatusCode st = fm.CreateWithHeader(path, type, 0, 0, fileClass, true);
  if (st == kStatusOk) st = fm.WritePayload(payload.data(), static_cast<int>(payload.size()));
  if (st == kStatusOk) st = fm.FinishWrite();
  fm.CloseFileHandle();
  return st;
}

// Each test gets a fresh temporary folder, with a.kvf as its file inside it.
class FileMannagerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("a.kvf");
};

}  // namespace

// The file is the header followed at once by the payload, with no length field or trailer between
// or after them.
TEST_F(FileMannagerTest, ScriptHeaderHasTheFixedLayoutAndChecksum) {
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000, "xyz"), kStatusOk);
  EXPECT_EQ(ReadWholeFile(path), ScriptHeaderBytes() + "xyz");
}

TEST_F(FileMannagerTest, TemplateTextsUserValuesAndClassGoToTheirOffsets) {
  HeaderTemplate t{};
  // A text put at a field's offset in the template comes out right after that field's LF CR marker
  // in the header.
  auto put = [&](std::size_t at, const std::string& text) { std::copy(text.begin(), text.end(), t.begin() + at); };
  put(0, "one");
  put(16, "fourteen chars");  // one too many for its field: cut to 13
  put(112, "text five");
  TFileMannager fm(t);
  ASSERT_EQ(fm.CreateWithHeader(path, "T", 0x01020304, -2, 0x7FFFFFFF, false), kStatusOk);
  ASSERT_EQ(fm.FinishWrite(), kStatusOk);

  std::string h = ReadWholeFile(path);
  ASSERT_EQ(h.size(), 272u);
  EXPECT_EQ(h.substr(0, 16), std::string("\n\rone") + std::string(11, '\0'));
  // A 16-byte field loses 2 bytes to the marker and keeps its last byte zero, which leaves room
  // for 13 characters.
  EXPECT_EQ(h.substr(16, 16), std::string("\n\rfourteen char") + '\0');
  EXPECT_EQ(h.substr(32, 16), std::string("\n\r") + std::string(14, '\0'));
  EXPECT_EQ(h.substr(112, 32), std::string("\n\rtext five") + std::string(21, '\0'));
  // The two user values and the class land at 180, 184 and 188 as little-endian 4-byte ints; -2
  // becomes FE FF FF FF.
  EXPECT_EQ(h.substr(180, 12), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 12));
  std::uint32_t sum = 0;
  // The test recomputes the byte sum and compares it with the stored bytes in host order, which
  // ScriptHeaderBytes spells as little-endian.
  for (std::size_t i = 0; i < 268; ++i) sum += static_cast<unsigned char>(h[i]);
  EXPECT_EQ(h.substr(268), std::string(reinterpret_cast<const char*>(&sum), 4));
}

TEST_F(FileMannagerTest, TypeStringOf31FillsItsFieldAnd32IsRefused) {
  // 31 characters fill offsets 146 to 176 up to the 0x1A at 177.
  std::string type31(31, 'T');
  ASSERT_EQ(WriteContainer(path, type31, 1), kStatusOk);
  std::string h = ReadWholeFile(path);
  EXPECT_EQ(h.substr(144, 33), "\n\r" + type31);
  EXPECT_EQ(h[177], '\x1A');

  std::string other = dir.File("b.kvf");
  TFileMannager fm(kZeroTemplate);
  // A 32-character type is refused before any file is made, so FinishWrite finds nothing open and
  // the path never appears.
  EXPECT_EQ(fm.CreateWithHeader(other, std::string(32, 'T'), 0, 0, 1, true), kStBadTypeString);
  EXPECT_EQ(fm.FinishWrite(), kStFileNotOpen);
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(FileMannagerTest, EveryChangedHeaderByteFailsTheChecksum) {
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000), kStatusOk);
  const std::string good = ReadWholeFile(path);
  // Adding 1 to a byte changes the sum by +1, or by -255 when 0xFF wraps to 0, so the sum never
  // stays the same. Bytes in the class at 188 or the type at 146 also fail with kStBadChecksum,
  // which shows the checksum is checked first.
  for (std::size_t at = 0; at < 268; ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] + 1);
    WriteWholeFile(path, bad);
    TFileMannager fm(kZeroTemplate);
    EXPECT_EQ(fm.OpenAndCheck(path, 3000, 0), kStBadChecksum) << "offset " << at;
    EXPECT_FALSE(fm.IsOpen());
  }
}

// A zero checksum turns the check off, so the changed template byte at 10 and type byte at 150
// pass unnoticed. The type is not compared because none is asked for.
TEST_F(FileMannagerTest, ZeroChecksumIsNotChecked) {
  std::string h = ScriptHeaderBytes();
  h.replace(268, 4, 4, '\0');
  h[10] = 'x';
  h[150] = 'y';
  WriteWholeFile(path, h);
  TFileMannager fm(kZeroTemplate);
  EXPECT_EQ(fm.OpenAndCheck(path, 3000, 0), kStatusOk);
}

TEST_F(FileMannagerTest, FileClassRules) {
  struct Case {
    std::int32_t stored;
    std::int32_t expected;
    StatusCode result;
  } cases[] = {{0, 3000, kStatusOk}, {2000, 3000, kStWrongFileClass}, {2000, 0, kStatusOk}, {3000, 3000, kStatusOk}};
  for (const auto& c : cases) {
    // Each case rewrites the same path before opening it.
    ASSERT_EQ(WriteContainer(path, "Base de scripts", c.stored), kStatusOk);
    TFileMannager fm(kZeroTemplate);
    EXPECT_EQ(fm.OpenAndCheck(path, c.expected, 0), c.result) << c.stored << " vs " << c.expected;
    EXPECT_EQ(fm.IsOpen(), c.result == kStatusOk);
  }
}

TEST_F(FileMannagerTest, ExpectedTypeStringIsCompared) {
  ASSERT_EQ(WriteContainer(path, "Base de scriptz", 3000), kStatusOk);
  TFileMannager fm(kZeroTemplate);
  // The type is compared only when OpenAndCheck gets the fourth argument.
  EXPECT_EQ(fm.OpenAndCheck(path, 3000, 0), kStatusOk) << "no type asked, none checked";
  EXPECT_EQ(fm.OpenAndCheck(path, 3000, 0, "Base de scripts"), kStBadTypeString);
  EXPECT_FALSE(fm.IsOpen());
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000), kStatusOk);
  // The manager that failed and closed on the type opens normally once the file matches.
  EXPECT_EQ(fm.OpenAndCheck(path, 3000, 0, "Base de scripts"), kStatusOk);
}

TEST_F(FileMannagerTest, ShortFilesAndEmptyPayload) {
  // 100 bytes is shorter than the 272-byte header.
  WriteWholeFile(path, std::string(100, 'x'));
  TFileMannager fm(kZeroTemplate);
  EXPECT_EQ(fm.OpenAndCheck(path, 0, 0), kStFileTooShort);
  EXPECT_FALSE(fm.IsOpen());

  WriteWholeFile(path, ScriptHeaderBytes());
  // PayloadSize counts the bytes after the header, so a file holding only the header gives 0. A
  // zero-byte read into a null buffer then succeeds on that empty payload.
  EXPECT_EQ(TFileMannager::PayloadSize(path), 0);
  ASSERT_EQ(fm.OpenAndCheck(path, 3000, 0), kStatusOk);
  EXPECT_EQ(fm.ReadPayload(nullptr, 0), kStatusOk);
}

TEST_F(FileMannagerTest, ReadPayloadFailures) {
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000, "payload"), kStatusOk);
  EXPECT_EQ(TFileMannager::PayloadSize(path), 7);
  TFileMannager fm(kZeroTemplate);
  char buffer[16] = {};
  EXPECT_EQ(fm.ReadPayload(buffer, 16), kStFileNotOpen);

  ASSERT_EQ(fm.OpenAndCheck(path, 3000, 0), kStatusOk);
  // A buffer smaller than the payload is refused without consuming anything, so the next read
  // still gets all 7 bytes.
  EXPECT_EQ(fm.ReadPayload(buffer, 6), kStBufferTooSmall);
  EXPECT_EQ(fm.ReadPayload(buffer, 16), kStatusOk) << "the short buffer read nothing";
  EXPECT_EQ(std::string(buffer, 7), "payload");
  // Reading past the payload fails, but the file stays open.
  EXPECT_EQ(fm.ReadPayload(buffer, 16), kStFileReadFailed) << "nothing left behind the payload";
  EXPECT_TRUE(fm.IsOpen());

  // The payload comes from the file that was opened, whatever happens to its name meanwhile.
  ASSERT_EQ(fm.OpenAndCheck(path, 3000, 0), kStatusOk);
  // The name now holds a new file with a 16-byte payload. OpenPayloadSize and ReadPayload still
  // use the handle opened on the first file, while the static PayloadSize looks at the name and
  // gives -1 once it is removed.
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000, "a longer payload"), kStatusOk);
  EXPECT_EQ(fm.OpenPayloadSize(), 7);
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(fm.ReadPayload(buffer, 16), kStatusOk);
  EXPECT_EQ(std::string(buffer), "payload");
  std::filesystem::remove(path);
  EXPECT_EQ(TFileMannager::PayloadSize(path), -1);
  fm.CloseFileHandle();
  EXPECT_EQ(fm.ReadPayload(buffer, 16), kStFileNotOpen);
}

TEST_F(FileMannagerTest, WriteWithoutCreateIsRefused) {
  TFileMannager fm(kZeroTemplate);
  EXPECT_EQ(fm.WritePayload("x", 1), kStFileNotOpen);
  EXPECT_EQ(fm.FinishWrite(), kStFileNotOpen);
}

TEST_F(FileMannagerTest, MissingFileNamesItInTheMessage) {
  // In the catalog text, @0@ becomes the path; the ERW: head and everything from || on do not
  // appear in the text that is read back.
  CatalogFixture catalog({{15202, "ERW:Arquivo @0@ não foi encontrado|| File was not found"}});
  TFileMannager fm(kZeroTemplate);
  std::string missing = dir.File("missing.kvf");
  EXPECT_EQ(fm.OpenAndCheck(missing, 3000, 0), kStFileNotFound);
  EXPECT_EQ(MessageText(15202), "Arquivo " + missing + " não foi encontrado");
  // FileName is only filled in for a file that was found.
  EXPECT_EQ(fm.FileName(), "") << "the name is kept only for a file that exists";
}

TEST_F(FileMannagerTest, ReopenWithWriteMode) {
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000, "p"), kStatusOk);
  TFileMannager fm(kZeroTemplate);
  // Opening in fmOpenReadWrite mode still leaves the position at the first payload byte.
  ASSERT_EQ(fm.OpenAndCheck(path, 3000, fmOpenReadWrite), kStatusOk);
  char c = 0;
  EXPECT_EQ(fm.ReadPayload(&c, 1), kStatusOk) << "positioned at the payload after the reopen";
  EXPECT_EQ(c, 'p');
}

TEST_F(FileMannagerTest, UnreadableFileAndRefusedReopen) {
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000), kStatusOk);
  // The permission bits only hold back a process without elevated rights, so the checks run inside
  // RunWithoutPrivileges.
  RunWithoutPrivileges(dir.Path(), [&] {
    TFileMannager fm(kZeroTemplate);
    ::chmod(path.c_str(), 0444);
    // A read-only file asked for in read-write mode gives kStFileAccessDenied, while a file with
    // no permissions at all gives kStFileOpenFailed even in read mode.
    EXPECT_EQ(fm.OpenAndCheck(path, 3000, fmOpenReadWrite), kStFileAccessDenied);
    EXPECT_FALSE(fm.IsOpen());
    ::chmod(path.c_str(), 0000);
    EXPECT_EQ(fm.OpenAndCheck(path, 3000, 0), kStFileOpenFailed);
  });
}

TEST_F(FileMannagerTest, OldFileStaysUntilTheNewOneIsComplete) {
  ASSERT_EQ(WriteContainer(path, "Base de scripts", 3000, "old"), kStatusOk);
  const std::string old = ReadWholeFile(path);
  {
    TFileMannager fm(kZeroTemplate);
    ASSERT_EQ(fm.CreateWithHeader(path, "Base de scripts", 0, 0, 3000, true), kStatusOk);
    ASSERT_EQ(fm.WritePayload("new", 3), kStatusOk);
    // Until FinishWrite, the payload goes somewhere other than the named file.
    EXPECT_EQ(ReadWholeFile(path), old) << "nothing replaced before the write is finished";
    fm.CloseFileHandle();  // abandoned
  }
  EXPECT_EQ(ReadWholeFile(path), old);
  // Closing without FinishWrite leaves the old file and no other entry in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no stray files";
}

TEST_F(FileMannagerTest, CreateFailsForAMissingFolderOrAFolderName) {
  TFileMannager fm(kZeroTemplate);
  EXPECT_EQ(fm.CreateWithHeader(dir.File("no/such/folder.kvf"), "T", 0, 0, 1, true), kStFileCreateFailed);
  // Creation also fails when the path names the folder itself.
  EXPECT_EQ(fm.CreateWithHeader(dir.Path().string(), "T", 0, 0, 1, true), kStFileCreateFailed);
  EXPECT_FALSE(fm.IsOpen());
}
