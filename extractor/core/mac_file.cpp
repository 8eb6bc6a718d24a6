/*
 * Reads a parameter ini file into a list of controller write items, checks and scales each item,
 * and turns items into the blocks a port writes. LoadMacFile loads the bytes, refuses the whole
 * file at its first line that is no ini line, and then calls ReadMacItem for sections 0, 1, 2, ...
 * until one is missing. ReadMacItem reads each key through SectionReader, which parses numbers
 * with ParseMacNumber and records any refusal in the shared TMacFailure. MacFailureText turns that
 * failure into a message. The Mac*Block functions build the data for SendMacValues.
 */
#include "extractor/core/mac_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/codepage.h"
#include "platform/system_info.h"
#include "platform/whole_file.h"
#include "shared/catalog_messages.h"

namespace extractor {

namespace {

constexpr char kSectionPrefix[] = "OUTPUT_SESSION_";
// -1 marks a missing scale end; it is also the default text of the scale keys, so a -1 written in
// the file counts as no end too.
constexpr float kNoEnd = -1.0f;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Truncation toward zero that saturates instead of overflowing; -1 for no number at all.
int TruncateToInt(float value) {
  // A NaN has no integer value, so it is reported the same way as an unparsed key. Otherwise the
  // cast truncates: 3.9 gives 3 and -3.9 gives -3.
  if (std::isnan(value)) return -1;
  // 2147483647.0f rounds to 2^31 as a float, so this bound also catches values the cast could not
  // represent.
  if (value >= 2147483647.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

// One line the ini reader understands: blank, a comment, a section header or a key.
bool IsIniLine(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';') return true;
  // A header only needs a ']' somewhere after the '['; text after it is not checked.
  if (line.front() == '[') return line.find(']') != std::string_view::npos;
  auto eq = line.find('=');
  // A key needs a non-blank name before '=' and may have an empty value: "=5" is refused, while
  // "A=" is accepted.
  return eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty();
}

// The number of the first line that is no ini line, or 0.
int FirstBadLine(const std::string& text) {
  std::string_view rest = text;
  // Lines are counted from 1. Trim also drops the '\r' of a CRLF ending. A trailing newline ends
  // the loop without checking an empty last line.
  for (int number = 1; !rest.empty(); ++number) {
    auto nl = rest.find('\n');
    // For the last line, nl is npos and substr takes the rest of the text.
    if (!IsIniLine(rest.substr(0, nl))) return number;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return 0;
}

// An editor's "UTF-8 with BOM": the file starts with this mark and the rest is UTF-8.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Reads the file as the system writes it, Windows-1252, or as UTF-8 without its mark when it
// starts with one. 0 or errno.
int LoadParameterIni(const std::string& path, IniFile& file) {
  std::string bytes;
  // The errno is passed up so that LoadMacFile can treat ENOENT as "no file" and other errors as a
  // refusal.
  if (const int err = platform::ReadWholeFile(path, bytes); err != 0) return err;
  const std::string_view text = bytes;
  file = text.starts_with(kUtf8Mark) ? IniFile::FromText(text.substr(kUtf8Mark.size()))
                                     : IniFile::FromText(platform::Cp1252ToUtf8(text));
  return 0;
}

class SectionReader {
 public:
  // The reader holds references to the file, the separator and the failure, so it must not outlive
  // the caller's objects. ReadMacItem keeps it local.
  SectionReader(const IniFile& file, std::string section, const std::string& separator, TMacFailure& failure)
      : file_(file), section_(std::move(section)), separator_(separator), failure_(failure) {}

  // A key read as a number; `ok` false when its text is no number (value -1).
  float Number(const char* key, const char* def, bool& ok) const {
    float value = 0;
    // A missing key is parsed from `def`, so defaults go through the same parsing as file text.
    ok = ParseMacNumber(file_.ReadString(section_, key, def), separator_, value);
    return value;
  }
  int Integer(const char* key, const char* def) const {
    bool ok = false;
    // The ok flag is dropped. An unparsed value becomes -1, which every integer range check in
    // ReadMacItem refuses.
    return TruncateToInt(Number(key, def, ok));
  }
  // Fail returns false so a check can end ReadMacItem with `return read.Fail(...)`.
  bool Fail(StatusCode id, int value = 0) {
    failure_.id = id;
    failure_.section = section_;
    failure_.value = value;
    return false;
  }

 private:
  const IniFile& file_;
  std::string section_;
  const std::string& separator_;
  TMacFailure& failure_;
};

// Whether the value to send can be held by the item's variables as it is.
bool FitsVariable(const TMacOutputItem& item) {
  float v = item.valueToSend;
  if (!std::isfinite(v)) return false;
  switch (item.type) {
    case kMacContacts:
      // A contact only takes exactly 0 or 1; 0.5 is refused rather than rounded.
      return v == 0.0f || v == 1.0f;
    case kMacIntMemories: {
      float truncated = std::trunc(v);
      // The fraction is cut before the 16-bit range test. For example, 32767.9 passes and is sent
      // as 32767.
      return truncated >= -32768.0f && truncated <= 32767.0f;
    }
    default:
      // Real memories take any finite float, so only NaN and infinities are refused for them.
      return true;
  }
}

}  // namespace

bool ParseMacNumber(const std::string& text, const std::string& decimalSeparator, float& value) {
  // A failed parse returns with value -1, matching the "no end" mark.
  value = -1;
  std::string t = text;
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Only the first separator is replaced, and a '.' is still read as a point. With separator ",",
  // both "12,5" and "12.5" give 12.5.
  if (!decimalSeparator.empty() && decimalSeparator != ".") {
    auto at = t.find(decimalSeparator);
    if (at != std::string::npos) t.replace(at, decimalSeparator.size(), ".");
  }
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  while (begin < end && IsBlank(*begin)) ++begin;
  // from_chars does not accept a leading '+', so it is skipped here, but not when a '-' follows.
  // "+-3" and a lone "+" then fail below.
  if (begin < end && *begin == '+' && (begin + 1 == end || begin[1] != '-')) ++begin;
  float parsed = 0;
  auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::general);
  // Nothing was consumed, so the text does not start with a number. Trailing text is ignored:
  // "12abc" gives 12.
  if (ptr == begin) return false;
  // On out of range, from_chars leaves `parsed` untouched, so an infinity with the sign of the
  // text is stored instead. FitsVariable later refuses it.
  if (ec == std::errc::result_out_of_range) parsed = *begin == '-' ? -HUGE_VALF : HUGE_VALF;
  value = parsed;
  return true;
}

std::string MacSectionName(int n) { return kSectionPrefix + std::to_string(n); }

bool ReadMacItem(const IniFile& file, int n, const std::string& decimalSeparator, TMacOutputItem& item,
                 TMacFailure& failure) {
  const std::string section = MacSectionName(n);
  // The failure is cleared first, so a missing section reports id 0, which LoadMacFile reads as
  // the normal end of the list.
  failure = {};
  if (!file.SectionExists(section)) return false;
  SectionReader read(file, section, decimalSeparator, failure);
  // The item is reset only for a section that exists; when the section is missing, the caller's
  // item is left as it was.
  item = {};

  // CtrlId defaults to 255, so a section without it is sent to station 255.
  item.station = read.Integer("CtrlId", "255");
  if (item.station < 1 || item.station > 255) return read.Fail(kMacInvalidStation, item.station);
  // VarType defaults to -1, so a missing type is refused.
  item.type = read.Integer("VarType", "-1");
  if (item.type < kMacContacts || item.type > kMacRealMemories) return read.Fail(kMacInvalidType);
  item.firstVariable = read.Integer("VarNumber", "-1");
  if (item.firstVariable < 0 || item.firstVariable >= kMacVariableLimit) return read.Fail(kMacInvalidVariable);
  item.quantity = read.Integer("VarQuant", "1");
  // The block must end at variable 65535 at the latest. With first 65530, quantities up to 6 pass
  // and 7 is refused.
  if (item.quantity < 1 || item.quantity > kMacVariableLimit - item.firstVariable)
    return read.Fail(kMacInvalidVariable);

  bool ok = false;
  item.ucMin = read.Number("UCMin", "-1", ok);
  if (!ok) return read.Fail(kMacInvalidControllerScale);
  item.ucMax = read.Number("UCMax", "-1", ok);
  if (!ok) return read.Fail(kMacInvalidControllerScale);
  // Order is checked only when both ends are given. The negated comparison also refuses equal ends
  // and any NaN end.
  if (item.ucMin != kNoEnd && item.ucMax != kNoEnd && !(item.ucMin < item.ucMax))
    return read.Fail(kMacInvalidControllerScale);
  item.ueMin = read.Number("UEMin", "-1", ok);
  if (!ok) return read.Fail(kMacInvalidEngineeringScale);
  item.ueMax = read.Number("UEMax", "-1", ok);
  if (!ok) return read.Fail(kMacInvalidEngineeringScale);
  bool engineeringScale = item.ueMin != kNoEnd && item.ueMax != kNoEnd;
  if (engineeringScale && !(item.ueMin < item.ueMax)) return read.Fail(kMacInvalidEngineeringScale);
  // An unparsable SetValue is reported as an engineering-scale failure.
  item.setValue = read.Number("SetValue", "0", ok);
  if (!ok) return read.Fail(kMacInvalidEngineeringScale);
  // The set value must lie inside the engineering scale, ends included.
  if (engineeringScale && !(item.setValue >= item.ueMin && item.setValue <= item.ueMax))
    return read.Fail(kMacValueOutOfScale);

  // Scaling needs all four ends, otherwise the set value is sent unchanged. Example: UE 0..100, UC
  // 0..4000 and set value 25 give 0 + 25 × 4000 / 100 = 1000. The arithmetic is done in long
  // double, and only the result is rounded to float.
  if (engineeringScale && item.ucMin != kNoEnd && item.ucMax != kNoEnd) {
    long double scaled = static_cast<long double>(item.ucMin) +
                         (static_cast<long double>(item.setValue) - item.ueMin) *
                             (static_cast<long double>(item.ucMax) - item.ucMin) /
                             (static_cast<long double>(item.ueMax) - item.ueMin);
    item.valueToSend = static_cast<float>(scaled);
  } else {
    item.valueToSend = item.setValue;
  }
  // Never wrapped or cut to fit: a value its variables cannot hold is refused.
  if (!FitsVariable(item)) return read.Fail(kMacValueDoesNotFit);
  return true;
}

int LoadMacFile(const std::string& path, const std::string& decimalSeparator, std::vector<TMacOutputItem>& items,
                TMacFailure& failure) {
  items.clear();
  failure = {};
  IniFile file;
  // A missing file is not an error: the list stays empty and 0 is returned.
  if (const int err = LoadParameterIni(path, file); err == ENOENT) {
    return 0;
  } else if (err != 0) {
    failure.id = kMacNotRead;
    failure.section = path;
    failure.value = err;
    return -1;
  }
  // The whole text is checked before any section is read, so a bad line refuses the file with no
  // items at all.
  if (int line = FirstBadLine(file.Text()); line != 0) {
    failure.id = kMacBadLine;
    failure.line = line;
    return -1;
  }
  // Numbering must have no gaps. With sections 0, 1 and 3, section 3 is never read.
  for (int n = 0;; ++n) {
    TMacOutputItem item;
    // failure.id 0 means the section was missing, not refused.
    if (!ReadMacItem(file, n, decimalSeparator, item, failure)) return failure.id == 0 ? 0 : -1;
    items.push_back(item);
  }
}

std::string MacFailureText(const TMacFailure& failure) {
  std::string format = MessageText(failure.id);
  // The message is cut to 511 characters. Each branch passes the arguments that belong to its kind
  // of failure: line number, path with system error text, section with station, or section alone.
  char text[512];
  if (failure.id == kMacBadLine)
    std::snprintf(text, sizeof text, format.c_str(), failure.line);
  else if (failure.id == kMacNotRead)
    std::snprintf(text, sizeof text, format.c_str(), failure.section.c_str(),
                  platform::SystemErrorText(failure.value).c_str());
  else if (failure.id == kMacInvalidStation)
    std::snprintf(text, sizeof text, format.c_str(), failure.section.c_str(), failure.value);
  else
    std::snprintf(text, sizeof text, format.c_str(), failure.section.c_str());
  return text;
}

std::vector<char> MacContactBlock(const TMacOutputItem& item) {
  // Any nonzero value gives 0xFF; FitsVariable has already limited contacts to 0 or 1.
  return std::vector<char>(static_cast<std::size_t>(item.quantity),
                           item.valueToSend != 0.0f ? static_cast<char>(0xFF) : '\0');
}

std::vector<std::int16_t> MacIntBlock(const TMacOutputItem& item) {
  // Truncation toward zero, inside the range FitsVariable checked: 1000.7 gives 1000 and -3.9
  // gives -3.
  return std::vector<std::int16_t>(static_cast<std::size_t>(item.quantity),
                                   static_cast<std::int16_t>(std::trunc(item.valueToSend)));
}

std::vector<std::int32_t> MacRealBlock(const TMacOutputItem& item) {
  std::int32_t bits = 0;
  static_assert(sizeof bits == sizeof item.valueToSend);
  // The float's bit pattern is copied unchanged into a 32-bit word, and every word of the block
  // carries it.
  std::memcpy(&bits, &item.valueToSend, sizeof bits);
  return std::vector<std::int32_t>(static_cast<std::size_t>(item.quantity), bits);
}

}  // namespace extractor
