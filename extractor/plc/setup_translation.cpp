/*
 * Turns controller answers into the program's records and back: span tables copy fields into
 * zeroed records, a checksum over bytes 2 onward guards setups, and the base setup moves between
 * its 96-byte packed and 136-byte kept forms by the layout its version selects. Version
 * comparisons and firmware family tests serve the load checks.
 */
#include "extractor/plc/setup_translation.h"

#include <cstring>

namespace extractor {

namespace {

template <std::size_t N>
void CopyFields(const std::array<RecordField, N>& fields, const std::uint8_t* from, std::uint8_t* to) {
  // Only listed spans move; gaps and reserved bytes keep the destination's bytes, which the
  // callers zero first.
  for (const RecordField& f : fields) std::memcpy(to + f.offset, from + f.offset, f.width);
}

template <typename Record>
std::uint8_t* BytesOf(Record& record) {
  return reinterpret_cast<std::uint8_t*>(&record);
}
template <typename Record>
const std::uint8_t* BytesOf(const Record& record) {
  return reinterpret_cast<const std::uint8_t*>(&record);
}

constexpr std::uint16_t kLoaderVersionForOldSubVersions = 1103;
constexpr std::uint16_t kLoaderSubVersionWithNewLayout = 1400;

}  // namespace

std::uint16_t SetupChecksum(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::uint16_t sum = 0;
  // The sum wraps at 16 bits: bytes 2 and 3 holding 0x10 and 0x20 give 0x30, stored as 0xFFCF.
  for (std::size_t i = 2; i < count; ++i) sum = static_cast<std::uint16_t>(sum + p[i]);
  return static_cast<std::uint16_t>(sum ^ 0xFFFF);
}

bool SetupChecksumHolds(const void* bytes, std::size_t count) {
  std::uint16_t stored;
  std::memcpy(&stored, bytes, sizeof stored);
  return stored == SetupChecksum(bytes, count);
}

void CopyIdentification(const std::uint8_t* answer, ControllerIdentification& out) {
  out = ControllerIdentification{};
  CopyFields(kIdentificationFields, answer, BytesOf(out));
}

void CopySetup(const std::uint8_t* answer, ControllerSetup& out) {
  out = ControllerSetup{};
  CopyFields(kSetupFields, answer, BytesOf(out));
}

void PackSetup(const ControllerSetup& setup, ControllerSetup& packed) {
  CopySetup(BytesOf(setup), packed);
  // The checksum is taken last because it covers bytes 2 to 143, which CopySetup has just filled
  // with reserved bytes zero.
  packed.checksum = SetupChecksum(&packed, sizeof packed);
}

StatusCode UnpackBaseSetup(const BaseSetupPacked& packed, BaseSetup& out) {
  // On a bad checksum `out` is left untouched.
  if (!SetupChecksumHolds(&packed, sizeof packed)) return 16275;
  out = BaseSetup{};
  out.head = packed.head;
  // This runs before the layout choice: a loader at sub-version 1399 becomes 1103, below 1200, so
  // the old layout is used whatever version it stored.
  if (out.head.firmwareType == kLoaderFirmware && out.head.firmwareSubVersion < kLoaderSubVersionWithNewLayout)
    out.head.version = kLoaderVersionForOldSubVersions;
  auto move = [&](const auto& layout) {
    for (const LayoutMove& m : layout) std::memcpy(BytesOf(out) + m.kept, BytesOf(packed) + m.packed, m.width);
  };
  if (out.head.version >= kNewLayoutVersion) move(kNewLayout);
  else move(kOldLayout);
  return kStatusOk;
}

void PackBaseSetup(const BaseSetup& setup, BaseSetupPacked& packed) {
  packed = BaseSetupPacked{};
  packed.head = setup.head;
  auto move = [&](const auto& layout) {
    for (const LayoutMove& m : layout) std::memcpy(BytesOf(packed) + m.packed, BytesOf(setup) + m.kept, m.width);
  };
  if (setup.head.version >= kNewLayoutVersion) move(kNewLayout);
  else move(kOldLayout);
  packed.head.checksum = SetupChecksum(&packed, sizeof packed);
}

int CompareVersionHundreds(int a, int b) {
  // Integer division: 1250 and 1299 compare equal, 1301 against 1299 gives 1.
  if (a / 100 == b / 100) return 0;
  return b / 100 < a / 100 ? 1 : -1;
}

int CompareVersionExact(int a, int b) {
  if (a == b) return 0;
  return b < a ? 1 : -1;
}

bool IsFirmwareCompatible(int controllerType, int codeType) {
  // A controller running the loader accepts code of any type.
  if (controllerType == codeType || controllerType == kLoaderFirmware) return true;
  // The -1 only pads the first family to four entries.
  static constexpr int kFamilies[][4] = {{1, 50, 51, -1}, {10, 52, 53, 54}, {12, 55, 56, 57}};
  auto inFamily = [](const int* family, int type) {
    for (int i = 0; i < 4; ++i)
      if (family[i] == type) return true;
    return false;
  };
  for (const auto& family : kFamilies)
    if (inFamily(family, controllerType) && inFamily(family, codeType)) return true;
  return false;
}

}  // namespace extractor
