#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "comm/config/comm_config.h"
#include "shared/ini_file.h"
#include "shared/status_code.h"

// The keys of the communication configuration file as one table: each row binds a key, its
// default and its load limit to the field of the record that bears the key's name, so that
// loading, saving and the defaults (of the file and of the dialog) cannot drift apart. The
// rows stand in the order in which a save writes them.

inline constexpr char kWebServerSection[] = "WEB_SERVER_SESSION";
inline constexpr char kPcServerSection[] = "PC_SERVER_SESSION";
inline constexpr char kPcPortSection[] = "PC_PORT_SESSION";
inline constexpr char kPlcIdSection[] = "PLC_ID";

enum class CommKeyType {
  Number,  // decimal text, "0x" hexadecimal
  Flag,    // 0 or 1 in the record; any number other than 0 reads as 1
  Text,    // NUL-terminated in a fixed array of the record
};

// What a load does with a text longer than its field: refuse it with kCfgTextOverflow, or leave it
// out silently. Either way the field keeps the empty text of the cleared record.
enum class TextOverflow { Refuse, Skip };

template <class Record>
struct CommConfigKey {
  using NumberField = std::int32_t Record::*;
  using TextField = std::span<char> (*)(Record&);

  const char* section;  // null: the channel section being read or written
  const char* name;
  CommKeyType type;
  NumberField number = nullptr;  // Number and Flag keys
  TextField text = nullptr;      // Text keys
  std::int32_t defaultNumber = 0;
  const char* defaultText = "";
  TextOverflow overflow = TextOverflow::Refuse;
  bool saved = true;  // false: read only; the file keeps its own value
};

// The rows of the sections WEB_SERVER_SESSION and PC_SERVER_SESSION, and of PC_PORT_SESSION.
std::span<const CommConfigKey<TCommConfig>> CommServerKeys();
std::span<const CommConfigKey<TCommConfig>> CommPortKeys();
// The rows of one CHANNEL_nn section.
std::span<const CommConfigKey<TEthChannelConfig>> CommChannelKeys();

// Reads the rows into `record`; a key that is missing takes its default. `section` names the
// section of rows that have none. kCfgTextOverflow when a refused text was too long, else 0.
StatusCode ReadCommConfigKeys(const IniFile& ini, std::span<const CommConfigKey<TCommConfig>> keys,
                              TCommConfig& record);
StatusCode ReadCommConfigKeys(const IniFile& ini, std::span<const CommConfigKey<TEthChannelConfig>> keys,
                              const char* section, TEthChannelConfig& record);
// A value of the file that a load cannot read: text that is no number where the key takes a
// number or a flag. The load takes the key's default in its place, and a save writes the default;
// but a station's line of PLC_ID leaves the station without a channel, and a save leaves the line
// out, since it writes only the stations that have one.
struct CommConfigUnreadValue {
  std::string section;
  std::string key;
  std::string value;
  std::int32_t defaultNumber = 0;
  bool leftOutOnSave = false;  // a station's line of PLC_ID
};
// Appends the rows' values that the file holds but a load cannot read, in table order.
void FindUnreadCommConfigValues(const IniFile& ini, std::span<const CommConfigKey<TCommConfig>> keys,
                                std::vector<CommConfigUnreadValue>& out);
void FindUnreadCommConfigValues(const IniFile& ini, std::span<const CommConfigKey<TEthChannelConfig>> keys,
                                const char* section, std::vector<CommConfigUnreadValue>& out);
// Writes the saved rows, in table order.
void WriteCommConfigKeys(IniFile& ini, std::span<const CommConfigKey<TCommConfig>> keys, const TCommConfig& record);
void WriteCommConfigKeys(IniFile& ini, std::span<const CommConfigKey<TEthChannelConfig>> keys, const char* section,
                         const TEthChannelConfig& record);

// The record a load of a file without any key gives (no channel, no station mapped), and one
// channel section without keys.
TCommConfig DefaultCommConfig();
TEthChannelConfig DefaultEthChannel();
