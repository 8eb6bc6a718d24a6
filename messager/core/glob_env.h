#pragma once
#include <string>

namespace messager {

// The message window's process-wide environment: where its program file lives. Created on
// first use and kept until the process ends.
struct TGlobEnv {
  std::string Drive;  // always empty here: paths have no drive
  std::string Dir;    // the program folder, ending with '/'
};

TGlobEnv* GlobEnv();

}  // namespace messager
