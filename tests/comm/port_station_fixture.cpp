/*
 * Writes a port configuration file and opens a communication port on a simulated station, either
 * over a pseudo-terminal serial line or over a loopback TCP channel. StationConfigText builds the
 * CRLF-separated section text. The PortOnStation constructor first makes the station serve its
 * transport, so that the TCP port it bound can go into the file. It then writes the file into its
 * temporary directory, builds the port from that file, and hooks every handler to append a text
 * entry to calls. Finally it opens the port and expects it to reach PORT_READY.
 */
#include "tests/comm/port_station_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr int kComNumber = 41;

}  // namespace

std::string StationConfigText(PortLine line, int comNumber, std::uint16_t tcpPort, int replyTmoMs,
                              const std::vector<int>& stations, int tries) {
  std::string tmo = std::to_string(replyTmoMs);
  // The reply and connection time-outs both take replyTmoMs.
  std::string timing = "pcpsMoxRespTmo=" + tmo + "\r\npcpsMoxConexTmo=" + tmo + "\r\n";
  // The response-thread time-out is 3000 ms longer than the reply time-out, so 2000 becomes 5000.
  std::string port = "[PC_PORT_SESSION]\r\n" + timing + "pcpsMoxComRetry=" + std::to_string(tries) +
                     "\r\npcpsMoxConnectionRetry=1\r\n" +
                     "pcpsRespThreadTmo=" + std::to_string(replyTmoMs + 3000) + "\r\n";
  // A pty line needs only the port section with its COM number; there is no channel and no station
  // map.
  if (line == PortLine::Pty) return port + "pcpsPort=" + std::to_string(comNumber) + "\r\n";
  std::string text = "[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(tcpPort) + "\r\n" + timing + "[PLC_ID]\r\n";
  for (int station : stations) {
    char key[8];
    // Station keys are zero-padded to three digits, so station 5 becomes the line "005=0".
    std::snprintf(key, sizeof key, "%03d", station);
    text += std::string(key) + "=0\r\n";
  }
  // The TCP text puts the channel section with its station map first, then the port section marked
  // pcpsTCP=1.
  return text + port + "pcpsTCP=1\r\n";
}

PortOnStation::PortOnStation(SimStation& station, PortLine line, int replyTmoMs, std::vector<int> stations,
                             int tries) {
  // With an empty list, only the served station is mapped, so a default rig still reaches it over
  // TCP.
  if (stations.empty()) stations.push_back(station.Station());
  std::uint16_t tcpPort = 0;
  // tcpPort stays 0 on a pty line, where StationConfigText does not use it.
  if (line == PortLine::Pty)
    station.ServePty(kComNumber);
  else
    tcpPort = station.ServeTcp();
  configPath = dir_.File("K7T.PSF");
  WriteWholeFile(configPath, StationConfigText(line, kComNumber, tcpPort, replyTmoMs, stations, tries));
  port_ = std::make_unique<TMplComPort>(configPath.c_str());
  TMplComPort& p = *port_;
  // The handlers are hooked before OpenComm, so anything they report during the open lands in
  // calls.
  p.OnReady = [this](TMplComPort*) { calls.push_back("ready"); };
  p.OnLost = [this](TMplComPort*) { calls.push_back("lost"); };
  p.OnState = [this](TMplComPort*, int state) { calls.push_back("state " + std::to_string(state)); };
  p.OnPlcState = [this](TMplComPort*, int s, int state) {
    calls.push_back("plc " + std::to_string(s) + " " + std::to_string(state));
  };
  p.OnPlcFound = [this](TMplComPort*, int s) { calls.push_back("found " + std::to_string(s)); };
  EXPECT_EQ(p.LastError(), 0);
  // If the open fails, the station's byte trace is printed with the failure.
  EXPECT_EQ(p.OpenComm(configPath.c_str()), 0) << station.Trace().Text();
  EXPECT_EQ(p.PortState(), PORT_READY);
}
