#pragma once
#include <string>

namespace viewer {

// The splash screen of the start: the picture at `path` centred on the screen, borderless,
// shown at once. A missing or unreadable picture shows nothing and the start goes on.
void ShowSplash(const std::string& path);
// Keeps the splash up `ms` milliseconds more while the program goes on, then removes it.
void CloseSplash(int ms);

}  // namespace viewer
