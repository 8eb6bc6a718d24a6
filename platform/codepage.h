#pragma once
#include <string>
#include <string_view>

namespace platform {

// Texts that the system stores in files are Windows-1252 on disk and UTF-8 in memory.

// Converts UTF-8 to Windows-1252. False (and `out` unspecified) when the text is not valid
// UTF-8 or holds a character that Windows-1252 cannot carry.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);

// Converts Windows-1252 to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte
// string survives a round trip.
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace platform
