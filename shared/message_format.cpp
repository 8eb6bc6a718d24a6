/*
 * Fills catalog texts with argument strings by a scan of its own that never uses printf. It then
 * either returns the filled text or shows it in a box of the message's kind.
 */
#include "shared/message_format.h"

#include <cctype>

#include "shared/catalog_messages.h"

std::string FillMessageText(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' as the last character has nothing to convert and is copied as it is.
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Width, precision and '-' flags are skipped, so "%-5.2s" takes one argument and ignores the
    // field width.
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '-' || text[j] == '.'))
      ++j;
    if (j < text.size() && (text[j] == 's' || text[j] == 'd' || text[j] == 'u' || text[j] == 'i')) {
      // Once the arguments run out, each further conversion yields nothing; extra arguments are
      // never used.
      if (next != args.end()) out += *next++;
      i = j;
      continue;
    }
    // An unknown conversion such as "%x" keeps its '%', and the characters after it are copied on
    // the next rounds.
    out += text[i];
  }
  return out;
}

std::string FormatMessageText(int id, const std::vector<std::string>& args) {
  return FillMessageText(MessageText(id), args);
}

MessageResult ShowFormattedMessage(int id, const std::vector<std::string>& args, int kind, std::string* shown) {
  int ownKind = mkNone;
  const std::string text = FillMessageText(LocalizeMessage(BuildMessageText(id, 0, -1), ownKind, -1), args);
  if (shown != nullptr) *shown = text;
  int boxKind = kind != mkNone ? kind : ownKind;
  // A text of no kind, with no kind asked for, shows as information.
  if (boxKind == mkNone) boxKind = mkInformation;
  return ShowMessageBox(text, boxKind, 0);
}
