/*
 * Reads and writes the four placement keys as integers, and can shrink a stored size to fit the
 * screen.
 */
#include "shared/window_placement.h"

#include <algorithm>

namespace {
constexpr const char* kSection = "MAIN_SESSION";
}

WindowPlacement ReadWindowPlacement(const TMemIniFile& ini, const WindowPlacement& defaults) {
  WindowPlacement window;
  window.left = ini.ReadInteger(kSection, "M_WIN_LEFT", defaults.left);
  window.top = ini.ReadInteger(kSection, "M_WIN_TOP", defaults.top);
  window.width = ini.ReadInteger(kSection, "M_WIN_WIDTH", defaults.width);
  window.height = ini.ReadInteger(kSection, "M_WIN_HEIGHT", defaults.height);
  return window;
}

void WriteWindowPlacement(TMemIniFile& ini, const WindowPlacement& window) {
  ini.WriteInteger(kSection, "M_WIN_LEFT", window.left);
  ini.WriteInteger(kSection, "M_WIN_TOP", window.top);
  ini.WriteInteger(kSection, "M_WIN_WIDTH", window.width);
  ini.WriteInteger(kSection, "M_WIN_HEIGHT", window.height);
}

WindowPlacement ClampWindowToScreen(WindowPlacement window, int screenWidth, int screenHeight) {
  // Guarded because std::clamp needs its low bound no higher than its high one. A stored 5000 on a
  // 1920 screen becomes 1920, and a stored 0 or a negative width becomes 1.
  if (screenWidth > 0) window.width = std::clamp(window.width, 1, screenWidth);
  if (screenHeight > 0) window.height = std::clamp(window.height, 1, screenHeight);
  return window;
}
