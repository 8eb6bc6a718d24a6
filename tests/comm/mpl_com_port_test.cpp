/*
 * Tests TMplComPort's setup from configuration files, its open errors and their message texts, and
 * how it maps modem and server states to port states and handler calls. Also covers the checks a
 * request must pass before it goes out and the chunking helpers that split transfers into frames.
 * PortStateTest writes a minimal serial configuration, builds the port on it with a UI-message
 * sink that only records, and wires OnReady, OnLost and OnState to a call log. Tests then feed
 * messages back through HandleUiMessage by hand and compare both records.
 */
#include "comm/port/mpl_com_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/config/comm_config_file.h"
#include "comm/driver/asc_modem_drv.h"
#include "comm/port/port_chunking.h"
#include "comm/server/mox_server_api.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

// A port on a serial configuration that is never opened: its worker runs, its line does not.
// Handler calls and posted messages are recorded.
class PortStateTest : public ::testing::Test {
 protected:
  // Handlers are logged as strings so both their order and the state numbers can be compared in
  // one vector.
  PortStateTest() {
    port.OnReady = [this](TMplComPort*) { calls.push_back("ready"); };
    port.OnLost = [this](TMplComPort*) { calls.push_back("lost"); };
    port.OnState = [this](TMplComPort*, int state) { calls.push_back("state " + std::to_string(state)); };
  }

  TempDir dir;
  std::string config = WriteConfig(dir.File("K7T.PSF"));
  std::vector<TUiMessage> posted;
  std::vector<std::string> calls;
  // Declared after config, posted and calls, so the configuration file exists and the recording
  // vectors are built before the port's constructor runs.
  TMplComPort port{config.c_str(), [this](const TUiMessage& m) { posted.push_back(m); }};

 private:
  static std::string WriteConfig(const std::string& path) {
    WriteWholeFile(path, "[PC_PORT_SESSION]\r\npcpsPort=1\r\n");
    return path;
  }
};

// With no file, construction reports kCfgSaveFileNotFound and the state stays undefined. A later
// OpenComm fails with -1, and that becomes the last error.
TEST(MplComPortInit, AMissingConfigurationFileLeavesNoWorker) {
  TempDir dir;
  TMplComPort port(dir.File("none.PSF").c_str());
  EXPECT_EQ(port.LastError(), kCfgSaveFileNotFound);
  EXPECT_EQ(port.PortState(), PORT_UNDEFINED);
  EXPECT_EQ(port.OpenComm(dir.File("none.PSF").c_str()), -1);
  EXPECT_EQ(port.PortState(), PORT_ERROR);
  EXPECT_EQ(port.LastError(), -1);
}

TEST(MplComPortInit, ServerModeNeedsAnAddressOrAHostName) {
  struct Case {
    const char* keys;
    int lastError;
    bool client;
  } cases[] = {
      {"M_USE_MOX_SERVER=1\r\n", kMoxServerHostInvalid, false},
      {"M_USE_MOX_SERVER=1\r\nM_SERVER_IPADD=300.1.1.1\r\n", -1, false},
      {"M_USE_MOX_SERVER=1\r\nM_SERVER_IPADD=127.0.0.1\r\nM_SERVER_PORT=2100\r\n", 0, true},
      {"M_USE_MOX_SERVER=1\r\nM_SERVER_HOST_NAME=localhost\r\n", 0, true},
  };
  // In server mode, no address gives kMoxServerHostInvalid and an unparsable address gives -1, and
  // neither creates a client. A valid address with a port, or a host name, creates one. Without a
  // client, OpenComm fails with kMoxServerSocketOpen.
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.File("K7T.PSF");
    WriteWholeFile(path, std::string("[PC_SERVER_SESSION]\r\n") + c.keys + "[PC_PORT_SESSION]\r\npcpsPort=1\r\n");
    TMplComPort port(path.c_str());
    EXPECT_TRUE(port.IsServerMode()) << c.keys;
    EXPECT_EQ(port.LastError(), c.lastError) << c.keys;
    EXPECT_EQ(port.ServerClient() != nullptr, c.client) << c.keys;
    if (!c.client) {
      EXPECT_EQ(port.OpenComm(path.c_str()), kMoxServerSocketOpen) << c.keys;
    }
  }
}

