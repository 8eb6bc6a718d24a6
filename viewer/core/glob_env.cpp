/*
 * Keeps the one process-wide TGlobEnv record, made on first GlobEnv() call and deleted by
 * FreeGlobEnv().
 */
#include "viewer/core/glob_env.h"

namespace viewer {

namespace {
TGlobEnv* g_env = nullptr;
}

TGlobEnv* GlobEnv() {
  if (g_env == nullptr) g_env = new TGlobEnv;
  return g_env;
}

void FreeGlobEnv() {
  delete g_env;
  // Reset so that a later GlobEnv() makes a fresh record rather than returning the deleted one.
  g_env = nullptr;
}

}  // namespace viewer
