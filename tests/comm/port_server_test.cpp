/*
 * Tests TMplComPort in server mode against SimServer on loopback, with a SimStation at address 5
 * that can be placed behind it. ServerConfig writes a PSF with a server section and a port
 * response timeout of 700 ms. The fixture's Open loads that file, opens the port, and pumps
 * MSG_PORT_STATE until PORT_READY. Tests then read the packets the server recorded, inject faults
 * and results, and check return values and link states. They also check that a failure spoils
 * neither later requests nor the live configuration.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/config/comm_config_file.h"
#include "comm/port/mpl_com_port.h"
#include "comm/port/port_status.h"
#include "comm/server/mox_server_api.h"
#include "tests/comm/ui_message_recorder.h"
#include "tests/support/sim/sim_server.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"

// The port in server mode against the simulated communication server on loopback.

namespace {

std::string ServerConfig(std::uint16_t port, int serverTmoMs) {
  // serverTmoMs becomes M_SERVER_TMO. The fixed pcpsMoxRespTmo of 700 is what later tests read
  // back from GetRespTmo and from the open packet.
  return "[PC_SERVER_SESSION]\r\nM_USE_MOX_SERVER=1\r\nM_SERVER_IPADD=127.0.0.1\r\nM_SERVER_PORT=" +
         std::to_string(port) + "\r\nM_SERVER_TMO=" + std::to_string(serverTmoMs) +
         "\r\n[PC_PORT_SESSION]\r\npcpsPort=1\r\npcpsMoxRespTmo=700\r\n";
}

class PortServerTest : public ::testing::Test {
 protected:
  // The port is created here rather than in the fixture so that each test can choose the server
  // timeout before the file is written.
  void Open(int serverTmoMs = 2000) {
    WriteWholeFile(config, ServerConfig(server.Port(), serverTmoMs));
    port = std::make_unique<TMplComPort>(config.c_str(), ui.Poster());
    ASSERT_EQ(port->LastError(), 0);
    ASSERT_TRUE(port->IsServerMode());
    ASSERT_EQ(port->OpenComm(config.c_str()), 0);
    // The ready state is reached only when the posted state message is delivered through the port.
    ASSERT_TRUE(ui.DeliverThrough(MSG_PORT_STATE, *port));
    ASSERT_EQ(port->PortState(), PORT_READY);
  }

  SimStation station{5};
  SimServer server;
  TempDir dir;
  std::string config = dir.File("K7T.PSF");
  UiMessageRecorder ui;
  std::unique_ptr<TMplComPort> port;
};

TEST_F(PortServerTest, RequestsGoThroughTheServerAsWholePackets) {
  server.Forward(&station);
  Open();
  EXPECT_EQ(port->GetRespTmo(), 700) << "the timing of the file the worker loaded";
  EXPECT_EQ(port->Probe(5), 0) << server.Trace().Text();
  EXPECT_EQ(port->LinkState(5), LINK_UP);
  std::int16_t words[3] = {1, 2, 3};
  ASSERT_EQ(port->WriteIntMemories(5, 40, 3, words), 0);
  EXPECT_EQ(station.Int(42), 3);

  auto packets = server.Packets();
  // Three packets reach the server: the open, the probe's transaction and the write's transaction.
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(simpacket::Get(packets[0], simpacket::kCommand), MOX_CMD_OPEN);
  // The loaded 700 is carried in the field at offset 16 of the timing area.
  EXPECT_EQ(simpacket::Get(packets[0], simpacket::kTiming + 16), 700) << "the loaded timing travels along";
  for (const auto& p : packets) EXPECT_EQ(simpacket::Get(p, simpacket::kRecordSize), kMoxPacketSize);
  EXPECT_EQ(simpacket::Get(packets[1], simpacket::kCommand), MOX_CMD_TRANSACTION);
  EXPECT_EQ(simpacket::Get(packets[1], simpacket::kMoxCommand), 0x98);
  // Consecutive transactions carry sequence numbers that rise by one.
  EXPECT_EQ(simpacket::Get(packets[2], simpacket::kSequence), simpacket::Get(packets[1], simpacket::kSequence) + 1);

  EXPECT_EQ(port->CloseComm(), 0);
  ASSERT_TRUE(ui.DeliverThrough(MSG_PORT_STATE, *port));
  EXPECT_EQ(port->PortState(), PORT_CLOSED);
}

TEST_F(PortServerTest, ServerFailuresAreReportedAndCopyNothing) {
  Open(500);
  server.SetResult(0);
  struct Case {
    SimServerFault fault;
    int result;
  } cases[] = {
      {{SimServerFault::Kind::Silence}, kMoxServerReplyTimeout},
      {{SimServerFault::Kind::Short, 1, 375}, kMoxServerPacketInvalid},
      {{SimServerFault::Kind::WrongSequence}, kMoxServerReplyTimeout},  // an earlier request's: skipped
  };
  for (const Case& c : cases) {
    server.AddFault(c.fault);
    char reply[8] = {};
    int length = 0;
    // Each fault yields its own result, and the returned length stays 0: nothing is copied into
    // reply.
    EXPECT_EQ(port->Request(5, 0x98, nullptr, &length, reply, 8), c.result) << static_cast<int>(c.fault.kind);
    EXPECT_EQ(length, 0);
  }
  // A reply that came late to an earlier request is never taken for the next one.
  server.SetResult(34);
  // The earlier request's late reply is skipped, so the probe gets the 34 set now.
  EXPECT_EQ(port->Probe(5), 34);
  EXPECT_EQ(port->LinkState(5), LINK_UP);
}

// Without a station the simulated server sends a transaction back as it came, with the result
// set: a write's request length stays in the reply, above the write's maximum reply length.
TEST_F(PortServerTest, AFailureReplyGivesItsOwnResultAndSpoilsNoLaterRequest) {
  Open();
  struct Case {
    int result;
    int linkState;
  } cases[] = {
      {19105, LINK_DOWN},  // the server's link had no reply from the station
      {34, LINK_UP},       // a controller status: the station answered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    server.SetResult(0);
    int length = 0;
    // A request that succeeds with no reply buffer sets the link up before the failing write.
    ASSERT_EQ(port->Request(5, 0x98, nullptr, &length, nullptr, 0), 0);
    ASSERT_EQ(port->LinkState(5), LINK_UP);
    const int answeredBefore = port->AnsweredRequests();

    server.SetResult(c.result);
    std::int16_t words[3] = {1, 2, 3};
    EXPECT_EQ(port->WriteIntMemories(5, 40, 3, words), c.result) << server.Trace().Text();
    EXPECT_EQ(port->LinkState(5), c.linkState);
    // The answered count grows only when the failure still means the station answered, that is
    // when the link stays up.
    EXPECT_EQ(port->AnsweredRequests(), answeredBefore + (c.linkState == LINK_UP ? 1 : 0));

    // The pack that carried the failure serves the next close and open.
    server.SetResult(0);
    // Close and reopen must succeed after the failing write; this is the "spoils no later request"
    // part of the test.
    EXPECT_EQ(port->CloseComm(), 0) << server.Trace().Text();
    ASSERT_TRUE(ui.DeliverThrough(MSG_PORT_STATE, *port, PORT_CLOSED));
    ASSERT_EQ(port->OpenComm(config.c_str()), 0) << server.Trace().Text();
    ASSERT_TRUE(ui.DeliverThrough(MSG_PORT_STATE, *port, PORT_READY));
    EXPECT_EQ(port->PortState(), PORT_READY);
  }
}

TEST_F(PortServerTest, AServerThatClosesGivesTheShiftedSocketResultAndClosesThePort) {
  Open();
  server.AddFault({SimServerFault::Kind::Close});
  // The server closing gives 16290 offset by 3000, and the port then posts its closed state.
  EXPECT_EQ(port->Probe(5), 16290 + 3000);
  ASSERT_TRUE(ui.DeliverThrough(MSG_PORT_STATE, *port, PORT_CLOSED));
  EXPECT_EQ(port->PortState(), PORT_CLOSED);
  // After the close, a request gets kMoxServerNotActive without reaching any server.
  EXPECT_EQ(port->Probe(5), kMoxServerNotActive);
}

TEST_F(PortServerTest, ACommandTheServerDoesNotTakeIsRefusedLocally) {
  Open();
  std::size_t before = server.Packets().size();
  TMoxDataPack* pack = port->AcquirePack();
  // The reset command is refused before sending: the server's packet count does not change and the
  // modem is not marked in use.
  EXPECT_EQ(port->PostRequest(MOX_CMD_RESET_PORT, pack, 0), kMoxInvalidCommand);
  port->ReleasePack(pack);
  EXPECT_EQ(server.Packets().size(), before);
  EXPECT_FALSE(port->ModemInUse());
}

TEST_F(PortServerTest, AFailedOpenLeavesTheLiveConfigurationAsItWas) {
  Open();
  // Read in full, then refused by the check: none of it may reach the live record.
  std::string bad = dir.File("bad.PSF");
  WriteWholeFile(bad, "[PC_PORT_SESSION]\r\npcpsPort=1\r\npcpsMoxRespTmo=70000\r\n");
  TMoxDataPack* pack = port->AcquirePack();
  ASSERT_TRUE(pack->SetArgText(bad.c_str()));
  // A response timeout of 70000 fails the check, and the pack's timing still holds the 700 from
  // the earlier open.
  EXPECT_EQ(port->PostRequest(MOX_CMD_OPEN, pack, 0), kCfgInvalidTimeout);
  EXPECT_EQ(pack->packet.timing.pcpsMoxRespTmo, 700);
  port->ReleasePack(pack);
  EXPECT_EQ(port->GetRespTmo(), 700);
}

TEST(PortServer, ARefusedConnectionLeavesThePortInError) {
  std::uint16_t closedPort;
  {
    // The server is destroyed at the end of this scope, so its port is closed by the time the port
    // connects.
    SimServer gone;
    closedPort = gone.Port();
  }
  TempDir dir;
  std::string config = dir.File("K7T.PSF");
  WriteWholeFile(config, ServerConfig(closedPort, 1000));
  UiMessageRecorder ui;
  TMplComPort port(config.c_str(), ui.Poster());
  EXPECT_EQ(port.OpenComm(config.c_str()), kIdConnectionRefused);
  EXPECT_EQ(port.PortState(), PORT_ERROR);
  EXPECT_EQ(port.LastError(), kIdConnectionRefused);
}

// A port number beyond 16 bits is refused rather than cut to another port: here the one the
// server listens on.
TEST(PortServer, AServerPortBeyondSixteenBitsIsRefused) {
  SimServer server;
  TempDir dir;
  std::string config = dir.File("K7T.PSF");
  WriteWholeFile(config, ServerConfig(0, 1000));
  std::string text = ReadWholeFile(config);
  const std::string key = "M_SERVER_PORT=0";
  // server.Port() + 65536 would become the listening port if it were cut to 16 bits. The refusal
  // shows as kCfgServerPortMissing when the port is constructed.
  text.replace(text.find(key), key.size(), "M_SERVER_PORT=" + std::to_string(server.Port() + 65536));
  WriteWholeFile(config, text);
  UiMessageRecorder ui;
  TMplComPort port(config.c_str(), ui.Poster());
  EXPECT_EQ(port.LastError(), kCfgServerPortMissing);
  EXPECT_NE(port.OpenComm(config.c_str()), 0);
  EXPECT_NE(port.PortState(), PORT_READY);
}

}  // namespace
