/*
 * Keeps an ini text as a list of lines, each with its own line end, so an edit changes only the
 * lines it touches and the rest is written back byte for byte. Load converts the file's bytes with
 * platform::Cp1252ToUtf8, and Save converts back, refuses an existing file without the owner write
 * bit, and replaces the file through WriteFileAtomically. Every lookup goes through Sections,
 * which gives one Span per matching header, since a section may appear more than once. Reads take
 * the first matching key across those spans, and writes edit a key in place or insert it after the
 * section's last key.
 */
#include "shared/ini_file.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/whole_file.h"

namespace {

// Only spaces and tabs count as blanks; a CR inside a line is handled by Value.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII-only case folding, so non-ASCII bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The name ends at the first ']', so "[Main] ; note" names "Main"; a line without ']' is not a
// header and stays in the section before it.
bool IsHeader(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// A key line needs an '=' and a nonempty key, so "=5" and lines starting with ';' are skipped.
bool IsKey(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = t.substr(eq + 1);
  // A value ends at a zero byte: what follows could not be written back.
  value = Trim(value.substr(0, value.find('\0')));
  return !key.empty();
}

}  // namespace

IniFile IniFile::FromText(std::string_view utf8) {
  IniFile ini;
  while (!utf8.empty()) {
    // Each line remembers whether it ended in "\r\n" or "\n", and a final piece without a newline
    // keeps an empty end, so Text() rebuilds the input exactly; a trailing newline adds no empty
    // line.
    auto nl = utf8.find('\n');
    Line line;
    if (nl == std::string_view::npos) {
      line.text = std::string(utf8);
      utf8 = {};
    } else {
      std::string_view body = utf8.substr(0, nl);
      bool cr = !body.empty() && body.back() == '\r';
      if (cr) body.remove_suffix(1);
      line.text = std::string(body);
      line.end = cr ? "\r\n" : "\n";
      utf8.remove_prefix(nl + 1);
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

int IniFile::Load(const std::string& path, IniFile& out) {
  std::string bytes;
  // On failure the error comes back as ReadWholeFile gave it and `out` is untouched.
  if (int err = platform::ReadWholeFile(path, bytes); err != 0) return err;
  out = FromText(platform::Cp1252ToUtf8(bytes));
  return 0;
}

std::string IniFile::Text() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + line.end;
  return text;
}

int IniFile::Save(const std::string& linkOrPath) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A file reached through a link is replaced where it lies; the link stays.
  const std::string path = platform::ResolveLinks(linkOrPath);
  auto status = fs::status(path, ec);
  // A status error counts as "no file" and the save goes ahead.
  if (!ec && fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
    return EACCES;
  std::string bytes;
  // Text that cannot be converted fails with EILSEQ before the disk is touched.
  if (!platform::Utf8ToCp1252(Text(), bytes)) return EILSEQ;
  int rc = platform::WriteFileAtomically(path, bytes);
  // The replacement keeps the permissions that the old file had.
  if (rc == 0 && !ec && fs::exists(status)) fs::permissions(path, status.permissions(), ec);
  return rc;
}

// With lines "[A]", "x=1", "[B]", "[a]", "y=2" and section "a", this gives two spans: header 0
// with body 1-2, and header 3 with body 4-5.
std::vector<IniFile::Span> IniFile::Sections(std::string_view section) const {
  std::vector<Span> spans;
  std::optional<std::size_t> open;
  auto close = [&](std::size_t end) {
    if (open) spans.push_back({*open, *open + 1, end});
    open.reset();
  };
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (!IsHeader(lines_[i].text, name)) continue;
    close(i);
    if (SameName(name, section)) open = i;
  }
  close(lines_.size());
  return spans;
}

// Only the first matching key in the span; later duplicates are not seen.
std::optional<std::size_t> IniFile::FindKey(const Span& span, std::string_view key) const {
  for (std::size_t i = span.first; i < span.last; ++i) {
    std::string_view k, v;
    if (IsKey(lines_[i].text, k, v) && SameName(k, key)) return i;
  }
  return std::nullopt;
}

// A section with no keys, such as one holding only comments, counts as absent.
bool IniFile::SectionExists(std::string_view section) const { return !Keys(section).empty(); }

// Keys from every matching span in file order, duplicates included.
std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (const Span& span : Sections(section)) {
    for (std::size_t i = span.first; i < span.last; ++i) {
      std::string_view k, v;
      if (IsKey(lines_[i].text, k, v)) keys.emplace_back(k);
    }
  }
  return keys;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  for (const Span& span : Sections(section)) {
    if (auto at = FindKey(span, key)) {
      std::string_view k, v;
      // Cannot fail here, because FindKey chose this line as a key line.
      IsKey(lines_[*at].text, k, v);
      // A stray CR reads as the blank that writing would make of it.
      std::string value(v);
      for (char& c : value)
        if (c == '\r') c = ' ';
      return std::string(Trim(value));
    }
  }
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, const std::string& def) const {
  auto value = Value(section, key);
  return value ? *value : def;
}

bool IniFile::ParseInteger(std::string_view text, int& value) {
  text = Trim(text);
  // Hex takes "0x" and one to eight digits without a sign; values above 0x7FFFFFFF wrap, so
  // "0xFFFFFFFF" gives -1.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::string_view digits = text.substr(2);
    if (digits.size() > 8) return false;
    std::uint32_t n = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      n = n * 16 + static_cast<std::uint32_t>(d);
    }
    value = static_cast<int>(n);
    return true;
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    // Stopping just past 2147483648 keeps n from overflowing on long digit strings and still lets
    // "-2147483648" through, while "2147483648" fails the range check.
    if (n > 2147483648LL) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  value = static_cast<int>(n);
  return true;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  auto text = Value(section, key);
  int value;
  return (text && ParseInteger(*text, value)) ? value : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Any nonzero integer reads true; unparsable text falls back to def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniFile::LineEnd() const {
  // The first line end in the file, so new lines match its style; a file with no line end gets
  // CRLF.
  for (const Line& line : lines_)
    if (!line.end.empty()) return line.end;
  return "\r\n";
}

void IniFile::Insert(std::size_t at, std::string text) {
  std::string end = LineEnd();
  // A last line without a line end gets one before anything follows it.
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  // CR and LF become spaces, so one write stays one line.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  auto spans = Sections(section);
  if (spans.empty()) {
    // A missing section is appended at the end, after a blank line unless the last line is already
    // blank.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) Insert(lines_.size(), "");
    Insert(lines_.size(), "[" + std::string(section) + "]");
    Insert(lines_.size(), std::move(line));
    return;
  }
  // A key found in any span is replaced in place, searching the spans in order.
  for (const Span& span : spans) {
    if (auto at = FindKey(span, key)) {
      lines_[*at].text = std::move(line);
      return;
    }
  }
  // After the section's last key, so that comments heading the next section stay with it.
  const Span& span = spans.front();
  // A section with no keys gets the new key right after its header.
  std::size_t after = span.header + 1;
  for (std::size_t i = span.first; i < span.last; ++i) {
    std::string_view k, v;
    if (IsKey(lines_[i].text, k, v)) after = i + 1;
  }
  Insert(after, std::move(line));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
  auto spans = Sections(section);
  // Erased from last to first, so removing a later span does not shift the indices of earlier
  // ones.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    // The header and the body up to its last key; comments and blank lines after the last key
    // head whatever follows and stay.
    std::size_t end = it->first;
    for (std::size_t i = it->first; i < it->last; ++i) {
      std::string_view k, v;
      if (IsKey(lines_[i].text, k, v)) end = i + 1;
    }
    auto blank = [&](std::size_t i) { return i < lines_.size() && Trim(lines_[i].text).empty(); };
    std::size_t begin = it->header;
    // Two blank lines meeting where the section was become one, so repeated saves do not grow.
    if (begin > 0 && blank(begin - 1) && blank(end)) ++end;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin), lines_.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  // Only the first occurrence found is removed; duplicates stay.
  for (const Span& span : Sections(section)) {
    if (auto at = FindKey(span, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
      return;
    }
  }
}
