/*
 * Copies the shared program-language choice's id and slot into the environment.
 */
#include "extractor/core/language.h"

namespace extractor {

void SelectLanguage(TGlobEnv& env) {
  const LanguageChoice choice = SelectProgramLanguage();
  env.LangId = choice.langId;
  env.LangSlot = choice.slot;
}

}  // namespace extractor
