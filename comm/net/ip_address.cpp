#include "comm/net/ip_address.h"

#include <cstdio>

namespace {

enum class IpScan { Complete, TooFew, BadPart, TooMany };

// One part: one to three decimal digits, 0..255, and nothing else (no blank, sign, prefix or
// trailing character), so that a text never reads as an address other than the one it shows.
bool ReadPart(const std::string& part, int& value) {
  if (part.empty() || part.size() > 3) return false;
  int v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 255) return false;
  value = v;
  return true;
}

// Splits from the last part to the first; parts[0] is the last part of the text.
IpScan ScanIpParts(const std::string& text, int (&parts)[4]) {
  std::string rest = text;
  for (int n = 0; n < 4; ++n) {
    auto dot = rest.rfind('.');
    if (dot == std::string::npos && n < 3) return IpScan::TooFew;
    std::string part = dot == std::string::npos ? rest : rest.substr(dot + 1);
    if (!ReadPart(part, parts[n])) return IpScan::BadPart;
    if (n == 3 && dot != std::string::npos) return IpScan::TooMany;
    rest = dot == std::string::npos ? std::string() : rest.substr(0, dot);
  }
  return IpScan::Complete;
}

}  // namespace

void FormatIpAddress(std::uint32_t address, std::string& out) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                (address >> 8) & 0xFFu, address & 0xFFu);
  out = text;
}

std::string FormatIpAddress(std::uint32_t address) {
  std::string out;
  FormatIpAddress(address, out);
  return out;
}

int ParseIpAddress(const std::string& text, std::uint32_t* address) {
  *address = 0;
  int parts[4];
  if (ScanIpParts(text, parts) != IpScan::Complete) return -1;
  for (int n = 0; n < 4; ++n) *address |= static_cast<std::uint32_t>(parts[n]) << (8 * n);
  return 0;
}

int NormalizeIpAddress(const std::string& text, std::string& out) {
  out = text;
  int parts[4];
  switch (ScanIpParts(text, parts)) {
    case IpScan::TooFew:
      return 0;
    case IpScan::BadPart:
    case IpScan::TooMany:
      return -1;
    case IpScan::Complete:
      break;
  }
  out = std::to_string(parts[3]) + "." + std::to_string(parts[2]) + "." + std::to_string(parts[1]) + "." +
        std::to_string(parts[0]);
  return 0;
}
