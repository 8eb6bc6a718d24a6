/*
 * Turns the stored language setting and the user's language into a catalog language slot and
 * installs it.
 */
#include "shared/program_language.h"

#include "platform/files.h"
#include "platform/language.h"
#include "shared/catalog_messages.h"
#include "shared/language_setting.h"
#include "shared/settings_file_choice.h"

LanguageChoice ChooseLanguage(std::uint16_t setting, std::uint16_t userLangId) {
  std::uint16_t id = setting;
  if (setting == kLangSystemDefault) {
    // The low ten bits of a Windows language id are its primary language, so 0x0416 and 0x0816
    // both give 0x16, Portuguese.
    switch (userLangId & 0x3FF) {
      case 0x16: id = platform::kLangPortugueseBR; break;
      case 0x0A: id = platform::kLangSpanish; break;
      default: id = platform::kLangEnglishUS; break;
    }
  }
  // English is slot 1 for every id other than the two exact ones below, so an explicit setting of
  // any other language uses English texts.
  int slot = 1;
  if (id == platform::kLangPortugueseBR) slot = 0;
  if (id == platform::kLangSpanish) slot = 2;
  return {id, slot};
}

LanguageChoice SelectProgramLanguage() {
  const std::string settingsName =
      platform::ProgramFolder() + MessageText(kIdSettingsBaseName) + MessageText(kIdSettingsExtension);
  const std::uint16_t setting = GetLanguageSetting(settingsName, "MAIN_SESSION");
  LanguageChoice choice = ChooseLanguage(setting, platform::UserDefaultLanguageId());
  // The fallback is switched on before the language is set, so no lookup after this runs without
  // it.
  SetMessageFallback(true);
  SetMessageLanguage(choice.slot);
  return choice;
}
