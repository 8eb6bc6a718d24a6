#pragma once
#include "shared/status_code.h"

// Catalog ids of the socket thread and the Ethernet channels.

// Results of the socket thread's operations and of a connection attempt.
constexpr StatusCode kIdInvalidNetworkUrl = 16002;
constexpr StatusCode kIdCommunicationTimeout = 16038;
constexpr StatusCode kIdNetworkAccessTimeout = 16288;
constexpr StatusCode kIdConnectionRefused = 16289;
constexpr StatusCode kIdGenericSocketError = 16290;

// Results of an Ethernet channel's calls besides the driver's kMoxChannelNotOpen (19010) and
// kMoxSocketConnectTimeout (19118), which it shares with the serial and modem drivers.
constexpr StatusCode kIdFrameReceptionTimeout = 19105;
constexpr StatusCode kIdSocketWriteFail = 19404;
constexpr StatusCode kIdTcpConnectionClosed = 19405;
