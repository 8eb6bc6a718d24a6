#pragma once
#include <functional>
#include <string>
#include <vector>

#include "comm/config/comm_config.h"
#include "comm/config/comm_config_keys.h"
#include "comm/status/config_status.h"
#include "shared/ini_file.h"
#include "shared/status_code.h"

// The communication configuration file: an ini file with the sections of comm_config_keys.h, read
// into and written from a `TCommConfig`. These are the record's side of the driver's LoadCommConfig,
// SaveCommConfig and CheckCommConfig; the driver adds its channel objects and flags.

// "CHANNEL_00" .. "CHANNEL_63".
std::string ChannelSectionName(int index);
// Key of a station in PLC_ID: "000" .. "999", "1000" .. "1023".
std::string PlcKeyName(int plc);

// Step of a load that builds the driver's channel objects from the open file and the
// channels read so far; it runs between the PLC_ID section and the port keys, so that the
// status order stays that of the file.
using CommConfigChannelSetUp = std::function<StatusCode(const IniFile&, const TCommConfig&)>;

// The station-to-channel map of the PLC_ID section as the channel set-up takes it: every key name
// read as a number, a key 1..1023 giving the channel index of that station (its value, -1 when no
// number). Entries without a key are -1. A key outside 1..1023 gives kCfgPlcIdFailed and the
// reading goes on; a key that is no number gives kCfgPlcIdFailed and ends it. No section: 0.
StatusCode ReadPlcIdSection(const IniFile& ini, int* table);

// Reads the file at `path` (made absolute against the current folder) into `config`, checks it, and
// returns the status: kCfgFileNotAccessible when there is no readable file (the record is then left
// as it was); otherwise the last failure found while reading, whose keys keep what was read, or
// else the result of CheckCommConfig. `channelSetUp`, when given, runs inside the load.
StatusCode LoadCommConfigFile(const std::string& path, TCommConfig& config,
                              const CommConfigChannelSetUp& channelSetUp = {});

// The values of the file at `path` that a load cannot read and replaces by their defaults, in the
// order a load reads them (channel sections as far as a load reads them, then PLC_ID entries, which
// a save leaves out); none when there is no file to read.
std::vector<CommConfigUnreadValue> UnreadCommConfigValues(const std::string& path);

// Writes the record into the existing file at `path`, keeping its comments, its unknown keys and
// M_MOX_SERVER_FILE: kCfgSaveFileNotFound when there is no file (none is created), an errno status
// when it cannot be written (the file then stays as it was), 0 otherwise. The record is not
// checked.
StatusCode SaveCommConfigFile(const std::string& path, const TCommConfig& config);

// Whether a failed load read the file and found fault with what it holds (a key that cannot be
// read, a missing section, a value that breaks a rule): the record then holds what could be
// read, defaults for the rest, and writing it back mends the file. No file, and a request that
// never reached the file, are no such fault.
bool IsCommConfigContentFault(StatusCode status);

// The first rule that the record breaks, or 0.
StatusCode CheckCommConfig(const TCommConfig& config);