TEST(MplComPortOpen, AFailedOpenSaysWhatIsWrong) {
  InstallMessageCatalog(ExtractorCatalog());
  // Language 1 of the installed catalog provides the English texts compared below.
  SetMessageLanguage(1);
  TempDir dir;
  const std::string none = dir.File("no-such-tty");
  EnvVar named("K7T_COM7", none);
  // K7T_COM7 names a path that does not exist. K7T_COM250 is set empty, so port 250 falls back to
  // /dev/ttyS249, one below its number.
  EnvVar unnamed("K7T_COM250", "");
  struct Case {
    const char* name;
    const char* keys;
    StatusCode id;
    std::string text;
  } cases[] = {
      {"a device path that names nothing", "pcpsPort=7\r\n", kMoxDeviceMissing,
       "The communication port's device " + none + " does not exist"},
      {"a COM number without its device", "pcpsPort=250\r\n", kMoxDeviceMissing,
       "The communication port's device /dev/ttyS249 does not exist"},
      {"a rate no line has", "pcpsPort=7\r\npcpsBaud=14400\r\n", kCfgInvalidBaud, "Invalid communication baud rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("K7T.PSF");
    WriteWholeFile(path, std::string("[PC_PORT_SESSION]\r\n") + c.keys);
    TMplComPort port(path.c_str());
    EXPECT_EQ(port.OpenComm(path.c_str()), c.id);
    EXPECT_EQ(port.PortState(), PORT_ERROR);
    EXPECT_EQ(port.LastError(), c.id);
    EXPECT_EQ(port.LastErrorText(), c.text);
    EXPECT_EQ(port.LastErrorText(), c.text);  // the path is not used up by the first text
  }
  // Restores an empty catalog and language 0 so later tests do not see these texts.
  InstallMessageCatalog({nullptr, 0});
  SetMessageLanguage(0);
}

TEST_F(PortStateTest, RequestsAreRefusedOutsideTheStationRangeAndUntilTheLinkIsReady) {
  ASSERT_EQ(port.LastError(), 0);
  // 1024 and -1 fall outside the accepted station range; 5 lies inside it.
  EXPECT_EQ(port.Probe(1024), kLinkInvalidStation);
  EXPECT_EQ(port.Probe(-1), kLinkInvalidStation);
  // An in-range station is still refused while the port is undefined or only waiting.
  EXPECT_EQ(port.Probe(5), kMoxServerNotActive);
  port.SetPortState(PORT_WAITING);
  EXPECT_EQ(port.Probe(5), kMoxServerNotActive);
  EXPECT_EQ(port.AnsweredRequests(), 0);
  // A refused request counts as no answer and leaves the link state untouched.
  EXPECT_EQ(port.LinkState(5), LINK_UNDEFINED);
}

// Only MODEM_CONNECTED gives PORT_READY and only MODEM_FAILED gives PORT_ERROR. Every other value,
// including the unlisted 8, gives PORT_WAITING. The table returns to READY in between so each
// change is a real transition.
TEST_F(PortStateTest, ModemStatesMapToPortStates) {
  struct Case {
    int modemState;
    int portState;
  } cases[] = {
      {MODEM_CONNECTED, PORT_READY}, {MODEM_IDLE, PORT_WAITING},   {MODEM_CONNECTED, PORT_READY},
      {MODEM_HANGING_UP, PORT_WAITING}, {MODEM_DIALLING, PORT_WAITING}, {MODEM_WAITING_CALL, PORT_WAITING},
      {MODEM_ANSWERING, PORT_WAITING}, {MODEM_NONE, PORT_WAITING},  {8, PORT_WAITING},
      {MODEM_FAILED, PORT_ERROR},
  };
  port.SetPortState(PORT_WAITING);
  for (const Case& c : cases) {
    EXPECT_TRUE(port.HandleUiMessage({MSG_MOX_MODEM_STATE, c.modemState, nullptr}));
    EXPECT_EQ(port.PortState(), c.portState) << "modem state " << c.modemState;
  }
}

TEST_F(PortStateTest, AModemStateThatArrivesAfterTheCloseDoesNotReopen) {
  port.SetPortState(PORT_CLOSED);
  port.HandleUiMessage({MSG_MOX_MODEM_STATE, MODEM_CONNECTED, nullptr});
  EXPECT_EQ(port.PortState(), PORT_CLOSED);
  // HandleUiMessage returns false for an id it does not handle.
  EXPECT_FALSE(port.HandleUiMessage({12345, 0, nullptr}));
}

TEST_F(PortStateTest, ServerStatesArePostedAndSetOnTheUiThread) {
  port.ServerStateChanged(SERVER_CONNECTED);
  port.ServerStateChanged(SERVER_DISCONNECTED);
  // ServerStateChanged only posts MSG_PORT_STATE; the state is set when the message is handled.
  EXPECT_EQ(port.PortState(), PORT_UNDEFINED) << "nothing changes on the calling thread";
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].msg, MSG_PORT_STATE);
  EXPECT_EQ(posted[0].param, PORT_READY);
  EXPECT_EQ(posted[1].param, PORT_CLOSED);
  for (const TUiMessage& m : posted) port.HandleUiMessage(m);
  // The numbers in the log are PORT_READY and PORT_CLOSED as ints. OnReady and OnLost fire before
  // OnState.
  EXPECT_EQ(calls, (std::vector<std::string>{"ready", "state 4", "lost", "state 1"}));
  calls.clear();
  port.SetPortState(PORT_CLOSED);
  EXPECT_TRUE(calls.empty()) << "an unchanged state fires nothing";
}

