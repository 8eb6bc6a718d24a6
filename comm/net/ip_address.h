#pragma once
#include <cstdint>
#include <string>

// IPv4 addresses as 32-bit numbers in host order: the first part of the dotted text is in
// bits 24..31, the last in bits 0..7.

// "a.b.c.d" of the four bytes, most significant first.
void FormatIpAddress(std::uint32_t address, std::string& out);
std::string FormatIpAddress(std::uint32_t address);

// Reads dotted text of exactly four parts, each one to three decimal digits 0..255 and nothing
// else. 0, or -1 with address 0 for a text that does not parse: empty, a blank, sign, prefix
// or other character anywhere, a part above 255, fewer or more than four parts.
int ParseIpAddress(const std::string& text, std::uint32_t* address);

// Writes a four-part address in its canonical form ("010.001.000.001" gives "10.1.0.1").
// A text of fewer than four parts is kept as it is (0); a bad part or more than four parts
// gives -1 and also keeps the text.
int NormalizeIpAddress(const std::string& text, std::string& out);
