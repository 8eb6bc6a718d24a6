#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An ini file ("[section]" lines, "key=value" lines) held as its lines, so that writing keys
// keeps every comment, blank line, unknown key and the order of the file as they were.
// Section and key names compare without regard to ASCII case; keys and values are trimmed of
// blanks around them. A line starting with ';' is a comment. Lines before the first section
// belong to no section and are only kept.
//
// On disk the file is Windows-1252, in memory UTF-8. Changes stay in memory until Save, which
// replaces the file as a whole (a failed save leaves the old file as it was).
class IniFile {
 public:
  IniFile() = default;
  // The lines of `utf8` (LF or CR LF line ends, kept as found).
  static IniFile FromText(std::string_view utf8);
  // Reads the file at `path`. 0, or an errno value (ENOENT when there is no file).
  static int Load(const std::string& path, IniFile& out);

  // Writes the lines to `path` through a temporary file renamed over the old one. 0, or an
  // errno value: EACCES for a file marked read-only (no write permission for its owner),
  // EILSEQ for a text that Windows-1252 cannot carry.
  int Save(const std::string& path) const;
  // The file's text, in memory form (UTF-8).
  std::string Text() const;

  // A section counts as present only when it holds at least one key.
  bool SectionExists(std::string_view section) const;
  // The value of the first line of `key` in the sections named `section`, in file order.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // The key names of the section, in file order (every section of that name).
  std::vector<std::string> Keys(std::string_view section) const;

  std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
  // Decimal text with an optional sign, or hexadecimal after "0x"/"0X"; anything else (also a
  // value outside the 32-bit range) gives `def`.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // True for any number other than 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Replaces the value of the key in place, or adds the key after the last key of the
  // section, or adds the section at the end of the file. A value cannot span lines: CR and LF
  // in it become blanks, so no text can add keys or sections of its own.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Removes every section of that name: its header and its lines up to its last key (comments
  // and blank lines after the last key head what follows and stay).
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // Reads a number as ReadInteger does; false for text that is no number.
  static bool ParseInteger(std::string_view text, int& value);

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", or "" for a last line without one
  };

  // Index range [first, last) of a section's body (the lines after its header).
  struct Span {
    std::size_t header;
    std::size_t first;
    std::size_t last;
  };
  std::vector<Span> Sections(std::string_view section) const;
  std::optional<std::size_t> FindKey(const Span& span, std::string_view key) const;
  std::string LineEnd() const;
  void Insert(std::size_t at, std::string text);

  std::vector<Line> lines_;
};
