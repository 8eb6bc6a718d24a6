#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace extractor {

// The records a controller keeps about itself, as they travel on the wire: byte-packed,
// little-endian. Only the offsets, widths and version rules are the system's; the fields are
// named by their offset where their meaning belongs to the controller family.
static_assert(std::endian::native == std::endian::little, "the wire records are little-endian");

// A span of a record: `width` bytes at `offset`.
struct RecordField {
  std::size_t offset;
  std::size_t width;
};

// True when the fields lie in ascending order, do not overlap and end within `size`.
template <std::size_t N>
constexpr bool FieldsFit(const std::array<RecordField, N>& fields, std::size_t size) {
  std::size_t end = 0;
  for (const RecordField& f : fields) {
    if (f.offset < end || f.width == 0) return false;
    end = f.offset + f.width;
  }
  return end <= size;
}

#pragma pack(push, 1)

// Mox 0x8E answer, 64 bytes.
struct ControllerIdentification {
  std::uint16_t version;
  std::uint8_t b2, b3, b4;
  char c5;
  std::uint16_t w6[5];
  std::uint8_t b16[6];
  std::uint16_t w22, w24, w26;
  std::uint32_t d28;
  std::uint16_t w32;
  std::uint32_t d34, d38, d42;
  std::uint16_t w46, w48, w50;
  std::uint8_t b52, b53, b54;
  std::uint8_t reserved[9];
};
static_assert(sizeof(ControllerIdentification) == 64);
static_assert(offsetof(ControllerIdentification, c5) == 5);
static_assert(offsetof(ControllerIdentification, b16) == 16);
static_assert(offsetof(ControllerIdentification, d28) == 28);
static_assert(offsetof(ControllerIdentification, d34) == 34);
static_assert(offsetof(ControllerIdentification, w46) == 46);
static_assert(offsetof(ControllerIdentification, b54) == 54);

// Mox 0x9E answer (read) and 0x9D request (write), 144 bytes.
struct ControllerSetupGroup {
  std::uint16_t w0;
  std::uint8_t b2, b3;
};
struct ControllerSetup {
  std::uint16_t checksum;  // over bytes 2 to 143
  std::uint8_t length;     // 144
  std::uint16_t version;
  std::uint8_t b5;
  std::uint16_t w6, w8;
  std::uint8_t b10;
  std::uint16_t w11[6];
  std::uint8_t b23[24];
  std::uint8_t block47[16];
  std::uint8_t b63;
  std::uint32_t d64, d68, d72;
  std::uint16_t w76;
  std::uint8_t b78;
  std::uint16_t w79;
  std::uint32_t d81, d85, d89;
  ControllerSetupGroup groups[6];
  std::uint16_t w117;
  std::uint8_t reserved[25];
};
static_assert(sizeof(ControllerSetup) == 144);
static_assert(offsetof(ControllerSetup, version) == 3);
static_assert(offsetof(ControllerSetup, w11) == 11);
static_assert(offsetof(ControllerSetup, block47) == 47);
static_assert(offsetof(ControllerSetup, d64) == 64);
static_assert(offsetof(ControllerSetup, w79) == 79);
static_assert(offsetof(ControllerSetup, groups) == 93);
static_assert(offsetof(ControllerSetup, w117) == 117);
static_assert(offsetof(ControllerSetup, reserved) == 119);

// The first 32 bytes of the base setup, the same in its packed and its kept form.
struct BaseSetupHead {
  std::uint16_t checksum;  // over bytes 2 to 95 of the packed record
  std::uint8_t length;     // 96
  std::uint16_t version;   // below 1200 the old layout
  std::uint8_t b5, b6, b7;
  std::uint16_t w8, w10, w12;
  std::uint8_t b14, b15;
  std::uint16_t w16;
  std::uint16_t firmwareType;        // 250 = the loader
  std::uint16_t firmwareSubVersion;
  std::uint16_t w22;
  std::uint8_t b24, b25;
  std::uint16_t w26, w28;
  std::uint8_t b30, b31;
};
static_assert(sizeof(BaseSetupHead) == 32);
static_assert(offsetof(BaseSetupHead, version) == 3);
static_assert(offsetof(BaseSetupHead, firmwareType) == 18);
static_assert(offsetof(BaseSetupHead, firmwareSubVersion) == 20);
static_assert(offsetof(BaseSetupHead, b31) == 31);

// 96 bytes on the wire.
struct BaseSetupPacked {
  BaseSetupHead head;
  std::uint8_t body[64];
};
static_assert(sizeof(BaseSetupPacked) == 96);

// The 136-byte form the program keeps.
struct BaseSetup {
  BaseSetupHead head;
  std::uint8_t body[104];
};
static_assert(sizeof(BaseSetup) == 136);

