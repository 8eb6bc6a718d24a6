#pragma once
#include <array>
#include <cstdint>

namespace extractor {

// A controller model: id, model number, catalog ids of its name and its equipment class, a flag.
struct EquipmentModel {
  std::int32_t id;
  std::int32_t number;
  std::int32_t nameId;
  std::int32_t classId;
  std::int32_t flag;
};
// A firmware type and the catalog id of its name.
struct FirmwareType {
  std::int32_t id;
  std::int32_t nameId;
};

constexpr std::int32_t kModelNotIdentified = 241;
constexpr std::int32_t kFirmwareNotIdentified = 251;

extern const std::array<EquipmentModel, 23> EquipmentModelTable;
extern const std::array<FirmwareType, 22> FirmwareTypeTable;

// The model's name in the current language (the end row "Not identified" for an unknown id),
// in a buffer of 100 characters owned by the function and overwritten by the next call.
const char* GetEquipmentModelName(int modelId);
// The same for a firmware type.
const char* GetFirmwareTypeName(int firmwareType);

}  // namespace extractor
