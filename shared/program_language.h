#pragma once
#include <cstdint>

// The catalog language of a program, chosen at start from its settings and the user's locale.
struct LanguageChoice {
  std::uint16_t langId;
  int slot;  // catalog language slot: 0 Portuguese, 1 English, 2 Spanish
};

// Maps the language setting to a language id and catalog slot. The system default takes the
// primary language of userLangId: Portuguese 1046, Spanish 1034, anything else 1033. Any other
// setting is the language id itself.
LanguageChoice ChooseLanguage(std::uint16_t setting, std::uint16_t userLangId);

// Asks the language setting of the running program's settings (program folder + the catalog's
// settings base name 63002 + extension 63018), makes the choice the catalog language with
// Portuguese as fallback, and returns it for the program's environment record.
LanguageChoice SelectProgramLanguage();
