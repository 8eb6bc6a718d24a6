#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Builds the bytes of data files by hand, and takes them apart, independent of the code under
// test.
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

namespace fifobytes {

// The data of each block of a data file's bytes, walked by the format alone; `whole` false when
// the walk does not end at the file's end.
inline std::vector<std::string> BlockData(const std::string& file, bool* whole = nullptr) {
  std::vector<std::string> blocks;
  std::size_t at = 0;
  while (at + 28 <= file.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at + 24);
    const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
    if (at + 28 + length > file.size()) break;
    blocks.push_back(file.substr(at + 28, length));
    at += 28 + length;
  }
  if (whole != nullptr) *whole = at == file.size();
  return blocks;
}

// A record that tells itself: its number, then bytes that repeat it, so that a record read
// shifted, or made of the pieces of two, shows.
inline std::string NumberedRecord(std::uint32_t n, std::size_t size) {
  return (Le32(n) + std::string(size, static_cast<char>('a' + n % 26))).substr(0, size);
}

// The numbers of the records of `data`, of `size` bytes each; -1 for one that is no numbered
// record, and a last -1 for bytes after the last whole record.
inline std::vector<long long> RecordNumbers(const std::string& data, std::size_t size) {
  std::vector<long long> numbers;
  std::size_t at = 0;
  for (; at + size <= data.size(); at += size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    const std::uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    numbers.push_back(data.compare(at, size, NumberedRecord(n, size)) == 0 ? static_cast<long long>(n) : -1);
  }
  if (at != data.size()) numbers.push_back(-1);
  return numbers;
}

// The records of a data file of `size`-byte records, block after block.
struct DataFileRecords {
  std::vector<long long> numbers;  // as RecordNumbers gives them
  bool wholeBlocks = false;        // the file ends where its last block ends
  bool wholeRecords = true;        // every block holds a whole number of records
};

inline DataFileRecords RecordsOfDataFile(const std::string& file, std::size_t size) {
  DataFileRecords records;
  for (const std::string& block : BlockData(file, &records.wholeBlocks)) {
    if (block.size() % size != 0) records.wholeRecords = false;
    const std::vector<long long> numbers = RecordNumbers(block, size);
    records.numbers.insert(records.numbers.end(), numbers.begin(), numbers.end());
  }
  return records;
}

}  // namespace fifobytes
