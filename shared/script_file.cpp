/*
 * Reads and writes a script file: a container whose payload is a run of NUL-terminated lines, each
 * stored with a byte shift that depends on the line's length. Loading decodes each line from
 * Windows-1252 to UTF-8 and moves leading USERn/PASSWn pairs from lines_ into users_. Saving
 * rebuilds those pairs in front of the remaining lines. It checks every line before writing any,
 * then writes the whole file anew.
 */
#include "shared/script_file.h"

#include <algorithm>
#include <cctype>

#include "platform/codepage.h"

namespace {

// Larger payloads are not settings; refusing them spares a huge allocation on a wrong file.
constexpr int kMaxScriptPayload = 64 * 1024 * 1024;

std::uint8_t EncodeByte(std::uint8_t b, int shift) {
  // Sums past 255 wrap into 32 and up; for a shift of 10, byte 250 becomes 36.
  int v = b + shift;
  if (v > 255) v -= 224;
  return static_cast<std::uint8_t>(v & 0xFF);
}

std::uint8_t DecodeByte(std::uint8_t s, int shift) {
  int v = s - shift;
  // This inverts EncodeByte for bytes 32 and up: 36 with a shift of 10 gives 26, below 32, so it
  // returns to 250.
  if (v < 32) v += 224;
  return static_cast<std::uint8_t>(v & 0xFF);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The value of a "key=value" line whose key is `key`, or false.
bool ValueOfKey(const std::string& line, std::string_view key, std::string& value) {
  auto eq = line.find('=');
  // The key is compared without regard to case and with no trimming; the value is everything after
  // the first '='.
  if (eq == std::string::npos || !EqualsNoCase(std::string_view(line).substr(0, eq), key)) return false;
  value = line.substr(eq + 1);
  return true;
}

// Users are numbered from 0 by their position in the list.
std::string UserKey(int n) { return "USER" + std::to_string(n); }
std::string PasswKey(int n) { return "PASSW" + std::to_string(n); }

}  // namespace

StatusCode TScriptFile::EncodeLine(std::string_view line, std::string& out) {
  // The shift grows with the line's length, and since stored and plain lines have the same length,
  // DecodeLine derives the same shift from the stored line.
  int shift = static_cast<int>(line.size()) + kScrambleAddend;
  out.resize(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto b = static_cast<std::uint8_t>(line[i]);
    std::uint8_t s = EncodeByte(b, shift);
    // Control bytes have no place in a line (most would come back 224 higher); a zero would
    // end the line early; any other misfit would come back as a different byte.
    if (b < 32 || s == 0 || DecodeByte(s, shift) != b) return kStScriptLineOverflow;
    out[i] = static_cast<char>(s);
  }
  return kStatusOk;
}

void TScriptFile::DecodeLine(std::string_view stored, std::string& out) {
  int shift = static_cast<int>(stored.size()) + kScrambleAddend;
  out.resize(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i)
    out[i] = static_cast<char>(DecodeByte(static_cast<std::uint8_t>(stored[i]), shift));
}

StatusCode TScriptFile::CheckLine(std::string_view line, std::string& cp1252) {
  // A line must convert to Windows-1252 and fit kMaxScriptLine bytes. The encode into a discarded
  // buffer then tests that every byte survives the round trip.
  if (!platform::Utf8ToCp1252(line, cp1252) || cp1252.size() > kMaxScriptLine) return kStScriptLineOverflow;
  std::string scrambled;
  return EncodeLine(cp1252, scrambled);
}

StatusCode TScriptFile::ReadLines(const std::string& fileName, std::vector<std::string>& out) const {
  TFileMannager container(headerTemplate_);
  if (StatusCode st = container.OpenAndCheck(fileName, kScriptFileClass, fmOpenRead, kScriptFileType); st != kStatusOk)
    return st;
  // Sized from the open file: a save that replaces the file meanwhile cannot tear the read.
  int size = container.OpenPayloadSize();
  // The payload is refused as corrupt while the container is still open, and CloseOnError closes
  // it.
  if (size > kMaxScriptPayload) return container.CloseOnError(kStScriptCorrupted);
  // A negative size allocates nothing.
  std::string payload(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (StatusCode st = container.ReadPayload(payload.data(), size); st != kStatusOk)
    return container.CloseOnError(st);
  container.CloseFileHandle();

  std::size_t start = 0;
  while (start < payload.size()) {
    std::size_t end = payload.find('\0', start);
    // The last line must also end in a NUL; trailing bytes without one make the whole file
    // corrupt. An empty payload gives no lines.
    if (end == std::string::npos) return kStScriptCorrupted;
    out.push_back(payload.substr(start, end - start));
    start = end + 1;
  }
  return kStatusOk;
}

StatusCode TScriptFile::WriteLines(const std::string& fileName, const std::vector<std::string>& lines,
                                   const HeaderTemplate& headerTemplate) const {
  TFileMannager container(headerTemplate);
  StatusCode st = container.CreateWithHeader(fileName, kScriptFileType, 0, 0, kScriptFileClass, true);
  for (std::size_t i = 0; st == kStatusOk && i < lines.size(); ++i)
    st = container.WritePayload(lines[i].c_str(), static_cast<int>(lines[i].size() + 1));
  if (st == kStatusOk) st = container.FinishWrite();
  // The handle is closed whether or not the writes succeeded.
  container.CloseFileHandle();
  return st;
}

StatusCode TScriptFile::LoadFromScriptFile(const std::string& fileName) {
  std::vector<std::string> stored;
  if (StatusCode st = ReadLines(fileName, stored); st != kStatusOk) return st;

  std::vector<std::string> text;
  text.reserve(stored.size());
  std::string plain;
  for (const std::string& line : stored) {
    // Any line too long makes the load fail before lines_ and users_ change.
    if (line.size() > kMaxScriptLine) return kStScriptLineOverflow;
    DecodeLine(line, plain);
    text.push_back(platform::Cp1252ToUtf8(plain));
  }
  lines_ = std::move(text);
  users_.clear();
  int count = 0;
  // The count ExtractUsers reports is not used here.
  return ExtractUsers(users_, count);
}

StatusCode TScriptFile::SaveToScriptFile(const std::string& fileName) {
  std::vector<std::string> plain;
  BuildUserLines(plain, users_);
  plain.insert(plain.end(), lines_.begin(), lines_.end());

  std::vector<std::string> stored;
  stored.reserve(plain.size());
  std::string cp1252;
  std::string scrambled;
  for (const std::string& line : plain) {
    if (StatusCode st = CheckLine(line, cp1252); st != kStatusOk) return st;
    // CheckLine has just encoded this same text, so this second encode cannot fail, and its status
    // is ignored.
    EncodeLine(cp1252, scrambled);
    stored.push_back(scrambled);
  }
  // Every line is encoded before the file is created, so a line that cannot be stored leaves the
  // file untouched.
  return WriteLines(fileName, stored, headerTemplate_);
}

StatusCode TScriptFile::ExtractUsers(std::vector<ScriptUser>& users, int& count) {
  count = 0;
  std::size_t taken = 0;
  // Pairs must run USER0/PASSW0, USER1/PASSW1 and so on from the top; the first gap, misnumbered
  // key or empty name ends the scan.
  for (;; ++count, taken += 2) {
    // At least two lines must be left for a pair; a lone trailing USER line stays in lines_.
    if (taken + 1 >= lines_.size()) break;
    ScriptUser user;
    if (!ValueOfKey(lines_[taken], UserKey(count), user.name) || user.name.empty()) break;
    if (!ValueOfKey(lines_[taken + 1], PasswKey(count), user.value)) break;
    users.push_back(std::move(user));
  }
  // Only the lines taken as pairs are removed. With "USER0=a", "PASSW0=x", "USER2=b", one user is
  // taken and "USER2=b" stays as an ordinary line.
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(taken));
  return kStatusOk;
}

StatusCode TScriptFile::BuildUserLines(std::vector<std::string>& out, const std::vector<ScriptUser>& users) {
  // Lines are appended to `out` in the order ExtractUsers reads them back, so a save followed by a
  // load keeps the users' order.
  for (std::size_t i = 0; i < users.size(); ++i) {
    out.push_back(UserKey(static_cast<int>(i)) + "=" + users[i].name);
    out.push_back(PasswKey(static_cast<int>(i)) + "=" + users[i].value);
  }
  return kStatusOk;
}
