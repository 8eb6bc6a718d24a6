/*
 * Checks how output-session files are loaded and how their values are sent. LoadMacFile reads
 * numbered [OUTPUT_SESSION_n] sections from a file written to a temporary folder into a list of
 * items, each scaled and range-checked. When a section, a line or the file itself fails, it fills
 * a failure record naming it. SendMacValues then hands each item to a port as one block write and
 * reports progress after each one. A recording port stands in for the controller and can fail a
 * chosen write, and ParseMacNumber is checked on its own.
 */
#include "extractor/core/mac_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "tests/support/file_seam.h"
#include "tests/support/temp_dir.h"

using namespace extractor;

namespace {

// Reads the file made of `text` (as on disk, Windows-1252).
struct Loaded {
  // LoadMacFile's return value: 0 in the successful cases below and -1 whenever a failure is
  // recorded.
  int result;
  std::vector<TMacOutputItem> items;
  TMacFailure failure;
};
// Writes the text as P.MAC into a fresh temporary folder and loads it there; the folder goes away
// when this returns, so only the copied results survive.
Loaded Load(const std::string& text, const std::string& separator = ".") {
  TempDir dir;
  WriteWholeFile(dir.File("P.MAC"), text);
  Loaded loaded;
  loaded.result = LoadMacFile(dir.File("P.MAC"), separator, loaded.items, loaded.failure);
  return loaded;
}

// Builds the section header with CRLF line ends; the caller must end each key line itself.
std::string Section(int n, const std::string& keys) { return "[OUTPUT_SESSION_" + std::to_string(n) + "]\r\n" + keys; }

// Stands in for the port: the blocks written, and a failure for the n-th write.
struct RecordingPort {
  // kind is 0, 1 or 2 for contacts, integer memories and real memories, matching the three Write
  // methods.
  struct Write {
    int kind, station, first, count;
    std::vector<std::int32_t> values;
  };
  std::vector<Write> writes;
  int failAt = -1;
  StatusCode failure = 19110;

