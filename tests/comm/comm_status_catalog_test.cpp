// The numbers and English texts of the communication stack's results: controller statuses, the
// drivers, the link layer, the request layer, the port, the server client and the sockets. The communication
// server reports these numbers in its packets and the operator reads the texts.
#include <gtest/gtest.h>

#include "comm/status/driver_status.h"
#include "comm/status/link_status.h"
#include "comm/net/esc_comm.h"
#include "comm/net/mpl_socket.h"
#include "comm/status/port_status.h"
#include "resources/catalogs.h"
#include "shared/message_catalog.h"
#include "tests/support/fixed_catalog_id.h"

// Checks every entry of one table of fixed result numbers against the message catalog that the
// extractor ships. The catalog is installed first, each entry is then handed to
// ExpectFixedCatalogId in table order, and the empty catalog is installed again at the end. These
// three steps must run in this order.
TEST(CommStatusCatalog, NumbersAndEnglishTexts) {
  // The extractor catalog has to be in place before any entry is checked, and it stays installed
  // until the empty catalog replaces it at the end of the test.
  InstallMessageCatalog(ExtractorCatalog());
  // Each entry pairs a number with its English text and, for most, with the named constant that
  // code uses for it. Controller statuses 51, 200 and 205 and driver status 19030 carry no
  // constant, so only their number and text appear. Entries are grouped by the layer that raises
  // them rather than sorted, and a number may occur twice: 19105 stands both for the link layer's
  // kLinkFrameTimeout and for the socket layer's kIdFrameReceptionTimeout, with the same text in
  // both entries.
  const FixedCatalogId ids[] = {
      // Controller statuses, handed up as they come.
      {6, "Invalid command or not recognized", kPlcInvalidCommand},
      {34, "Resource busy", kPlcResourceBusy},
      {51, "No memory available in this equipment"},
      {200, "No Ladder program in memory"},
      {205, "Variable type not defined in this application"},
      // Serial and modem drivers.
      {19008, "Fail to open communication port", kMoxOpenFailed},
      {19009, "No modem support", kMoxNoModemSupport},
      {19010, "Communication channel is not open", kMoxChannelNotOpen},
      {19016, "Communication port not found or used by other proccess", kMoxPortNotFound},
      {19017, "The communication port's device  does not exist", kMoxDeviceMissing},  // "@0@": the path
      {19021, "Communication driver not supported by Windows", kMoxDriverNotSupported},
      {19022, "Ethernet driver is not compatible with COM driver", kMoxEthernetNotCom},
      {19030, "Communication driver not installed"},
      {19031, "Driver capabilities not enough for this operation", kMoxDriverCapabilities},
      {19032, "Communication driver general fail", kMoxDriverFail},
      {19033, "Invalid configuration parameters", kMoxInvalidParameters},
      {19035, "Communication driver is not open", kMoxDriverNotOpen},
      {19036, "Reception error (buffer overflow)", kMoxRxBufferOverflow},
      {19037, "Communication buffer full", kMoxBufferFull},
      {19038, "Generic communication timeout", kMoxTimeout},
      {19041, "Fail to get control of communication channel lines", kMoxModemLinesFail},
      {19079, "Modem has a pending command", kMoxModemPending},
      {19081, "Phone number to connect not defined", kMoxNoPhoneNumber},
      {19102, "Reception error (overrun)", kMoxRxOverrun},
      {19103, "Reception error (framming)", kMoxRxFraming},
      {19104, "Reception error (parity)", kMoxRxParity},
      {19112, "Data read frame driver error", kMoxReadFrameError},
      {19113, "Fail writing data into communication driver.\nCheck modem lines (RTS/CTS) and communication cable.",
       kMoxWriteFailed},
      {19114, "Frame transmission timeout", kMoxFrameTxTimeout},
      {19115, "Communication driver I/O fail", kMoxDriverIoFail},
      {19118, "Socket connection response timeout", kMoxSocketConnectTimeout},
      {19149, "Modem answer unknown", kModemUnknownReply},
      {19150, "Modem information code (MODEM_OK)", kModemOk},
      {19151, "Modem information code (MODEM_CONNECT)", kModemConnect},
      {19152, "Modem information code (MODEM_RING)", kModemRing},
      {19153, "Modem information code (MODEM_NO_CARRIER)", kModemNoCarrier},
      {19154, "Modem information code (MODEM_ERROR)", kModemError},
      {19155, "Modem information code (MODEM_CONNECT_1200)", kModemConnect1200},
      {19156, "Modem information code (MODEM_NO_DIAL_TONE)", kModemNoDialTone},
      {19157, "Modem information code (MODEM_BUSY)", kModemBusy},
      {19158, "Modem information code (MODEM_NO_ANSWER)", kModemNoAnswer},
      // Link layer.
      {19011, "Data field overflow in communication frame", kLinkDataOverflow},
      {19029, "There is no communication channel linked to the controller Id.", kLinkNoChannelForPlc},
      {19040, "Fail to control modem lines", kLinkModemLinesFail},
      {19043, "Invalid communication controller Id", kLinkInvalidStation},
      {19080, "Modem is not connected", kLinkModemNotConnected},
      {19100, "Invalid response buffer length", kLinkBufferLength},
      {19105, "Frame reception timeout", kLinkFrameTimeout},
      {19106, "Character reception timeout", kLinkCharTimeout},
      {19107, "CRC frame error", kLinkCrcError},
      {19108, "Invalid multi characters receiving SOF", kLinkStartByteError},
      {19109, "Command frame received by master equipment", kLinkCommandFrame},
      // Request layer, worker, port and server client.
      {19012, "Invalid Mox variable type in frame", kMoxInvalidVariableType},
      {19090, "Communication mannager list full", kMoxPoolListFull},
      {19091, "No communication package available", kMoxNoPackAvailable},
      {19093, "Invalid Mox command", kMoxInvalidCommand},
      {19094, "Communication thread response timeout", kMoxThreadTimeout},
      {19095, "Mox command not processed", kMoxNotProcessed},
      {19096, "Fail to install communication thread", kMoxThreadStartFailed},
      {19101, "Consistency error in command response", kMoxResponseInconsistent},
      {19203, "Communication server not active", kMoxServerNotActive},
      {19209, "Mox communication server command response timeout", kMoxServerReplyTimeout},
      {19214, "Mox communication server socket open error", kMoxServerSocketOpen},
      {19217, "Socket Package invalid or not recognized", kMoxServerPacketInvalid},
      {19220, "Mox communication server Host Name invalid or not specified", kMoxServerHostInvalid},
      {19221, "Socket access timeout to send command", kMoxServerSendTimeout},
      {19225, "Fail in command sending to remote server", kMoxServerCommandFailed},
      {19502, "Invalid communication package (NULL)", kMoxNullPackage},
      // Sockets and Ethernet channels.
      {16002, "Invalid network URL", kIdInvalidNetworkUrl},
      {16038, "Generic communication timeout", kIdCommunicationTimeout},
      {16288, "Network access timeout", kIdNetworkAccessTimeout},
      {16289, "Connection address refused", kIdConnectionRefused},
      {16290, "Generic socket error", kIdGenericSocketError},
      {19105, "Frame reception timeout", kIdFrameReceptionTimeout},
      {19404, "Socket write fail", kIdSocketWriteFail},
      {19405, "TCP IP connection was closed", kIdTcpConnectionClosed},
  };
  // One ExpectFixedCatalogId call per entry, in written order. A text alone does not identify a
  // result, because the same words can belong to two numbers: "Generic communication timeout" is
  // listed for both 19038 and 16038. The 19017 text keeps its double space as written.
  for (const FixedCatalogId& id : ids) ExpectFixedCatalogId(id);
  // Replaces the extractor catalog with a null table of zero entries, so it does not remain
  // installed for tests that run later in the same process.
  InstallMessageCatalog({nullptr, 0});
}
