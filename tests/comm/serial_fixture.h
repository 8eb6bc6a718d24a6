#pragma once
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/config/comm_config.h"
#include "platform/serial_port.h"
#include "tests/support/raw_pty.h"

// Test rigs for the serial and modem drivers: a pseudo-terminal pair that stands in for a
// COM port, fake control lines for what a pseudo-terminal lacks, and a scripted modem on the
// far end of the pair. Every byte block that crosses the pair is recorded in a trace, which
// the tests print when they fail (and live on stderr when K7T_SERIAL_TRACE is set).

// Blocks of bytes that crossed a line, in order, e.g. "drv> 41 54 0D" and "drv< 30 0D".
class ByteTrace {
 public:
  void Add(const std::string& direction, const std::string& bytes);
  std::string Text() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A pseudo-terminal pair; the slave is published as COM`n` (K7T_COMn) while the pair lives.
class PtyPair {
 public:
  explicit PtyPair(int comNumber);
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int Master() const { return pty_.Master(); }
  const std::string& SlavePath() const { return pty_.SlavePath(); }
  int ComNumber() const { return com_; }

  // The far end: what the driver wrote, and bytes for the driver to read.
  std::string ReadFar(std::size_t max, int timeoutMs);
  void WriteFar(const std::string& bytes);
  // True once bytes wait to be read at the device, within timeoutMs: the pair hands what the far
  // end wrote over a moment after the write.
  bool ReadableNear(int timeoutMs);
  // The line settings as the driver left them.
  termios LineState() const;
  void SetLineState(const termios& t);
  // Closes the far end, so the driver's next read fails.
  void HangUpFar();

  ByteTrace& Trace() { return trace_; }

 private:
  int com_;
  RawPty pty_;
  ByteTrace trace_;
};

// Control lines, error counters and transmitter of a line, as the test sets them.
struct FakeLineState {
  std::mutex mutex;
  bool rts = false;
  bool dtr = false;
  std::uint32_t modemBits = 0;                 // platform::kModem*
  int modemStatusError = 0;                    // errno ModemStatus fails with
  platform::SerialLineCounters counters;
  bool countersSupported = true;
  int countersError = 0;                       // errno ErrorCounters fails with
  std::size_t pendingOutput = 0;               // bytes that never leave (a stuck transmitter)
  bool kernelRs485Supported = false;
  bool kernelRs485 = false;
  std::vector<std::string> events;             // "RTS 1", "DTR 0", "RS485 1", in order
  int linesCreated = 0;                        // one per opening of the port
};

std::shared_ptr<FakeLineState> MakeFakeLineState();
platform::SerialPort::LinesFactory FakeLinesFactory(std::shared_ptr<FakeLineState> state);

// A Hayes modem on the far end of a pty pair: echoes what it receives when echo is on and
// answers each command line (ended by CR) from a script, in numeric or word replies.
class SimulatedModem {
 public:
  explicit SimulatedModem(PtyPair& pty);
  ~SimulatedModem();

  void SetEcho(bool on) { echo_ = on; }
  void SetNumeric(bool on) { numeric_ = on; }
  // The reply to a command, as a result name ("OK", "CONNECT", "RING", "NO CARRIER",
  // "ERROR", "BUSY", ...) or as a raw line ("12", "-5"); "" means no reply at all.
  // Commands without an entry get "OK".
  void Answer(const std::string& command, const std::string& reply);
  // An unsolicited result line (RING, CONNECT).
  void Say(const std::string& reply);
  // Commands received so far, without their CR.
  std::vector<std::string> Commands() const;

 private:
  void Run();
  void Reply(const std::string& reply);

  PtyPair& pty_;
  std::atomic<bool> echo_{true};
  std::atomic<bool> numeric_{true};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> script_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

// A configuration record as a fresh configuration file gives it, for a modem on `port`.
TCommConfig ModemTestConfig(int port);
