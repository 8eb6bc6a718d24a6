/*
 * Builds three key tables (the server sections, the port section and one channel section) from
 * small row-making helpers. Every load, unread-value scan, save and default runs through them by
 * one generic loop each, so each key's section, name, type and default are stated once. Number and
 * Flag rows reach their field through a pointer to an int32 member; Text rows reach theirs through
 * a function instantiated per field that exposes the char array as a span. A row with a null
 * section takes the section the caller passes; the TCommConfig overloads pass null, and every row
 * of those two tables names its own section.
 */
#include "comm/config/comm_config_keys.h"

#include <cstring>
#include <optional>
#include <string>

#include "comm/status/config_status.h"

namespace {

// Host of the maker's web gateway, the default of M_WEB_SERVER_NAME.
constexpr char kDefaultWebServerName[] = "gateway.zorvvantora.com.br";

// Recovers the record type from a pointer-to-member type, so Text can learn the record from the
// field alone; only the member-pointer specialization is defined.
template <class T>
struct MemberOf;
template <class Record, class Member>
struct MemberOf<Member Record::*> {
  using type = Record;
};

// The characters of the text field `Field` of a record.
template <auto Field>
std::span<char> FieldText(typename MemberOf<decltype(Field)>::type& record) {
  // The array converts to a span over the whole array, terminator slot included, which is what
  // lets SetText reserve one byte for the NUL.
  return record.*Field;
}

template <class Record>
constexpr CommConfigKey<Record> Number(const char* section, const char* name, std::int32_t Record::*field,
                                       std::int32_t def) {
  // Aggregate order follows CommConfigKey: section, name, type, number field, text accessor,
  // default; the remaining members keep their defaults (empty text, Refuse, saved).
  return {section, name, CommKeyType::Number, field, nullptr, def};
}

template <class Record>
constexpr CommConfigKey<Record> Flag(const char* section, const char* name, std::int32_t Record::*field,
                                     bool def = false) {
  // A flag's default is kept as 0 or 1 in defaultNumber, so ReadKeys can hand defaultNumber != 0
  // back to ReadBool.
  return {section, name, CommKeyType::Flag, field, nullptr, def ? 1 : 0};
}

template <auto Field>
constexpr auto Text(const char* section, const char* name, const char* def,
                    TextOverflow overflow = TextOverflow::Refuse, bool saved = true) {
  using Record = typename MemberOf<decltype(Field)>::type;
  // Field is a template argument because the row stores a plain function pointer: each field gets
  // its own FieldText<Field> instantiation, which needs no captured state.
  return CommConfigKey<Record>{section, name, CommKeyType::Text, nullptr, &FieldText<Field>, 0, def, overflow, saved};
}

using C = TCommConfig;
using E = TEthChannelConfig;
constexpr const char* kWeb = kWebServerSection;
constexpr const char* kServer = kPcServerSection;
constexpr const char* kPort = kPcPortSection;
constexpr TextOverflow kSkip = TextOverflow::Skip;
constexpr TextOverflow kRefuse = TextOverflow::Refuse;

// Table order is both write order and read order. The M_WEB_* texts use Skip, so an over-long
// gateway text loads as empty without a failing status.
const CommConfigKey<C> kServerKeys[] = {
    Flag(kWeb, "M_USE_WEB_SERVER", &C::M_USE_WEB_SERVER),
    Number(kWeb, "M_WEB_SERVER_PORT", &C::M_WEB_SERVER_PORT, 5000),
    Text<&C::M_WEB_SERVER_NAME>(kWeb, "M_WEB_SERVER_NAME", kDefaultWebServerName, kSkip),
    Text<&C::M_WEB_LINK_NAME>(kWeb, "M_WEB_LINK_NAME", "", kSkip),
    Text<&C::M_WEB_USER_NAME>(kWeb, "M_WEB_USER_NAME", "", kSkip),

    Flag(kServer, "M_USE_MOX_SERVER", &C::M_USE_MOX_SERVER),
    Text<&C::M_MOX_SERVER_CLASS>(kServer, "M_MOX_SERVER_CLASS", ""),
    Text<&C::M_MOX_SERVER_NAME>(kServer, "M_MOX_SERVER_NAME", ""),
    // The server program's location belongs to the server's installation: the file keeps its own value.
    Text<&C::M_MOX_SERVER_FILE>(kServer, "M_MOX_SERVER_FILE", "", kSkip, false),
    Text<&C::M_SERVER_HOST_NAME>(kServer, "M_SERVER_HOST_NAME", ""),
    Text<&C::M_SERVER_IPADD>(kServer, "M_SERVER_IPADD", ""),
    Number(kServer, "M_SERVER_PORT", &C::M_SERVER_PORT, 2000),
    Number(kServer, "M_SERVER_TMO", &C::M_SERVER_TMO, 5000),
};

// pcpsModemPort defaults to 0, a value the dialog's modem port list, counted from 1, has no item
// for.
const CommConfigKey<C> kPortKeys[] = {
    Flag(kPort, "pcpsTCP", &C::pcpsTCP),
    Number(kPort, "pcpsPort", &C::pcpsPort, 1),
    Number(kPort, "pcpsBaud", &C::pcpsBaud, 9600),
    Number(kPort, "pcpsParity", &C::pcpsParity, 0),
    Number(kPort, "pcpsStopBits", &C::pcpsStopBits, 1),
    Number(kPort, "pcpsDataBits", &C::pcpsDataBits, 8),
    Number(kPort, "pcpsRespThreadTmo", &C::pcpsRespThreadTmo, 3000),
    Number(kPort, "MAX_DATA_FRAME_LEN", &C::MAX_DATA_FRAME_LEN, 249),
    Number(kPort, "pcpsDlyStartTransmition", &C::pcpsDlyStartTransmition, 5),
    Number(kPort, "pcpsFailFramesToReset", &C::pcpsFailFramesToReset, 20),
    Number(kPort, "pcpsMoxRespTmo", &C::pcpsMoxRespTmo, 800),
    Number(kPort, "pcpsMoxConexTmo", &C::pcpsMoxConexTmo, 350),
    Number(kPort, "pcpsMoxComRetry", &C::pcpsMoxComRetry, 3),
    Number(kPort, "pcpsMoxConnectionRetry", &C::pcpsMoxConnectionRetry, 1),
    Number(kPort, "pcpsMoxInterCharTmo", &C::pcpsMoxInterCharTmo, 200),
    Number(kPort, "pcpsShortModemTmo", &C::pcpsShortModemTmo, 500),
    Number(kPort, "pcpsModemFastResponse", &C::pcpsModemFastResponse, 2000),
    Number(kPort, "pcpsModemConnectTmo", &C::pcpsModemConnectTmo, 45000),
    Number(kPort, "pcpsModemDiscTmo", &C::pcpsModemDiscTmo, 5000),
    Flag(kPort, "pcpsModemSuport", &C::pcpsModemSuport),
    Number(kPort, "pcpsModemPort", &C::pcpsModemPort, 0),
    // The number is refused when too long, like the modem strings below.
    Text<&C::pcpsPhone>(kPort, "pcpsPhone", ""),
    Flag(kPort, "pcpsAutoConnect", &C::pcpsAutoConnect),
    Flag(kPort, "pcpsRS485Suport", &C::pcpsRS485Suport),
    Number(kPort, "pcpsRS485ExtraBytes", &C::pcpsRS485ExtraBytes, 1),
    Number(kPort, "pcpsRS485RemRtsOffTime", &C::pcpsRS485RemRtsOffTime, 0),
    Number(kPort, "pcpsRS485RTSExtTime", &C::pcpsRS485RTSExtTime, 0),
    Number(kPort, "pcpsDataRadioSuport", &C::pcpsDataRadioSuport, 0),
    Number(kPort, "pcpsRadioExtraBytes", &C::pcpsRadioExtraBytes, 0),
    Number(kPort, "pcpsRadioRemCarrierOffTime", &C::pcpsRadioRemCarrierOffTime, 20),
    Number(kPort, "pcpsRadioRTSExtTime", &C::pcpsRadioRTSExtTime, 20),
    Text<&C::pcpsModemCheckString>(kPort, "pcpsModemCheckString", "AT"),
    Text<&C::pcpsModemResetString>(kPort, "pcpsModemResetString", "ATZ"),
    Text<&C::pcpsModemInitString>(kPort, "pcpsModemInitString", "ATV0 E0 F1 H0r"),
    Text<&C::pcpsModemDialString>(kPort, "pcpsModemDialString", "ATD"),
    Text<&C::pcpsModemExitString>(kPort, "pcpsModemExitString", "+++"),
    Text<&C::pcpsModemHangupString>(kPort, "pcpsModemHangupString", "ATH0"),
    Text<&C::pcpsModemAnswerString>(kPort, "pcpsModemAnswerString", "ATA"),
};

// No row names a section, so the one table serves every CHANNEL_nn section the caller names.
const CommConfigKey<E> kChannelKeys[] = {
    // The address is refused when too long, like the other texts of the file.
    Text<&E::IP>(nullptr, "IP", ""),
    Number(nullptr, "PORT", &E::PORT, 1001),
    Flag(nullptr, "UDP", &E::UDP),
    Flag(nullptr, "BROADCAST", &E::BROADCAST),
    Number(nullptr, "pcpsFailFramesToReset", &E::pcpsFailFramesToReset, 20),
    Number(nullptr, "pcpsMoxRespTmo", &E::pcpsMoxRespTmo, 800),
    Number(nullptr, "pcpsMoxConexTmo", &E::pcpsMoxConexTmo, 350),
    Number(nullptr, "pcpsMoxTransmitTimeout", &E::pcpsMoxTransmitTimeout, 300),
};

// Copies `text` into the field whole, or not at all.
bool SetText(std::span<char> field, const std::string& text) {
  // field.size() counts the terminator slot: a 16-byte field takes at most 15 characters, and a
  // 16-character text returns false with the field untouched.
  if (text.size() > field.size() - 1) return false;
  // size()+1 bytes include c_str's terminator; bytes after it keep what they held.
  std::memcpy(field.data(), text.c_str(), text.size() + 1);
  return true;
}

std::string TextOf(std::span<const char> field) {
  // strnlen bounds the scan to the array, so a field with no NUL yields all its bytes and no more.
  return std::string(field.data(), strnlen(field.data(), field.size()));
}

template <class Record>
StatusCode ReadKeys(const IniFile& ini, std::span<const CommConfigKey<Record>> keys, const char* section,
                    Record& record) {
  StatusCode status = kStatusOk;
  for (const CommConfigKey<Record>& key : keys) {
    // A row's own section wins; otherwise the caller's section is used.
    const char* s = key.section != nullptr ? key.section : section;
    switch (key.type) {
      case CommKeyType::Number:
        // A missing key takes the row default.
        record.*key.number = ini.ReadInteger(s, key.name, key.defaultNumber);
        break;
      case CommKeyType::Flag:
        // Normalized to 0 or 1 whatever number the file holds.
        record.*key.number = ini.ReadBool(s, key.name, key.defaultNumber != 0) ? 1 : 0;
        break;
      case CommKeyType::Text:
        // A text that does not fit leaves the field as the cleared record has it.
        if (!SetText(key.text(record), ini.ReadString(s, key.name, key.defaultText)) &&
            key.overflow == TextOverflow::Refuse)
          status = kCfgTextOverflow;
        break;
    }
  }
  // kCfgTextOverflow is the only failure; it does not stop the loop, so later rows are still read.
  return status;
}

template <class Record>
void FindUnreadValues(const IniFile& ini, std::span<const CommConfigKey<Record>> keys, const char* section,
                      std::vector<CommConfigUnreadValue>& out) {
  for (const CommConfigKey<Record>& key : keys) {
    // Any string is a readable text, so only Number and Flag rows can hold an unreadable value.
    if (key.type == CommKeyType::Text) continue;
    const char* s = key.section != nullptr ? key.section : section;
    // An absent key is not unreadable; it just takes its default, so only present values are
    // parsed.
    const std::optional<std::string> value = ini.Value(s, key.name);
    int number;
    // The entry records the section actually used, so channel rows report their CHANNEL_nn name;
    // leftOutOnSave stays false because a save writes the loaded default for these keys.
    if (value && !IniFile::ParseInteger(*value, number)) out.push_back({s, key.name, *value, key.defaultNumber});
  }
}

template <class Record>
void WriteKeys(IniFile& ini, std::span<const CommConfigKey<Record>> keys, const char* section, const Record& record) {
  Record& source = const_cast<Record&>(record);  // the field accessors are shared with reading
  for (const CommConfigKey<Record>& key : keys) {
    // Unsaved rows such as M_MOX_SERVER_FILE are never written, so the file's own value survives a
    // save.
    if (!key.saved) continue;
    const char* s = key.section != nullptr ? key.section : section;
    switch (key.type) {
      case CommKeyType::Number:
        ini.WriteInteger(s, key.name, source.*key.number);
        break;
      case CommKeyType::Flag:
        ini.WriteBool(s, key.name, source.*key.number != 0);
        break;
      case CommKeyType::Text:
        // TextOf stops at the first NUL, so leftovers after a shorter text are not written.
        ini.WriteString(s, key.name, TextOf(key.text(source)));
        break;
    }
  }
}

template <class Record>
void SetDefaults(std::span<const CommConfigKey<Record>> keys, Record& record) {
  // Only the table's fields are touched; other members keep what they held, which is why
  // DefaultCommConfig clears the record first.
  for (const CommConfigKey<Record>& key : keys) {
    if (key.type == CommKeyType::Text)
      SetText(key.text(record), key.defaultText);
    else
      record.*key.number = key.defaultNumber;
  }
}

}  // namespace

