#pragma once
#include <memory>
#include <string>

#include "comm/port/mpl_com_port.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"

// A communication port opened on a simulated station over a pseudo-terminal published as
// COM<comNumber>, with short reply time-outs so that a station that stays silent fails fast.
class SimPortFixture {
 public:
  explicit SimPortFixture(int station = 1, int comNumber = 41);
  ~SimPortFixture();

  SimStation& Station() { return station_; }
  TMplComPort& Port() { return *port_; }
  const std::string& ConfigPath() const { return configPath_; }
  int OpenStatus() const { return openStatus_; }

 private:
  TempDir dir_;
  SimStation station_;
  std::string configPath_;
  std::unique_ptr<TMplComPort> port_;
  int openStatus_ = -1;
};