  // The write whose index equals failAt returns failure and is not stored, so writes holds only
  // the blocks before it; the default failAt of -1 never matches an index.
  StatusCode Record(int kind, int station, int first, int count, std::vector<std::int32_t> values) {
    if (static_cast<int>(writes.size()) == failAt) return failure;
    writes.push_back({kind, station, first, count, std::move(values)});
    return 0;
  }
  // Each contact byte is widened to int32, so a 0xFF byte reads as -1 when char is signed, which
  // is what the sending test expects.
  int WriteContacts(int station, int first, int count, const char* data) {
    return Record(0, station, first, count, {data, data + count});
  }
  int WriteIntMemories(int station, int first, int count, const std::int16_t* data) {
    return Record(1, station, first, count, {data, data + count});
  }
  int WriteRealMemories(int station, int first, int count, const std::int32_t* data) {
    return Record(2, station, first, count, {data, data + count});
  }
};

// Real memories arrive as their raw 32-bit pattern; memcpy turns that pattern back into the float
// it encodes.
float FloatOf(std::int32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The separator picks the decimal mark. With "." the comma ends the number, so "12,5" reads as 12.
// With "," the second comma ends "1,5,5" at 1.5. Leading blanks are skipped and trailing text is
// ignored, and a failed read leaves the value at -1.
TEST(MacNumber, ReadsLikeTheFormattedInput) {
  struct Case {
    const char* text;
    const char* separator;
    bool ok;
    float value;
  } cases[] = {
      {"12.5", ".", true, 12.5f},        {"12,5", ",", true, 12.5f},     {"12,5", ".", true, 12.0f},
      {"  -3.25xyz", ".", true, -3.25f}, {"+7", ".", true, 7.0f},        {"1e3", ".", true, 1000.0f},
      {"abc", ".", false, -1.0f},        {"", ".", false, -1.0f},        {"+-1", ".", false, -1.0f},
      {"1,5,5", ",", true, 1.5f},
  };
  for (const Case& c : cases) {
    float value = 0;
    EXPECT_EQ(ParseMacNumber(c.text, c.separator, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // "nan" reads successfully, so turning down non-finite values is left to the loader, as the
  // "real not a number" case shows.
  float value = 0;
  EXPECT_TRUE(ParseMacNumber("nan", ".", value));
  EXPECT_TRUE(std::isnan(value));
}

// Each case is a lone section 0. In the "scaled" case 25 on the engineering range 0..100 maps to
// 25 / 100 × 4000 = 1000 on the controller range. An end of -1 counts as missing, so the value is
// sent unscaled. Scaling 100 onto 0..40000 gives 40000, above 32767, so that case is refused. A
// block starting at 65530 that holds 7 variables would need index 65536.
TEST(MacFile, ItemsScaledAndChecked) {
  struct Case {
    const char* name;
    std::string keys;
    StatusCode failure;
    float sent;
  } cases[] = {
      {"defaults", "CtrlId=5\r\nVarType=1\r\nVarNumber=100\r\n", 0, 0.0f},
      {"scaled", "VarType=1\r\nVarNumber=0\r\nUCMin=0\r\nUCMax=4000\r\nUEMin=0\r\nUEMax=100\r\nSetValue=25\r\n", 0,
       1000.0f},
      {"one scale end missing sends the value as it is",
       "VarType=2\r\nVarNumber=0\r\nUCMin=-1\r\nUCMax=4000\r\nUEMin=0\r\nUEMax=100\r\nSetValue=25\r\n", 0, 25.0f},
      {"engineering ends of -1: no range check", "VarType=2\r\nVarNumber=0\r\nSetValue=150\r\n", 0, 150.0f},
      {"value above its scale", "VarType=1\r\nVarNumber=0\r\nUEMin=0\r\nUEMax=100\r\nSetValue=150\r\n",
       kMacValueOutOfScale, 0},
      {"engineering scale upside down", "VarType=1\r\nVarNumber=0\r\nUEMin=100\r\nUEMax=0\r\n",
       kMacInvalidEngineeringScale, 0},
      {"controller scale without width", "VarType=1\r\nVarNumber=0\r\nUCMin=5\r\nUCMax=5\r\n",
       kMacInvalidControllerScale, 0},
      {"scale end that is no number", "VarType=1\r\nVarNumber=0\r\nUCMin=low\r\n", kMacInvalidControllerScale, 0},
      {"set value that is no number", "VarType=1\r\nVarNumber=0\r\nSetValue=x\r\n", kMacInvalidEngineeringScale, 0},
      {"station 0", "CtrlId=0\r\nVarType=1\r\nVarNumber=0\r\n", kMacInvalidStation, 0},
      {"station 256", "CtrlId=256\r\nVarType=1\r\nVarNumber=0\r\n", kMacInvalidStation, 0},
      {"station no number", "CtrlId=x\r\nVarType=1\r\nVarNumber=0\r\n", kMacInvalidStation, 0},
      {"type missing", "VarNumber=0\r\n", kMacInvalidType, 0},
      {"type 3", "VarType=3\r\nVarNumber=0\r\n", kMacInvalidType, 0},
      {"variable missing", "VarType=1\r\n", kMacInvalidVariable, 0},
      {"quantity 0", "VarType=1\r\nVarNumber=0\r\nVarQuant=0\r\n", kMacInvalidVariable, 0},
      {"block past the last variable", "VarType=1\r\nVarNumber=65530\r\nVarQuant=7\r\n", kMacInvalidVariable, 0},
      // What the variables cannot hold is refused, never wrapped or cut.
      {"integer above 16 bits", "VarType=1\r\nVarNumber=0\r\nSetValue=70000\r\n", kMacValueDoesNotFit, 0},
      {"integer below 16 bits", "VarType=1\r\nVarNumber=0\r\nSetValue=-32769\r\n", kMacValueDoesNotFit, 0},
      {"integer at the ends", "VarType=1\r\nVarNumber=0\r\nSetValue=-32768\r\n", 0, -32768.0f},
      {"integer scaled beyond 16 bits",
       "VarType=1\r\nVarNumber=0\r\nUCMin=0\r\nUCMax=40000\r\nUEMin=0\r\nUEMax=100\r\nSetValue=100\r\n",
       kMacValueDoesNotFit, 0},
      {"contact of one half", "VarType=0\r\nVarNumber=0\r\nSetValue=0.5\r\n", kMacValueDoesNotFit, 0},
      {"contact on", "VarType=0\r\nVarNumber=0\r\nSetValue=1\r\n", 0, 1.0f},
      {"real not finite", "VarType=2\r\nVarNumber=0\r\nSetValue=inf\r\n", kMacValueDoesNotFit, 0},
      {"real not a number", "VarType=2\r\nVarNumber=0\r\nSetValue=nan\r\n", kMacValueDoesNotFit, 0},
      {"real beyond a float", "VarType=2\r\nVarNumber=0\r\nSetValue=1e39\r\n", kMacValueDoesNotFit, 0},
  };
  // On any failure the loader returns -1 and no item is kept from this one section. The failure
  // names the section without its brackets.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = Load(Section(0, c.keys));
    EXPECT_EQ(loaded.failure.id, c.failure);
    if (c.failure != 0) {
      EXPECT_EQ(loaded.result, -1);
      EXPECT_TRUE(loaded.items.empty());
      EXPECT_EQ(loaded.failure.section, "OUTPUT_SESSION_0");
    } else {
      EXPECT_EQ(loaded.result, 0);
      ASSERT_EQ(loaded.items.size(), 1u);
      EXPECT_EQ(loaded.items[0].valueToSend, c.sent);
    }
  }
}

// failure.value shows the station as it was read: the integer part of "300.7" gives 300, and text
// that is no number gives -1.
TEST(MacFile, StationOfTheMessage) {
  std::map<std::string, int> cases = {{"0", 0}, {"256", 256}, {"x", -1}, {"300.7", 300}};
  for (const auto& [text, shown] : cases) {
    Loaded loaded = Load(Section(0, "CtrlId=" + text + "\r\nVarType=1\r\nVarNumber=0\r\n"));
    EXPECT_EQ(loaded.failure.id, kMacInvalidStation) << text;
    EXPECT_EQ(loaded.failure.value, shown) << text;
  }
}

// Sections are read from 0 upward and stop at the first missing number, so section 3 after a gap
// is never read. A file that starts at section 1 yields nothing. A missing file still returns 0
// but clears the three items passed in.
TEST(MacFile, SectionsEndAtTheFirstGap) {
  const std::string item = "VarType=1\r\nVarNumber=0\r\n";
  Loaded loaded = Load(Section(0, item) + Section(1, item) + Section(3, item));
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.items.size(), 2u);
  EXPECT_TRUE(Load("").items.empty());
  EXPECT_TRUE(Load(Section(1, item)).items.empty());
  std::vector<TMacOutputItem> items(3);
  TMacFailure failure;
  EXPECT_EQ(LoadMacFile("/nonexistent/P.MAC", ".", items, failure), 0);
  EXPECT_TRUE(items.empty());
}

// The seam makes a read of P.MAC fail with EIO partway through the twenty sections. The failure
// then names the file path instead of a section, carries the errno, and drops the items already
// parsed.
TEST(MacFile, AReadThatFailsPartWayRefusesTheFileNamingIt) {
  TempDir dir;
  std::string text;
  for (int n = 0; n < 20; ++n) text += Section(n, "VarType=1\r\nVarNumber=" + std::to_string(n) + "\r\n");
  WriteWholeFile(dir.File("P.MAC"), text);
  FileSeam seam;
  seam.Arm({platform::FileOp::Read, "/P.MAC", EIO, false, 1, 100});
  std::vector<TMacOutputItem> items;
  TMacFailure failure;
  EXPECT_EQ(LoadMacFile(dir.File("P.MAC"), ".", items, failure), -1);
  EXPECT_TRUE(items.empty()) << "nothing of a file read in part is sent";
  EXPECT_EQ(failure.id, kMacNotRead);
  EXPECT_EQ(failure.section, dir.File("P.MAC"));
  EXPECT_EQ(failure.value, EIO);
}

// Unlike a failed read, an invalid section keeps the items parsed before it, while the result
// still reports -1.
TEST(MacFile, AFailingSectionKeepsTheItemsBeforeIt) {
  Loaded loaded = Load(Section(0, "VarType=1\r\nVarNumber=0\r\n") + Section(1, "VarType=9\r\n"));
  EXPECT_EQ(loaded.result, -1);
  EXPECT_EQ(loaded.failure.id, kMacInvalidType);
  EXPECT_EQ(loaded.failure.section, "OUTPUT_SESSION_1");
  EXPECT_EQ(loaded.items.size(), 1u);
}

TEST(MacFile, ALineThatIsNoIniLineIsNamed) {
  struct Case {
    std::string text;
    int line;
  } cases[] = {
      {"; parameters\r\n\r\n[OUTPUT_SESSION_0]\r\nVarType=1\r\nVarNumber 0\r\n", 5},
      {"[OUTPUT_SESSION_0\r\nVarType=1\r\n", 1},
      {"[OUTPUT_SESSION_0]\r\n=1\r\n", 2},
      {"[OUTPUT_SESSION_0]\r\nVarType=1\r\nVarNumber=0", 0},
  };
  for (const Case& c : cases) {
    Loaded loaded = Load(c.text);
    EXPECT_EQ(loaded.failure.line, c.line) << c.text;
    EXPECT_EQ(loaded.failure.id, c.line != 0 ? kMacBadLine : 0) << c.text;
    if (c.line != 0) {
      EXPECT_TRUE(loaded.items.empty());
    }
  }
}

// With "," as the separator, "12,5" reads as 12.5.
TEST(MacFile, KeysAndValuesInTheCodePage) {
  // Windows-1252 on disk; a comment with an accented letter does not disturb the values.
  Loaded loaded = Load("; par\xE2metros\r\n[OUTPUT_SESSION_0]\r\nVarType=2\r\nVarNumber=3\r\nSetValue=12,5\r\n", ",");
  ASSERT_EQ(loaded.items.size(), 1u);
  EXPECT_EQ(loaded.items[0].valueToSend, 12.5f);
}

// The mark is skipped only when it is the very first bytes of the file, whatever follows it,
// including LF-only line ends.
TEST(MacFile, AFileSavedAsUtf8WithItsMarkReadsAsWithout) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string item = Section(0, "VarType=2\r\nVarNumber=3\r\nSetValue=12,5\r\n");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"section first", mark + item},
      {"comment first, in UTF-8", mark + "; par\xC3\xA2metros\r\n" + item},
      {"LF line ends", mark + "[OUTPUT_SESSION_0]\nVarType=2\nVarNumber=3\nSetValue=12,5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = Load(c.text, ",");
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.failure.id, 0);
    ASSERT_EQ(loaded.items.size(), 1u);
    EXPECT_EQ(loaded.items[0].firstVariable, 3);
    EXPECT_EQ(loaded.items[0].valueToSend, 12.5f);
  }
  // Only at the very start is it a mark: elsewhere the line is no ini line.
  Loaded inside = Load(item + mark + Section(1, "VarType=2\r\nVarNumber=4\r\n"), ",");
  EXPECT_EQ(inside.failure.id, kMacBadLine);
  EXPECT_EQ(inside.failure.line, 5);
}

