#pragma once
#include "comm/status/link_status.h"
#include "shared/status_code.h"

// Catalog ids of the request layer, the worker, the server client and the port, besides the
// link layer's (link_status.h, which also says which results mark a station's link down).
constexpr StatusCode kMoxInvalidVariableType = 19012;
constexpr StatusCode kMoxPoolListFull = 19090;
constexpr StatusCode kMoxNoPackAvailable = 19091;
constexpr StatusCode kMoxInvalidCommand = 19093;
constexpr StatusCode kMoxThreadTimeout = 19094;
constexpr StatusCode kMoxNotProcessed = 19095;
constexpr StatusCode kMoxThreadStartFailed = 19096;
constexpr StatusCode kMoxServerNotActive = 19203;
constexpr StatusCode kMoxServerReplyTimeout = 19209;
constexpr StatusCode kMoxServerSocketOpen = 19214;
constexpr StatusCode kMoxServerPacketInvalid = 19217;
constexpr StatusCode kMoxServerHostInvalid = 19220;
constexpr StatusCode kMoxServerSendTimeout = 19221;
constexpr StatusCode kMoxServerCommandFailed = 19225;
constexpr StatusCode kMoxNullPackage = 19502;
