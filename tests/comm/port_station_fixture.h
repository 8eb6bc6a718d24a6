#pragma once
#include <memory>
#include <string>
#include <vector>

#include "comm/port/mpl_com_port.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"

// A communication port opened on a simulated station, over a pseudo-terminal (as a COM port)
// or over loopback TCP (as an Ethernet channel). Handler calls are recorded as text.
enum class PortLine { Pty, Tcp };

// A configuration file for `line` to `station`'s transport, with reply time-outs of
// `replyTmoMs` and `tries` tries per frame on the serial line; `stations` are mapped to the
// Ethernet channel.
std::string StationConfigText(PortLine line, int comNumber, std::uint16_t tcpPort, int replyTmoMs,
                              const std::vector<int>& stations, int tries = 1);

class PortOnStation {
 public:
  // Serves `station` on the line and opens a port on it.
  PortOnStation(SimStation& station, PortLine line, int replyTmoMs = 2000, std::vector<int> stations = {},
                int tries = 1);

  TMplComPort& Port() { return *port_; }
  std::vector<std::string> calls;  // "ready", "lost", "state 4", "plc 3 3", "found 3"
  std::string configPath;

 private:
  TempDir dir_;
  std::unique_ptr<TMplComPort> port_;
};

inline const char* LineName(PortLine line) { return line == PortLine::Pty ? "Pty" : "Tcp"; }
