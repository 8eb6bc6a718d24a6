/*
 * Maps the locale the environment names to a Windows language id by its first two letters, English
 * when no prefix matches.
 */
#include "platform/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {

std::uint16_t LanguageIdFromLocaleName(const char* locale) {
  if (locale == nullptr) return kLangEnglishUS;
  if (std::strncmp(locale, "pt", 2) == 0) return kLangPortugueseBR;
  if (std::strncmp(locale, "es", 2) == 0) return kLangSpanish;
  return kLangEnglishUS;
}

std::uint16_t UserDefaultLanguageId() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides, so LC_ALL=C gives English even when LANG is pt_BR.
    if (value != nullptr && *value != '\0') return LanguageIdFromLocaleName(value);
  }
  return kLangEnglishUS;
}

}  // namespace platform
