#pragma once
#include <optional>
#include <string>
#include <vector>

namespace messager {

// The message window's command line: `K7TMessager M "text"`. Argument 1 is the mode and must
// begin with an upper-case "M" (only its first character counts); argument 2 is the message.
// Further arguments are ignored.

// The memo lines of the message, or nothing when the command line asks for no message and the
// program is to end at once. `arguments` is the whole argument vector, the program first.
std::optional<std::vector<std::string>> MessagerCommandLine(const std::vector<std::string>& arguments);

// One line per LF-separated piece: a text ending in LF gives an empty last line, and a CR before
// an LF stays at the end of its line.
std::vector<std::string> SplitMessageLines(const std::string& text);

}  // namespace messager
