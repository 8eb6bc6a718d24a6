#pragma once
#include <cstdint>

// Private window messages that both main forms (extractor and viewer) know by the same number,
// used without registration.
constexpr std::uint32_t MSG_OPEN_FILE = 51152;   // lParam = NUL-terminated path of a settings file
constexpr std::uint32_t MSG_START_TICK = 51153;  // starts the processing timer
