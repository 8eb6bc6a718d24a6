#pragma once
#include <memory>
#include <string>

#include "tests/support/env_var.h"

// A pseudo-terminal pair that stands in for a serial port, its slave published as COM`n`
// (K7T_COMn) while the pair lives. The slave is raw, so bytes cross the pair as they cross a
// wire; the master, the far end, never blocks; a program the test starts inherits neither end.
// The slave stays open, so the port's closing and reopening never hangs the line up.
class RawPty {
 public:
  // Throws std::runtime_error when the system has no pseudo-terminal to give.
  explicit RawPty(int comNumber);
  ~RawPty();
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

  // Closes both ends, so the port's next read or write on the slave fails.
  void Close();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string envName_;  // EnvVar keeps a pointer to it
  std::unique_ptr<EnvVar> env_;
};
