#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "shared/file_mannager.h"

// A list of text lines kept in a settings container of type "Base de scripts", class 3000.
// Each line is stored scrambled and ended by a zero byte; on disk the lines are Windows-1252,
// in memory UTF-8. A leading list of users (pairs of lines "USERn=name", "PASSWn=value") is
// lifted out of the text on loading and written back in front of it on saving.

constexpr const char* kScriptFileType = "Base de scripts";
constexpr std::int32_t kScriptFileClass = 3000;
// The longest line, in stored (single-byte) characters.
constexpr std::size_t kMaxScriptLine = 1000;
// Added to every byte of a line, together with the line's length.
constexpr int kScrambleAddend = 0x2A;

// One entry of the user list. Its values are kept as they are and never shown or logged.
struct ScriptUser {
  std::string name;
  std::string value;
  bool operator==(const ScriptUser&) const = default;
};

class TScriptFile {
 public:
  TScriptFile() = default;

  // The plain text lines (the ini text without the user list).
  std::vector<std::string>& Lines() { return lines_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<ScriptUser>& Users() { return users_; }
  const std::vector<ScriptUser>& Users() const { return users_; }

  // Replaces text and user list by the file's contents; on any failure both stay as they were.
  // The failures of ReadLines, or kStScriptLineOverflow for a stored line of more than 1000
  // characters.
  StatusCode LoadFromScriptFile(const std::string& fileName);
  // Writes user list and text to the file, replacing it whole. A line that cannot be stored
  // (longer than 1000 characters, a control character, a character outside Windows-1252, or a
  // byte the scrambling cannot carry) returns kStScriptLineOverflow before the file is
  // touched.
  StatusCode SaveToScriptFile(const std::string& fileName);

  // Opens and checks the container and appends its stored lines, still scrambled, to `out`.
  // kStScriptCorrupted when the payload does not end with a zero byte (the complete lines
  // before it are appended), else the failures of TFileMannager.
  StatusCode ReadLines(const std::string& fileName, std::vector<std::string>& out) const;
  // Writes a new container holding each line followed by a zero byte.
  StatusCode WriteLines(const std::string& fileName, const std::vector<std::string>& lines,
                        const HeaderTemplate& headerTemplate) const;

  // Scrambles one line of Windows-1252 bytes: each byte b becomes b + n + A (n the line's
  // length, A kScrambleAddend), less 224 when above 255, kept to eight bits.
  // kStScriptLineOverflow (and `out` unspecified) when some byte would not come back unchanged
  // or would be stored as zero.
  static StatusCode EncodeLine(std::string_view line, std::string& out);
  static void DecodeLine(std::string_view stored, std::string& out);
  // 0 when the UTF-8 line can be stored (see SaveToScriptFile), else kStScriptLineOverflow.
  // Puts the line's Windows-1252 bytes into `cp1252`.
  static StatusCode CheckLine(std::string_view line, std::string& cp1252);

  // Moves the user pairs at the head of the text into `users`: pair n is taken only while
  // lines 2n and 2n+1 are "USERn=<name>" with a name and "PASSWn=<value>" (keys without regard
  // to case). `count` is the number of pairs taken.
  StatusCode ExtractUsers(std::vector<ScriptUser>& users, int& count);
  // Appends the two lines of every user to `out`.
  static StatusCode BuildUserLines(std::vector<std::string>& out, const std::vector<ScriptUser>& users);

 private:
  std::vector<std::string> lines_;
  std::vector<ScriptUser> users_;
  HeaderTemplate headerTemplate_{};
};
