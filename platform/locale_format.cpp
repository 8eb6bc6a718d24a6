/*
 * Reads the decimal, date and time separators of the user's locale from a locale object of its
 * own, unless a test override, guarded by a mutex, is set. Each separator replaces the struct's
 * default only when the locale yields a non-empty one.
 */
#include "platform/locale_format.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_overrideMutex;
std::optional<LocaleFormat> g_override;

bool IsModifier(char c) { return std::strchr("EO-_0^#", c) != nullptr; }

}  // namespace

std::string SeparatorOfTimeFormat(const std::string& format, const std::string& ampmFormat) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') return std::string();
    ++i;
    while (i < format.size() && IsModifier(format[i])) ++i;
    if (i >= format.size()) return std::string();
    switch (format[i]) {
      case 'D': return "/";
      case 'F': return "-";
      case 'T':
      case 'R': return ":";
      // The separator of %r is that of the AM/PM format, searched with no AM/PM format of its own,
      // so the recursion goes one level at most.
      case 'r': return SeparatorOfTimeFormat(ampmFormat, std::string());
      default: break;
    }
    // The text up to the next field is the separator.
    std::size_t next = format.find('%', i + 1);
    // For example, in "%d.%m.%Y" the field d is at 1 and the next '%' is at 3, so the separator is
    // ".".
    std::string separator = format.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
    // Adjacent fields as in "%H%M" give no text, so the search moves on to the next field.
    if (!separator.empty() || next == std::string::npos) return separator;
    i = next - 1;
  }
  return std::string();
}

LocaleFormat UserLocaleFormat() {
  {
    std::lock_guard lock(g_overrideMutex);
    if (g_override) return *g_override;
  }
  LocaleFormat result;
  locale_t loc = ::newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  // Without such a locale, the defaults stand.
  if (loc == static_cast<locale_t>(nullptr)) return result;
  if (const char* radix = ::nl_langinfo_l(RADIXCHAR, loc); radix != nullptr && *radix != '\0') {
    result.decimalSeparator = radix;
  }
  std::string ampm = ::nl_langinfo_l(T_FMT_AMPM, loc);
  if (std::string date = SeparatorOfTimeFormat(::nl_langinfo_l(D_FMT, loc), ampm); !date.empty()) {
    result.dateSeparator = date;
  }
  if (std::string time = SeparatorOfTimeFormat(::nl_langinfo_l(T_FMT, loc), ampm); !time.empty()) {
    result.timeSeparator = time;
  }
  ::freelocale(loc);
  return result;
}

void OverrideUserLocaleFormat(std::optional<LocaleFormat> format) {
  std::lock_guard lock(g_overrideMutex);
  g_override = std::move(format);
}

}  // namespace platform
