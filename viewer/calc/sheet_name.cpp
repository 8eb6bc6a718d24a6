#include "viewer/calc/sheet_name.h"

#include <locale.h>
#include <wctype.h>

#include <string_view>

namespace {

// Decodes UTF-8; a malformed byte stands for itself so that no text compares equal to another
// by being garbled.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xDC00 + c);  // a lone surrogate never produced by valid text
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

char32_t FoldCase(char32_t c) {
  // The process locale may be "C"; C.UTF-8 knows the case of every alphabet.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 != static_cast<locale_t>(nullptr)) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
  return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

}  // namespace

bool SameSheetName(const std::string& a, const std::string& b) {
  std::u32string x = DecodeUtf8(a), y = DecodeUtf8(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (FoldCase(x[i]) != FoldCase(y[i])) return false;
  }
  return true;
}

bool IsValidSheetName(const std::string& name) {
  std::u32string n = DecodeUtf8(name);
  if (n.empty() || n.size() > 31) return false;
  if (n.front() == U'\'' || n.back() == U'\'') return false;
  for (char32_t c : n) {
    if (std::u32string_view(U":\\/?*[]").find(c) != std::u32string_view::npos) return false;
    if (c < 0x20 || (c >= 0xDC80 && c <= 0xDCFF)) return false;  // controls, malformed text
  }
  return true;
}
