#pragma once
#include <string>
#include <string_view>
#include <vector>

// An ini text held in memory: sections of "key=value" lines. It never touches a file; its
// owner fills it from lines (SetStrings) and takes the text back (GetStrings).
//
// Section and key names are compared without regard to ASCII case. Reading the text trims
// every line, drops empty lines, lines starting with ';' and lines before the first section,
// and takes the blanks around the first '=' away. Lines without '=' stay in their section
// and are written back, but name no key.
class TMemIniFile {
 public:
  void Clear() { sections_.clear(); }
  void SetStrings(const std::vector<std::string>& lines);
  // "[section]", its lines, and an empty line after each section.
  std::vector<std::string> GetStrings() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  // The stored value (also when empty), or `defaultValue` when the key is missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // Decimal with an optional sign, or hexadecimal after "$" or "0x"; anything else, and a
  // number out of range, reads as `defaultValue`.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // An integer; nonzero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Replaces the key's line or appends one, creating the section when needed.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // As 1 or 0.
  void WriteBool(std::string_view section, std::string_view key, bool value);

  std::vector<std::string> ReadSections() const;
  // The keys of a section, in order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The "key=value" lines of a section, in order.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  const Section* Find(std::string_view section) const;
  Section* Find(std::string_view section);
  static std::ptrdiff_t IndexOfKey(const Section& s, std::string_view key);

  std::vector<Section> sections_;
};
