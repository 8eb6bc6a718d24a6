#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/acquisition_cycle.h"
#include "extractor/plc/com_port_requests.h"
#include "tests/extractor/recording_host.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"

// The acquisition cycle with a real communication port against a simulated station, served
// over a pseudo-terminal (as COM87) or loopback TCP: whole cycles as the form runs them.
class SimAcquisition {
 public:
  enum class Transport { Pty, Tcp };

  // Serves `station` (address `address`) and opens the port; the data files go to "DATA/" below
  // `folder` (with its trailing '/'). Call inside ASSERT_NO_FATAL_FAILURE.
  void Open(SimStation& station, int address, Transport transport, const std::string& folder) {
    std::string config = "[PC_SERVER_SESSION]\nM_USE_MOX_SERVER=0\n";
    if (transport == Transport::Pty) {
      station.ServePty(87);
      config += "[PC_PORT_SESSION]\npcpsPort=87\npcpsBaud=9600\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n";
    } else {
      const std::uint16_t tcp = station.ServeTcp();
      config += "[CHANNEL_00]\nIP=127.0.0.1\nPORT=" + std::to_string(tcp) +
                "\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n[PLC_ID]\n001=0\n[PC_PORT_SESSION]\npcpsTCP=1\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n";
    }
    const std::string configPath = folder + "MoxConfig.psf";
    WriteWholeFile(configPath, config);
    port = std::make_unique<TMplComPort>(configPath.c_str());
    ASSERT_EQ(port->LastError(), 0);
    ASSERT_EQ(port->OpenComm(configPath.c_str()), 0);
    ASSERT_EQ(port->PortState(), PORT_READY);
    requests = std::make_unique<extractor::TComPortRequests>(*port);

    env.Dir = folder;
    env.Station = address;
    env.AutoProcess = false;
    env.AutoMove = false;
    env.AutoCycle = true;
    env.AutoCycleTmo = 1;
    host.port = requests.get();
    host.checked = true;
    cycle.BaudFound = true;
    InstallAcquisitionStates(machine, cycle);
    cycle.Prepare();
  }
  // Closes the port before the station goes.
  void Close() {
    requests.reset();
    port.reset();
  }
  // Ticks on; a cycle parked in ACQ_ERROR is restarted the way the operator does it.
  void Run(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      ASSERT_EQ(machine.Step(), 0);
      if (machine.Current() != extractor::ACQ_ERROR) continue;
      host.checked = false;
      ASSERT_EQ(machine.Step(), 0);
      host.checked = true;
    }
  }

  std::unique_ptr<TMplComPort> port;
  std::unique_ptr<extractor::TComPortRequests> requests;
  extractor::TGlobEnv env;
  RecordingHost host;
  extractor::TStateMachine machine{extractor::kAcquisitionStateCount};
  extractor::TAcquisitionCycle cycle{env, host, machine};
};
