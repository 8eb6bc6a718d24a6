#pragma once
#include <span>
#include <string>
#include <variant>

#include "shared/mem_ini_file.h"

// A settings file's keys as one table: each row binds a key (and its default) to the field of
// the record that holds its value, so that reading and writing cannot drift apart.
//
// A row with `slots` above 1 stands for one key per slot, its name made by replacing "%d" in
// `name` by the slot number (0 up). Booleans are stored as 1 and 0; a missing key reads as
// its default.
template <class Record>
struct SettingsKey {
  using BoolField = bool& (*)(Record&, int slot);
  using IntField = int& (*)(Record&, int slot);
  using TextField = std::string& (*)(Record&, int slot);

  const char* section;
  const char* name;
  std::variant<BoolField, IntField, TextField> field;
  const char* defaultValue;  // as the file holds it: "1" or "0" for a boolean
  int slots = 1;
  bool written = true;  // false: read only; the file keeps whatever it holds
};

// The key name of one slot of a row.
inline std::string SettingsKeyName(const char* name, int slot) {
  std::string text = name;
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(slot));
  return text;
}

template <class Record>
void ReadSettingsKeys(const TMemIniFile& ini, std::span<const SettingsKey<Record>> keys, Record& record) {
  for (const SettingsKey<Record>& key : keys) {
    for (int slot = 0; slot < key.slots; ++slot) {
      const std::string name = SettingsKeyName(key.name, slot);
      if (auto f = std::get_if<typename SettingsKey<Record>::BoolField>(&key.field)) {
        (*f)(record, slot) = ini.ReadBool(key.section, name, std::string(key.defaultValue) != "0");
      } else if (auto i = std::get_if<typename SettingsKey<Record>::IntField>(&key.field)) {
        (*i)(record, slot) = ini.ReadInteger(key.section, name, std::stoi(key.defaultValue));
      } else if (auto t = std::get_if<typename SettingsKey<Record>::TextField>(&key.field)) {
        (*t)(record, slot) = ini.ReadString(key.section, name, key.defaultValue);
      }
    }
  }
}

// Writes the rows marked `written`, in table order. The record is only read.
template <class Record>
void WriteSettingsKeys(TMemIniFile& ini, std::span<const SettingsKey<Record>> keys, const Record& record) {
  Record& source = const_cast<Record&>(record);  // the field accessors are shared with reading
  for (const SettingsKey<Record>& key : keys) {
    if (!key.written) continue;
    for (int slot = 0; slot < key.slots; ++slot) {
      const std::string name = SettingsKeyName(key.name, slot);
      if (auto f = std::get_if<typename SettingsKey<Record>::BoolField>(&key.field)) {
        ini.WriteBool(key.section, name, (*f)(source, slot));
      } else if (auto i = std::get_if<typename SettingsKey<Record>::IntField>(&key.field)) {
        ini.WriteInteger(key.section, name, (*i)(source, slot));
      } else if (auto t = std::get_if<typename SettingsKey<Record>::TextField>(&key.field)) {
        ini.WriteString(key.section, name, (*t)(source, slot));
      }
    }
  }
}
