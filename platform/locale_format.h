#pragma once
#include <optional>
#include <string>

namespace platform {

// The separators of the user's locale that the system writes into number and date texts.
struct LocaleFormat {
  std::string decimalSeparator = ".";
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
};

// The user's locale as set in the environment (LC_ALL, LC_NUMERIC, LC_TIME, LANG), read
// without touching the process-wide C locale; the C locale's separators when it is unknown.
LocaleFormat UserLocaleFormat();

// Replaces what UserLocaleFormat returns until it is called again with nothing (tests).
void OverrideUserLocaleFormat(std::optional<LocaleFormat> format);

// The first separator after a field of a strftime-style format such as "%d.%m.%Y", or empty.
// `ampmFormat` stands for "%r".
std::string SeparatorOfTimeFormat(const std::string& format, const std::string& ampmFormat);

}  // namespace platform