// Section 0 writes 3 integer variables from 100, each taking -2.7 truncated to -2. Section 1
// writes 2 contacts that are on. Section 2 sends 25 scaled to 1000 as a float. Progress reports
// the number of items done after each write.
TEST(MacFile, SendingWritesEveryBlockInOrder) {
  Loaded loaded = Load(Section(0, "CtrlId=5\r\nVarType=1\r\nVarNumber=100\r\nVarQuant=3\r\nSetValue=-2.7\r\n") +
                       Section(1, "CtrlId=6\r\nVarType=0\r\nVarNumber=8\r\nVarQuant=2\r\nSetValue=1\r\n") +
                       Section(2, "CtrlId=7\r\nVarType=2\r\nVarNumber=1\r\nUCMin=0\r\nUCMax=4000\r\nUEMin=0\r\n"
                                  "UEMax=100\r\nSetValue=25\r\n"));
  ASSERT_EQ(loaded.items.size(), 3u);
  RecordingPort port;
  std::vector<int> progress;
  EXPECT_EQ(SendMacValues(port, loaded.items, [&progress](int done) { progress.push_back(done); }), 0);
  ASSERT_EQ(port.writes.size(), 3u);
  EXPECT_EQ(port.writes[0].kind, 1);
  EXPECT_EQ(port.writes[0].station, 5);
  EXPECT_EQ(port.writes[0].first, 100);
  EXPECT_EQ(port.writes[0].values, (std::vector<std::int32_t>{-2, -2, -2}));  // truncated toward zero
  EXPECT_EQ(port.writes[1].kind, 0);
  EXPECT_EQ(port.writes[1].values, (std::vector<std::int32_t>{-1, -1}));  // 0xFF bytes
  EXPECT_EQ(port.writes[2].kind, 2);
  EXPECT_EQ(FloatOf(port.writes[2].values.at(0)), 1000.0f);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
}

// The second write fails, so its code comes back and the third item is never written.
TEST(MacFile, AFailingWriteEndsTheSending) {
  std::string item = "VarType=1\r\nVarNumber=0\r\n";
  Loaded loaded = Load(Section(0, item) + Section(1, item) + Section(2, item));
  RecordingPort port;
  port.failAt = 1;
  EXPECT_EQ(SendMacValues(port, loaded.items, {}), 19110);
  EXPECT_EQ(port.writes.size(), 1u);
}
