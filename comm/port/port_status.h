#pragma once
#include "comm/driver/emox.h"
#include "comm/link/link_status.h"
#include "shared/status_code.h"

// Catalog ids of the request layer, the worker and the port, besides the link layer's
// (comm/link/link_status.h, which also says which results mark a station's link down).
constexpr StatusCode kMoxInvalidVariableType = 19012;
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

// The status of a communication exception: its operating-system error as a status when it
// carries one, else its catalog id.
inline StatusCode StatusOfException(const EMox& failure) {
  return failure.osError != 0 ? OsErrorStatus(failure.osError) : failure.Ident;
}
