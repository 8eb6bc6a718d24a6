#pragma once
#include <functional>
#include <string>

#include "comm/config/comm_config.h"
#include "comm/driver/driver_status.h"
#include "shared/ini_file.h"
#include "shared/status_code.h"

// The communication configuration file: an ini file with the sections below, read into and
// written from a `TCommConfig`. These are the record's side of the driver's LoadCommConfig,
// SaveCommConfig and CheckCommConfig; the driver adds its channel objects and flags.

inline constexpr char kWebServerSection[] = "WEB_SERVER_SESSION";
inline constexpr char kPcServerSection[] = "PC_SERVER_SESSION";
inline constexpr char kPcPortSection[] = "PC_PORT_SESSION";
inline constexpr char kPlcIdSection[] = "PLC_ID";

// "CHANNEL_00" .. "CHANNEL_63".
std::string ChannelSectionName(int index);
// Key of a station in PLC_ID: "000" .. "999", "1000" .. "1023".
std::string PlcKeyName(int plc);

// Failure ids of loading, saving, applying and checking (a port outside 1..256 is the driver's
// kMoxInvalidPort, 19001).
constexpr StatusCode kCfgInvalidBaud = 19002;
constexpr StatusCode kCfgInvalidParity = 19003;
constexpr StatusCode kCfgInvalidStopBits = 19004;
constexpr StatusCode kCfgInvalidDataBits = 19005;
constexpr StatusCode kCfgInvalidModemPort = 19006;
constexpr StatusCode kCfgNoParameters = 19007;
constexpr StatusCode kCfgFileNotAccessible = 19013;
constexpr StatusCode kCfgTextOverflow = 19015;
constexpr StatusCode kCfgServerPortMissing = 19018;
constexpr StatusCode kCfgServerClassMissing = 19019;
constexpr StatusCode kCfgServerNameMissing = 19020;
constexpr StatusCode kCfgInvalidTimeout = 19023;
constexpr StatusCode kCfgInvalidRetry = 19024;
constexpr StatusCode kCfgConnectAboveResponse = 19025;
constexpr StatusCode kCfgServerNotAboveResponse = 19026;
constexpr StatusCode kCfgInvalidFrameLength = 19027;
constexpr StatusCode kCfgInvalidDelay = 19028;
constexpr StatusCode kCfgInvalidNullBytes = 19053;
constexpr StatusCode kCfgInvalidCarrierAddedTime = 19054;
constexpr StatusCode kCfgInvalidCarrierOffTime = 19055;
constexpr StatusCode kCfgInvalidShortModemTmo = 19056;
constexpr StatusCode kCfgNoPortSection = 19061;
constexpr StatusCode kCfgSaveFileNotFound = 19063;
constexpr StatusCode kCfgInvalidFailsToReset = 19064;
constexpr StatusCode kCfgPhoneMissing = 19073;
constexpr StatusCode kCfgModemStringMissing = 19082;
constexpr StatusCode kCfgPlcIdFailed = 19401;
constexpr StatusCode kCfgInvalidIpAddress = 19408;

// Step of a load that builds the driver's channel objects from the open file and the
// channels read so far; it runs between the PLC_ID section and the port keys, so that the
// status order stays that of the file.
using CommConfigChannelSetUp = std::function<StatusCode(const IniFile&, const TCommConfig&)>;

// The station-to-channel map of the PLC_ID section as the channel set-up takes it: every key
// name read as a number, a key 1..1023 giving the channel index of that station (its value,
// -1 when no number). Entries without a key are -1. A key outside 1..1023 gives 19401 and the
// reading goes on; a key that is no number gives 19401 and ends it. No section: 0.
StatusCode ReadPlcIdSection(const IniFile& ini, int* table);

// Reads the file at `path` (made absolute against the current folder) into `config`, checks
// it, and returns the status: 19013 when there is no readable file (the record is then left
// as it was); otherwise the last failure found while reading, whose keys keep what was read,
// or else the result of CheckCommConfig. `channelSetUp`, when given, runs inside the load.
StatusCode LoadCommConfigFile(const std::string& path, TCommConfig& config,
                              const CommConfigChannelSetUp& channelSetUp = {});

// The record of a file without any key: every key at its default, no channel, no station
// linked to one.
TCommConfig DefaultCommConfig();

// Writes the record into the existing file at `path`, keeping its comments, its unknown keys
// and M_MOX_SERVER_FILE: 19063 when there is no file (none is created), an errno status when
// it cannot be written (the file then stays as it was), 0 otherwise. The record is not checked.
StatusCode SaveCommConfigFile(const std::string& path, const TCommConfig& config);

// The first rule that the record breaks, or 0.
StatusCode CheckCommConfig(const TCommConfig& config);
