#pragma once
#include <cstdint>

#include "extractor/core/glob_env.h"
#include "shared/language_setting.h"

namespace extractor {

struct LanguageChoice {
  std::uint16_t langId;
  int slot;  // catalog language slot: 0 Portuguese, 1 English, 2 Spanish
};

// Maps the language setting to a language id and catalog slot. The system default takes the
// primary language of userLangId: Portuguese 1046, Spanish 1034, anything else 1033. Any other
// setting is the language id itself.
LanguageChoice ChooseLanguage(std::uint16_t setting, std::uint16_t userLangId);

// Asks the language setting of the program's settings, stores the choice in env and makes it
// the catalog language (with Portuguese as fallback).
void SelectLanguage(TGlobEnv& env);

}  // namespace extractor
