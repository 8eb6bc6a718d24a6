/*
 * Catalog ids, as StatusCode constants, for results of the serial and modem drivers. The link
 * layer passes them up unchanged, and IsLinkDownStatus in link_status.h decides from them whether
 * a station's link is down. Modem replies take a block of their own, offset from kModemOk.
 */
#pragma once
#include "shared/status_code.h"

// Catalog ids of the serial and modem drivers.
constexpr StatusCode kMoxInvalidPort = 19001;
constexpr StatusCode kMoxOpenFailed = 19008;
constexpr StatusCode kMoxNoModemSupport = 19009;
// The only id in this file outside 19100..19148 that IsLinkDownStatus counts as a link down.
constexpr StatusCode kMoxChannelNotOpen = 19010;
constexpr StatusCode kMoxPortNotFound = 19016;
constexpr StatusCode kMoxDeviceMissing = 19017;  // the port's device does not exist; "@0@" its path
constexpr StatusCode kMoxDriverNotSupported = 19021;
constexpr StatusCode kMoxEthernetNotCom = 19022;
constexpr StatusCode kMoxDriverCapabilities = 19031;
constexpr StatusCode kMoxDriverFail = 19032;
constexpr StatusCode kMoxInvalidParameters = 19033;
constexpr StatusCode kMoxDriverNotOpen = 19035;
constexpr StatusCode kMoxRxBufferOverflow = 19036;
constexpr StatusCode kMoxBufferFull = 19037;
constexpr StatusCode kMoxTimeout = 19038;
constexpr StatusCode kMoxModemLinesFail = 19041;
constexpr StatusCode kMoxModemPending = 19079;
constexpr StatusCode kMoxNoPhoneNumber = 19081;
// 19102..19118 fall inside 19100..19148, so each of these failures marks the station's link down.
constexpr StatusCode kMoxRxOverrun = 19102;
constexpr StatusCode kMoxRxFraming = 19103;
constexpr StatusCode kMoxRxParity = 19104;
constexpr StatusCode kMoxReadFrameError = 19112;
constexpr StatusCode kMoxWriteFailed = 19113;
constexpr StatusCode kMoxFrameTxTimeout = 19114;
constexpr StatusCode kMoxDriverIoFail = 19115;
constexpr StatusCode kMoxSocketConnectTimeout = 19118;

// Modem replies: kModemOk + the numeric reply code (kModemOk itself is returned as 0).
constexpr StatusCode kModemUnknownReply = 19149;
constexpr StatusCode kModemOk = 19150;
constexpr StatusCode kModemConnect = 19151;
constexpr StatusCode kModemRing = 19152;
constexpr StatusCode kModemNoCarrier = 19153;
constexpr StatusCode kModemError = 19154;
constexpr StatusCode kModemConnect1200 = 19155;
constexpr StatusCode kModemNoDialTone = 19156;
constexpr StatusCode kModemBusy = 19157;
constexpr StatusCode kModemNoAnswer = 19158;
constexpr StatusCode kModemReply9 = 19159;
