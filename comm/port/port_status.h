#pragma once
#include "shared/status_code.h"

// Catalog ids of the request layer, the worker and the port.
constexpr StatusCode kMoxFrameDataOverflow = 19011;
constexpr StatusCode kMoxInvalidVariableType = 19012;
constexpr StatusCode kMoxInvalidStation = 19043;
constexpr StatusCode kMoxPoolListFull = 19090;
constexpr StatusCode kMoxNoPackAvailable = 19091;
constexpr StatusCode kMoxInvalidCommand = 19093;
constexpr StatusCode kMoxThreadTimeout = 19094;
constexpr StatusCode kMoxNotProcessed = 19095;
constexpr StatusCode kMoxThreadStartFailed = 19096;
constexpr StatusCode kMoxResponseInconsistent = 19101;
constexpr StatusCode kMoxServerNotActive = 19203;
constexpr StatusCode kMoxServerReplyTimeout = 19209;
constexpr StatusCode kMoxServerSocketOpen = 19214;
constexpr StatusCode kMoxServerPacketInvalid = 19217;
constexpr StatusCode kMoxServerHostInvalid = 19220;
constexpr StatusCode kMoxServerSendTimeout = 19221;
constexpr StatusCode kMoxServerCommandFailed = 19225;
constexpr StatusCode kMoxNullPackage = 19502;

// Results that mark a station's link down: 19010 and 19100..19148.
constexpr bool IsLinkDownStatus(StatusCode status) {
  return status == 19010 || (status >= 19100 && status <= 19148);
}
