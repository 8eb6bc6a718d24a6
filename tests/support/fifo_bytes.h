#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

// Builds the bytes of data files by hand, independent of the code under test.
namespace fifobytes {

struct Group {
  std::uint8_t type;
  std::uint8_t subtype;
  std::uint16_t count;
};

inline std::string Le16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string Le32(std::uint32_t v) { return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16)); }

// A 24-byte record header; slots not given are zero.
inline std::string Header(std::uint8_t groupCount, std::uint16_t recordSize, std::initializer_list<Group> groups,
                          std::uint8_t fileSpecVar = 255) {
  std::string out;
  out += static_cast<char>(fileSpecVar);
  out += static_cast<char>(groupCount);
  out += Le16(recordSize);
  for (const Group& g : groups) {
    out += static_cast<char>(g.type);
    out += static_cast<char>(g.subtype);
    out += Le16(g.count);
  }
  out.resize(24, '\0');
  return out;
}

// A block: header, 32-bit length, data.
inline std::string Block(const std::string& header, const std::string& data) {
  return header + Le32(static_cast<std::uint32_t>(data.size())) + data;
}

}  // namespace fifobytes
