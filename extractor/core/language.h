#pragma once
#include "extractor/core/glob_env.h"
#include "shared/program_language.h"

namespace extractor {

// Chooses the catalog language (shared with the viewer) and stores the choice in env.
void SelectLanguage(TGlobEnv& env);

}  // namespace extractor
