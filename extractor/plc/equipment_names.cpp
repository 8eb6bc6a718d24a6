/*
 * Holds the tables of controller models and firmware types, and turns an id into its name text
 * from the catalog. Each lookup scans its table in order and falls back to the last row when no id
 * matches. The text is copied into a static buffer owned by the function and cut to 99 characters,
 * so the returned pointer holds its text only until the next call of the same function.
 */
#include "extractor/plc/equipment_names.h"

#include <cstring>
#include <string>

#include "shared/catalog_messages.h"

namespace extractor {

namespace {
// Catalog ids of the name texts shared by the end rows and the equipment classes of both tables.
constexpr std::int32_t kIdNotDefined = 15100;
constexpr std::int32_t kIdNotIdentified = 15101;
constexpr std::int32_t kIdController = 16650;
constexpr std::int32_t kIdRemoteUnit = 16651;
constexpr std::size_t kNameBuffer = 100;

const char* CopyName(char* buffer, int nameId) {
  const std::string text = MessageText(nameId);
  // The cut keeps room for the terminating NUL: a 150-character text keeps its first 99
  // characters.
  std::size_t n = std::min(text.size(), kNameBuffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}
}  // namespace

// The family's models: ids 1 to 21, names 16600 to 16620.
const std::array<EquipmentModel, 23> EquipmentModelTable{{
    {0, 0, kIdNotDefined, 0, 0},
    {1, 100, 16600, kIdController, 1},   {2, 110, 16601, kIdController, 1},  {3, 120, 16602, kIdController, 1},
    {4, 130, 16603, kIdController, 1},   {5, 140, 16604, kIdController, 1},  {6, 200, 16605, kIdController, 1},
    {7, 210, 16606, kIdController, 1},   {8, 220, 16607, kIdController, 1},  {9, 230, 16608, kIdController, 1},
    {10, 300, 16609, kIdController, 1},  {11, 310, 16610, kIdController, 1}, {12, 320, 16611, kIdController, 1},
    {13, 330, 16612, kIdController, 1},  {14, 400, 16613, kIdController, 1}, {15, 410, 16614, kIdController, 1},
    {16, 500, 16615, kIdRemoteUnit, 0},  {17, 510, 16616, kIdRemoteUnit, 0}, {18, 520, 16617, kIdRemoteUnit, 0},
    {19, 600, 16618, kIdRemoteUnit, 0},  {20, 610, 16619, kIdRemoteUnit, 0}, {21, 620, 16620, kIdRemoteUnit, 0},
    {kModelNotIdentified, 0, kIdNotIdentified, 0, 0},
}};

// Rows pair a firmware type id with its name's catalog id. The ids are not contiguous, so lookup
// scans the table instead of indexing it, and the last row is the fallback.
const std::array<FirmwareType, 22> FirmwareTypeTable{{
    {0, kIdNotDefined}, {1, 16700},  {2, 16701},  {3, 16702},  {10, 16703},
    {11, 16704},        {12, 16705}, {13, 16706}, {14, 16707}, {30, 16708},
    {31, 16709},        {50, 16710}, {51, 16711}, {52, 16712}, {53, 16713},
    {54, 16714},        {55, 16715}, {56, 16716}, {57, 16717}, {249, 16718},
    {250, 16719},       {kFirmwareNotIdentified, kIdNotIdentified},
}};

const char* GetEquipmentModelName(int modelId) {
  // One buffer for every caller of this function: a second call overwrites the text returned by
  // the first.
  static char buffer[kNameBuffer];
  for (const EquipmentModel& row : EquipmentModelTable)
    if (row.id == modelId) return CopyName(buffer, row.nameId);
  // No row matched, so the last row's name is used, and an unknown id gives the same text as
  // kModelNotIdentified.
  return CopyName(buffer, EquipmentModelTable.back().nameId);
}

const char* GetFirmwareTypeName(int firmwareType) {
  static char buffer[kNameBuffer];
  for (const FirmwareType& row : FirmwareTypeTable)
    if (row.id == firmwareType) return CopyName(buffer, row.nameId);
  // As for models: an unknown type gives the text of kFirmwareNotIdentified.
  return CopyName(buffer, FirmwareTypeTable.back().nameId);
}

}  // namespace extractor
