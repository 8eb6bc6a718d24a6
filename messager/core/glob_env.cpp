#include "messager/core/glob_env.h"

TGlobEnv* GlobEnv() {
  static TGlobEnv env;
  return &env;
}
