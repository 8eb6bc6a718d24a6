#pragma once
#include <cstdint>
#include <string>

// The language id stored for a program's settings. No settings file holds one: the answer is
// always the system-default id 0x0800, and the programs then follow the user's own language.
constexpr std::uint16_t kLangSystemDefault = 0x0800;

std::uint16_t GetLanguageSetting(const std::string& settingsFile, const std::string& section);
