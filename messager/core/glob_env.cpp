/*
 * Gives every caller the same TGlobEnv, a static built on the first call.
 */
#include "messager/core/glob_env.h"

namespace messager {

TGlobEnv* GlobEnv() {
  static TGlobEnv env;
  return &env;
}

}  // namespace messager
