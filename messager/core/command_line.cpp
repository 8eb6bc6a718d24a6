/*
 * Turns the argument vector into memo lines, cutting the message argument at each LF.
 */
#include "messager/core/command_line.h"

namespace messager {

std::optional<std::vector<std::string>> MessagerCommandLine(const std::vector<std::string>& arguments) {
  // Only the mode's first character is checked: "Msg" passes, while "m" or an empty mode gives
  // nothing.
  if (arguments.size() < 3 || arguments[1].empty() || arguments[1][0] != 'M') return std::nullopt;
  return SplitMessageLines(arguments[2]);
}

std::vector<std::string> SplitMessageLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (auto lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace messager
