/*
 * Runs TMplComPort against a simulated modem on a pseudo-terminal pair, with its configuration
 * written to a temporary PSF file. With modem support on, opening leaves the port in PORT_WAITING.
 * The port's state changes only when the UI recorder delivers the worker's posted
 * MSG_MOX_MODEM_STATE through the port, so each test pumps those messages before checking
 * PortState. The first test dials on open through auto connect; the second stays idle and answers
 * a ring after an auto-answer request.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/driver/asc_modem_drv.h"
#include "comm/port/mpl_com_port.h"
#include "tests/comm/serial_fixture.h"
#include "tests/comm/ui_message_recorder.h"
#include "tests/support/temp_dir.h"

// A port on a dial-up modem: its state follows the modem, whose changes the worker posts to
// the UI thread.

namespace {

TEST(PortOnModem, BecomesReadyOnceTheModemConnects) {
  constexpr int kCom = 43;
  PtyPair pty(kCom);
  SimulatedModem modem(pty);
  modem.Answer("ATD 5551234", "CONNECT");
  TempDir dir;
  std::string config = dir.File("K7T.PSF");
  // The port and the modem use the same com number. Auto connect and the phone number make the
  // open dial the "ATD 5551234" the modem answers, and the short modem timeout is 100 ms.
  WriteWholeFile(config, "[PC_PORT_SESSION]\r\npcpsPort=" + std::to_string(kCom) +
                             "\r\npcpsModemSuport=1\r\npcpsModemPort=" + std::to_string(kCom) +
                             "\r\npcpsAutoConnect=1\r\npcpsPhone=5551234\r\npcpsShortModemTmo=100\r\n");
  UiMessageRecorder ui;
  TMplComPort port(config.c_str(), ui.Poster());
  std::vector<int> states;
  // Each state change is appended in order, so the check below also proves no other state came
  // between.
  port.OnState = [&](TMplComPort*, int state) { states.push_back(state); };

  ASSERT_EQ(port.OpenComm(config.c_str()), 0) << pty.Trace().Text();
  EXPECT_EQ(port.PortState(), PORT_WAITING);
  ASSERT_TRUE(ui.DeliverThrough(MSG_MOX_MODEM_STATE, port));
  EXPECT_EQ(port.PortState(), PORT_READY);
  // The state callback saw waiting, then ready, and nothing else.
  EXPECT_EQ(states, (std::vector<int>{PORT_WAITING, PORT_READY}));

  EXPECT_EQ(port.CloseComm(), 0);
  EXPECT_EQ(port.PortState(), PORT_CLOSED);
}

TEST(PortOnModem, AnswersACallWhileIdleAndBecomesReady) {
  // The worker sleeps until the modem's answer poll is due, polls, and answers the ring.
  constexpr int kCom = 44;
  PtyPair pty(kCom);
  SimulatedModem modem(pty);
  modem.Answer("ATA", "CONNECT");
  TempDir dir;
  std::string config = dir.File("K7T.PSF");
  WriteWholeFile(config, "[PC_PORT_SESSION]\r\npcpsPort=" + std::to_string(kCom) + "\r\npcpsModemSuport=1\r\npcpsModemPort=" +
                             std::to_string(kCom) + "\r\npcpsShortModemTmo=100\r\n");
  UiMessageRecorder ui;
  TMplComPort port(config.c_str(), ui.Poster());
  ASSERT_EQ(port.OpenComm(config.c_str()), 0) << pty.Trace().Text();
  // Without auto connect, the modem settles idle and the port keeps waiting.
  ASSERT_TRUE(ui.DeliverThrough(MSG_MOX_MODEM_STATE, port, MODEM_IDLE));
  EXPECT_EQ(port.PortState(), PORT_WAITING);

  TMoxDataPack* pack = port.AcquirePack();
  pack->packet.parameter = 1;
  // The pack is released only after PostRequest returns, so the request has been handled by the
  // time it is reused.
  EXPECT_EQ(port.PostRequest(MOX_CMD_AUTO_ANSWER, pack, 0), 0);
  port.ReleasePack(pack);
  // The ring comes after the auto-answer request, so the worker answers it with the ATA the modem
  // expects.
  modem.Say("RING");
  ASSERT_TRUE(ui.DeliverThrough(MSG_MOX_MODEM_STATE, port, MODEM_CONNECTED)) << pty.Trace().Text();
  EXPECT_EQ(port.PortState(), PORT_READY);
}

}  // namespace
