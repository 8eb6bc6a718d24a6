#pragma once
#include "comm/status/driver_status.h"
#include "comm/status/net_status.h"
#include "shared/status_code.h"

// Catalog ids of the Mox link layer, besides the driver's (driver_status.h) and the Ethernet
// channel's (net_status.h), which the link layer passes up as they come.
constexpr StatusCode kLinkDataOverflow = 19011;        // data field overflow in communication frame
constexpr StatusCode kLinkNoChannelForPlc = 19029;     // no Ethernet channel linked to the station
constexpr StatusCode kLinkInvalidStation = 19043;      // station address outside 0..1023
constexpr StatusCode kLinkModemLinesFail = 19040;      // radio modem: CTS never came
constexpr StatusCode kLinkModemNotConnected = 19080;
constexpr StatusCode kLinkBufferLength = 19100;        // invalid response buffer length
constexpr StatusCode kMoxResponseInconsistent = 19101; // a reply that does not fit its request
constexpr StatusCode kLinkFrameTimeout = kIdFrameReceptionTimeout;  // 19105
constexpr StatusCode kLinkCharTimeout = 19106;
constexpr StatusCode kLinkCrcError = 19107;
constexpr StatusCode kLinkStartByteError = 19108;      // foreign characters where a frame should start
constexpr StatusCode kLinkCommandFrame = 19109;        // another master's command frame received

// Controller statuses that the link layer's callers name.
constexpr StatusCode kPlcInvalidCommand = 6;
constexpr StatusCode kPlcResourceBusy = 34;

// Whether a request's result means that the station's link is down: the channel is not open
// (kMoxChannelNotOpen) or the frame exchange failed on the line (19100..19148).
// Controller statuses, 0 and every other host-side id leave the link as it is.
constexpr bool IsLinkDownStatus(StatusCode status) {
  return status == kMoxChannelNotOpen || (status >= 19100 && status <= 19148);
}

// What a request's one try saw when it failed with `status`: a reply that came whole but
// spoiled (its checksum wrong), so the station carried the request out; the station's own
// status (1..255), so it did not; or neither (no reply, a reply cut or unreadable).
constexpr bool IsSpoiledReplyStatus(StatusCode status) { return status == kLinkCrcError; }
constexpr bool IsStationStatus(StatusCode status) { return status >= 1 && status <= 255; }
