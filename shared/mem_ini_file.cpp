/*
 * Holds an ini text as named sections of trimmed lines. SetStrings builds them and GetStrings
 * turns them back into lines. Every lookup goes through Find, which returns the first section
 * whose name matches without regard to case, and IndexOfKey, which returns the first line whose
 * text before '=' matches the key. Writes replace that line or append to the section, and a
 * repeated section header in the input is merged, so each name has one section. Comments, blank
 * lines and lines before the first section are gone once the text is read.
 */
#include "shared/mem_ini_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal never reads past `b`; the unsigned char casts keep
  // toupper defined for bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Blanks and control characters off both ends.
std::string_view Trim(std::string_view s) {
  // Any byte at or below the space counts as blank: tab, CR and LF are trimmed as well.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Lines are trimmed around '=' when read, so the text before the first '=' is already the bare
// key; a line without '=' yields an empty key.
std::string_view KeyOf(std::string_view line) {
  auto eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

// Example: "$FFFFFFFF" and "0xFFFFFFFF" read as -1, "-12" as -12, and "0x" alone stays decimal
// text and fails at the 'x'.
bool ParseInteger(std::string_view text, int& value) {
  int base = 10;
  bool negative = false;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (!text.empty() && text[0] == '$') {
    text.remove_prefix(1);
    base = 16;
  } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A prefix or sign with nothing after it, such as "$" or "-", is no number.
  if (text.empty()) return false;
  long long magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars still accepts a '-' of its own, so "--5" or "$-1" gives a negative magnitude and is
  // refused here; an overflow of long long fails with an error code.
  if (ec != std::errc() || end != text.data() + text.size() || magnitude < 0) return false;
  if (base == 16) {
    // Hexadecimal is a 32-bit pattern: $FFFFFFFF is -1.
    if (magnitude > 0xFFFFFFFFLL) return false;
    value = static_cast<int>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  long long v = negative ? -magnitude : magnitude;
  // Decimal must fit int itself, so "2147483648" fails while "-2147483648" reads.
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  // The sections are cleared first, so the new lines replace the old content rather than adding to
  // it.
  sections_.clear();
  Section* current = nullptr;
  for (const std::string& raw : lines) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    // A line of just "[" does not end in ']', so the check stops it from being read as an empty
    // section name.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string name(Trim(line.substr(1, line.size() - 2)));
      // A section named twice is one section: its lines are read on where it left off.
      current = Find(name);
      if (current == nullptr) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    // Key lines before the first header have no section to go to and are dropped.
    if (current == nullptr) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos)
      current->lines.emplace_back(line);
    else
      current->lines.push_back(std::string(Trim(line.substr(0, eq))) + "=" + std::string(Trim(line.substr(eq + 1))));
  }
}

std::vector<std::string> TMemIniFile::GetStrings() const {
  std::vector<std::string> out;
  for (const Section& s : sections_) {
    // Each section is written once with the name as stored, followed by an empty line, including
    // the last section.
    out.push_back("[" + s.name + "]");
    out.insert(out.end(), s.lines.begin(), s.lines.end());
    out.emplace_back();
  }
  return out;
}

const TMemIniFile::Section* TMemIniFile::Find(std::string_view section) const {
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [&](const Section& s) { return EqualsNoCase(s.name, section); });
  return it == sections_.end() ? nullptr : &*it;
}

TMemIniFile::Section* TMemIniFile::Find(std::string_view section) {
  // The mutable overload reuses the const search; the const_cast is sound because `this` is not
  // const here.
  return const_cast<Section*>(static_cast<const TMemIniFile*>(this)->Find(section));
}

std::ptrdiff_t TMemIniFile::IndexOfKey(const Section& s, std::string_view key) {
  // An empty key never matches, even though a line such as "=x" has an empty key.
  if (key.empty()) return -1;
  for (std::size_t i = 0; i < s.lines.size(); ++i)
    if (s.lines[i].find('=') != std::string::npos && EqualsNoCase(KeyOf(s.lines[i]), key))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

bool TMemIniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  return s != nullptr && IndexOfKey(*s, key) >= 0;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const Section* s = Find(section);
  std::ptrdiff_t i = s == nullptr ? -1 : IndexOfKey(*s, key);
  if (i < 0) return std::string(defaultValue);
  const std::string& line = s->lines[static_cast<std::size_t>(i)];
  // The value is everything after the first '=', so "a=b=c" reads as "b=c".
  return line.substr(line.find('=') + 1);
}

int TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  int value;
  // A missing key reads as "", which ParseInteger refuses, so it falls back to `defaultValue` like
  // text that is no number.
  return ParseInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default travels as 1 or 0, so a missing or unreadable value returns `defaultValue`
  // unchanged.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = Find(section);
  if (s == nullptr) {
    // A new section keeps the name exactly as passed, without trimming.
    sections_.push_back({std::string(section), {}});
    s = &sections_.back();
  }
  // The key and value are not trimmed here, unlike lines read by SetStrings.
  std::string line = std::string(key) + "=" + std::string(value);
  std::ptrdiff_t i = IndexOfKey(*s, key);
  if (i >= 0)
    s->lines[static_cast<std::size_t>(i)] = std::move(line);
  else
    s->lines.push_back(std::move(line));
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section))
    for (const std::string& line : s->lines)
      if (line.find('=') != std::string::npos) keys.emplace_back(KeyOf(line));
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> values;
  if (const Section* s = Find(section))
    for (const std::string& line : s->lines)
      if (line.find('=') != std::string::npos) values.push_back(line);
  return values;
}

void TMemIniFile::EraseSection(std::string_view section) {
  // erase_if removes every section matching the name, although SetStrings and WriteString keep one
  // per name.
  std::erase_if(sections_, [&](const Section& s) { return EqualsNoCase(s.name, section); });
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = Find(section);
  if (s == nullptr) return;
  std::ptrdiff_t i = IndexOfKey(*s, key);
  // Only the first line of the key goes; a repeated key line read by SetStrings then becomes the
  // one found.
  if (i >= 0) s->lines.erase(s->lines.begin() + i);
}
