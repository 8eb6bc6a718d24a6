/*
 * Reads a control's text as a decimal int, allowing spaces around it and a leading '+', with
 * `otherwise` for anything from_chars cannot fully consume.
 */
#include "shared/int_text.h"

#include <charconv>

int StrToIntDef(const std::string& text, int otherwise) {
  // Only the space character is trimmed, so a tab or line end around the number makes the text
  // unreadable; for example, "  42 " gives 42.
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  // An empty or all-space text has no first character, so it gives `otherwise`.
  if (first == std::string::npos) return otherwise;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The parse must reach the trimmed end: "12ab" stops at 'a' and gives `otherwise`, and so does a
  // value past the int range.
  return ec == std::errc() && ptr == end ? value : otherwise;
}
