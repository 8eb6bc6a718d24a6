/*
 * Ignores both arguments and always answers the system-default language id.
 */
#include "shared/language_setting.h"

std::uint16_t GetLanguageSetting(const std::string& /*settingsFile*/, const std::string& /*section*/) {
  return kLangSystemDefault;
}
