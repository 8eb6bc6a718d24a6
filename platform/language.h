#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint16_t kLangEnglishUS = 0x0409;
constexpr std::uint16_t kLangPortugueseBR = 0x0416;
constexpr std::uint16_t kLangSpanish = 0x040A;

// The user's default language as a Windows language id, taken from LC_ALL, LC_MESSAGES or
// LANG (the first one set): Portuguese 0x0416, Spanish 0x040A, anything else 0x0409.
std::uint16_t UserDefaultLanguageId();

// The same mapping for one locale name such as "pt_BR.UTF-8".
std::uint16_t LanguageIdFromLocaleName(const char* locale);

}  // namespace platform