// The fields of a code file's header that the load tests read (all 32-bit).
struct CodeFileHeader {
  std::uint32_t magic;  // 1100
  std::uint32_t environmentKind;
  std::uint32_t environmentVersion;
  std::uint32_t modelId;
  std::uint32_t firmwareType;
  std::uint32_t firmwareVersion;
  std::uint8_t d24[36];
  std::uint32_t loadAddress;
};
static_assert(sizeof(CodeFileHeader) == 64);
static_assert(offsetof(CodeFileHeader, firmwareVersion) == 20);
static_assert(offsetof(CodeFileHeader, loadAddress) == 60);

// The fields of the controller's code information that the load tests read.
struct ControllerCodeInfo {
  std::uint32_t d0;
  std::uint16_t layoutVersion;
  std::uint8_t b6[10];
  std::uint32_t modelId;
  std::uint8_t b20[28];
  std::uint32_t firmwareType;
  std::uint32_t firmwareVersion;
  std::uint8_t b56[48];
  std::uint32_t loadAddress;     // layout version 1200 and above
  std::uint8_t b108[12];
  std::uint32_t oldLoadAddress;  // layout version below 1200
  std::uint8_t b124[4];
};
static_assert(offsetof(ControllerCodeInfo, layoutVersion) == 4);
static_assert(offsetof(ControllerCodeInfo, modelId) == 16);
static_assert(offsetof(ControllerCodeInfo, firmwareType) == 48);
static_assert(offsetof(ControllerCodeInfo, firmwareVersion) == 52);
static_assert(offsetof(ControllerCodeInfo, loadAddress) == 104);
static_assert(offsetof(ControllerCodeInfo, oldLoadAddress) == 120);

#pragma pack(pop)

// Field spans copied from an answer into a zeroed record.
constexpr std::array<RecordField, 25> kIdentificationFields{{
    {0, 2},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 2},  {8, 2},  {10, 2}, {12, 2}, {14, 2}, {16, 6}, {22, 2}, {24, 2},
    {26, 2}, {28, 4}, {32, 2}, {34, 4}, {38, 4}, {42, 4}, {46, 2}, {48, 2}, {50, 2}, {52, 1}, {53, 1}, {54, 1}}};
static_assert(FieldsFit(kIdentificationFields, sizeof(ControllerIdentification)));
static_assert(kIdentificationFields.back().offset + 1 == offsetof(ControllerIdentification, reserved));

constexpr std::array<RecordField, 67> kSetupFields{{
    {0, 2},  {2, 1},  {3, 2},  {5, 1},  {6, 2},  {8, 2},  {10, 1}, {11, 2}, {13, 2}, {15, 2}, {17, 2}, {19, 2},
    {21, 2}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 1}, {33, 1},
    {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1}, {40, 1}, {41, 1}, {42, 1}, {43, 1}, {44, 1}, {45, 1},
    {46, 1}, {47, 16}, {63, 1}, {64, 4}, {68, 4}, {72, 4}, {76, 2}, {78, 1}, {79, 2}, {81, 4}, {85, 4}, {89, 4},
    {93, 2}, {95, 1}, {96, 1}, {97, 2}, {99, 1}, {100, 1}, {101, 2}, {103, 1}, {104, 1}, {105, 2}, {107, 1},
    {108, 1}, {109, 2}, {111, 1}, {112, 1}, {113, 2}, {115, 1}, {116, 1}, {117, 2}}};
static_assert(FieldsFit(kSetupFields, sizeof(ControllerSetup)));
static_assert(kSetupFields.back().offset + kSetupFields.back().width == offsetof(ControllerSetup, reserved));

// The base setup's bytes 32 onwards: packed offset, offset in BaseSetup, width.
struct LayoutMove {
  std::size_t packed;
  std::size_t kept;
  std::size_t width;
};
constexpr std::array<LayoutMove, 1> kNewLayout{{{32, 32, 64}}};
constexpr std::array<LayoutMove, 12> kOldLayout{{{32, 32, 4},
                                                 {36, 40, 4},
                                                 {40, 48, 4},
                                                 {44, 56, 6},
                                                 {50, 64, 2},
                                                 {52, 66, 2},
                                                 {54, 68, 2},
                                                 {56, 96, 2},
                                                 {58, 98, 2},
                                                 {60, 100, 2},
                                                 {62, 102, 2},
                                                 {64, 104, 32}}};
template <std::size_t N>
constexpr bool MovesFit(const std::array<LayoutMove, N>& moves) {
  for (const LayoutMove& m : moves)
    if (m.packed < 32 || m.packed + m.width > sizeof(BaseSetupPacked) || m.kept < 32 ||
        m.kept + m.width > sizeof(BaseSetup))
      return false;
  return true;
}
static_assert(MovesFit(kNewLayout) && MovesFit(kOldLayout));

constexpr std::uint16_t kNewLayoutVersion = 1200;
constexpr std::uint16_t kLoaderFirmware = 250;

}  // namespace extractor