TEST_F(PortStateTest, AFrameLengthThatCarriesNoItemIsRefusedNotLoopedOn) {
  // Nothing loaded: MAX_DATA_FRAME_LEN is 0, which would make chunks of 0 items.
  std::int16_t words[300];
  char bytes[600];
  EXPECT_EQ(port.ReadIntMemories(5, 0, 300, words), kCfgInvalidFrameLength);
  EXPECT_EQ(port.WriteIntMemories(5, 0, 300, words), kCfgInvalidFrameLength);
  EXPECT_EQ(port.ReadMemory(5, 0, bytes, 600), kCfgInvalidFrameLength);
  // With a count of 0, the frame length is never checked and the call succeeds.
  EXPECT_EQ(port.ReadIntMemories(5, 0, 0, words), 0) << "nothing asked, nothing checked";
}

TEST(PortChunking, ItemsAndBytesPerFrame) {
  struct Case {
    int frameLen, itemSize;
    bool write;
    int items;
  } cases[] = {
      {249, 2, false, 124}, {249, 2, true, 123}, {249, 1, false, 249}, {249, 1, true, 246},
      {249, 4, false, 62},  {249, 4, true, 61},  {49, 4, true, 11},   {4, 4, true, 0},
      {3, 4, false, 0},     {0, 1, false, 0},    {-1, 1, false, 0},   {250, 1, false, 0},
  };
  // The table fits frameLen / itemSize for reads and (frameLen - 3) / itemSize for writes. For
  // example, 249 with 1-byte items gives 249 read and 246 written. The tested lengths 0, -1 and
  // 250 give 0.
  for (const Case& c : cases)
    EXPECT_EQ(VariableChunkItems(c.frameLen, c.itemSize, c.write), c.items)
        << c.frameLen << "/" << c.itemSize << (c.write ? " write" : " read");
  EXPECT_EQ(MemoryChunkBytes(249), 249);
  EXPECT_EQ(MemoryChunkBytes(0), 0);
  // 250 is refused like 0, while 249 passes whole.
  EXPECT_EQ(MemoryChunkBytes(250), 0);
  EXPECT_EQ(VariableItemSize(4), 0);
}

}  // namespace
