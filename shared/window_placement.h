#pragma once
#include "shared/mem_ini_file.h"

// Position and size of a program's main window as its settings file keeps them: the keys
// M_WIN_LEFT, M_WIN_TOP, M_WIN_WIDTH and M_WIN_HEIGHT of MAIN_SESSION.
struct WindowPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A missing key reads as the one of `defaults`.
WindowPlacement ReadWindowPlacement(const TMemIniFile& ini, const WindowPlacement& defaults);
void WriteWindowPlacement(TMemIniFile& ini, const WindowPlacement& window);

// The placement with its size cut to a screen of the given size (a size of 0 is not known and
// cuts nothing); the position stays. A stored size far beyond the screen would otherwise cost
// its pixels in memory.
WindowPlacement ClampWindowToScreen(WindowPlacement window, int screenWidth, int screenHeight);