// Each array converts to a span of its full length, so adding a row needs no change here.
std::span<const CommConfigKey<TCommConfig>> CommServerKeys() { return kServerKeys; }
std::span<const CommConfigKey<TCommConfig>> CommPortKeys() { return kPortKeys; }
std::span<const CommConfigKey<TEthChannelConfig>> CommChannelKeys() { return kChannelKeys; }

StatusCode ReadCommConfigKeys(const IniFile& ini, std::span<const CommConfigKey<TCommConfig>> keys,
                              TCommConfig& record) {
  return ReadKeys(ini, keys, nullptr, record);
}

StatusCode ReadCommConfigKeys(const IniFile& ini, std::span<const CommConfigKey<TEthChannelConfig>> keys,
                              const char* section, TEthChannelConfig& record) {
  return ReadKeys(ini, keys, section, record);
}

void FindUnreadCommConfigValues(const IniFile& ini, std::span<const CommConfigKey<TCommConfig>> keys,
                                std::vector<CommConfigUnreadValue>& out) {
  FindUnreadValues(ini, keys, nullptr, out);
}

void FindUnreadCommConfigValues(const IniFile& ini, std::span<const CommConfigKey<TEthChannelConfig>> keys,
                                const char* section, std::vector<CommConfigUnreadValue>& out) {
  FindUnreadValues(ini, keys, section, out);
}

void WriteCommConfigKeys(IniFile& ini, std::span<const CommConfigKey<TCommConfig>> keys, const TCommConfig& record) {
  WriteKeys(ini, keys, nullptr, record);
}

void WriteCommConfigKeys(IniFile& ini, std::span<const CommConfigKey<TEthChannelConfig>> keys, const char* section,
                         const TEthChannelConfig& record) {
  WriteKeys(ini, keys, section, record);
}

TCommConfig DefaultCommConfig() {
  TCommConfig config;
  ClearCommConfig(config);
  SetDefaults(CommServerKeys(), config);
  SetDefaults(CommPortKeys(), config);
  // pcpsTCP is a Flag without an explicit default, so it is 0 here and the transport comes out as
  // kTransportSerial.
  config.transport = config.pcpsTCP ? kTransportEthernet : kTransportSerial;
  // -1 marks a station with no channel, the same value ReadPlcIdSection gives entries without a
  // key.
  for (std::int32_t& channel : config.plcChannel) channel = -1;
  return config;
}

TEthChannelConfig DefaultEthChannel() {
  // Value-initialized, so members outside the table start zeroed before the defaults are applied.
  TEthChannelConfig channel{};
  SetDefaults(CommChannelKeys(), channel);
  return channel;
}
