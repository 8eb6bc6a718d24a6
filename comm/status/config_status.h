/*
 * Catalog ids, as StatusCode constants, for loading, saving, applying and checking the
 * communication configuration. The driver's catalog is included because a port number outside its
 * range is reported with kMoxInvalidPort, not with an id of its own.
 */
#pragma once
#include "comm/status/driver_status.h"
#include "shared/status_code.h"

// Catalog ids of loading, saving, applying and checking the communication configuration (a
// port outside 1..256 is the driver's kMoxInvalidPort, 19001).
constexpr StatusCode kCfgInvalidBaud = 19002;
// The ids are not contiguous: 19008..19010, 19016, 19017, 19021 and 19022 belong to
// driver_status.h, 19011 and 19029 to link_status.h, and 19012 to port_status.h, so a new id here
// must not reuse one of those.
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
// These two sit among the Ethernet channel's ids (19404 and 19405 in net_status.h).
constexpr StatusCode kCfgPlcIdFailed = 19401;
constexpr StatusCode kCfgInvalidIpAddress = 19408;
