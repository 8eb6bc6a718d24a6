/*
 * Serves the simulated station on a pseudo-terminal, writes a port settings file naming that COM
 * number, then builds and opens the port and keeps the open status for tests to check. The
 * destructor closes the port before freeing it.
 */
#include "tests/ui/sim_port_fixture.h"

SimPortFixture::SimPortFixture(int station, int comNumber) : station_(station) {
  station_.ServePty(comNumber);
  configPath_ = dir_.File("K7T.PSF");
  WriteWholeFile(configPath_, "[PC_PORT_SESSION]\r\npcpsPort=" + std::to_string(comNumber) +
                                  "\r\npcpsBaud=9600\r\npcpsMoxRespTmo=300\r\npcpsMoxConexTmo=200\r\n"
                                  "pcpsMoxComRetry=1\r\npcpsRespThreadTmo=3000\r\n");
  port_ = std::make_unique<TMplComPort>(configPath_.c_str());
  openStatus_ = port_->OpenComm(configPath_.c_str());
}

SimPortFixture::~SimPortFixture() {
  port_->CloseComm();
  port_.reset();
}
