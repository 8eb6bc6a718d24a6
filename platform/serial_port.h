#pragma once
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial_lines.h"

namespace platform {

// Device of "COMn" (n = 1..256): the path in $K7T_COMn when it is set, else /dev/ttyS(n-1).
std::string ComDevicePath(int portNumber);

// Receive-error flags taken by TakeLineErrors, with the values the communication code expects.
constexpr std::uint32_t kLineRxOver = 0x0001;    // input buffer overflow
constexpr std::uint32_t kLineOverrun = 0x0002;   // characters lost by the UART
constexpr std::uint32_t kLineParity = 0x0004;
constexpr std::uint32_t kLineFrame = 0x0008;
constexpr std::uint32_t kLineBreak = 0x0010;
constexpr std::uint32_t kLineTxFull = 0x0100;
constexpr std::uint32_t kLineIoError = 0x0400;

// Events WaitEvents can wait for.
constexpr std::uint32_t kEventRxChar = 0x0001;   // a byte is waiting
constexpr std::uint32_t kEventTxEmpty = 0x0004;  // what was written since it was last seen has left the line
constexpr std::uint32_t kEventCts = 0x0008;      // CTS changed
constexpr std::uint32_t kEventDsr = 0x0010;      // DSR changed
constexpr std::uint32_t kEventRlsd = 0x0020;     // carrier changed

// Parity codes 0..4: none, odd, even, mark, space.
struct SerialSettings {
  int baud = 9600;
  int dataBits = 8;
  int parity = 0;
  int stopBits = 1;       // 1, or two stop bits for any other value
  bool ctsFlow = false;   // hold transmission while CTS is off
  bool rts = false;       // RTS level while not toggled
  bool rtsToggle = false; // RTS on only while transmitting (RS-485)
};

// Read and write time-outs in milliseconds. A read ends when all bytes came, when
// readMultiplier × count + readConstant has passed since it started, or when readInterval
// passed between two bytes; a write ends when every byte was taken or
// writeMultiplier × count + writeConstant has passed. A zero total (and, for reads, a zero
// interval) means no limit.
struct SerialTimeouts {
  std::uint32_t readInterval = 0;
  std::uint32_t readMultiplier = 0;
  std::uint32_t readConstant = 0;
  std::uint32_t writeMultiplier = 0;
  std::uint32_t writeConstant = 0;
};

// One serial device opened for exclusive use, in raw mode with non-blocking I/O behind
// deadline-bound reads and writes. The state found at opening (line settings, control
// lines, kernel RS-485 mode) is put back when it closes. Calls return 0 or an errno value.
class SerialPort {
 public:
  using LinesFactory = std::function<std::unique_ptr<SerialLines>(int fd)>;

  // Without a factory the device's own lines are used.
  explicit SerialPort(LinesFactory linesFactory = {});
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // EBUSY when another process holds the device; ENOTTY when it is no terminal device.
  int Open(const std::string& path);
  // Puts back the state found at opening and releases the device; nothing when closed.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Programs the line; EINVAL for a rate or character format the system cannot set.
  int Configure(const SerialSettings& settings);
  // Writes the last programmed line state back (a line break can leave the driver's state
  // changed).
  int RestoreProgrammedState();
  const SerialSettings& Settings() const { return settings_; }
  // The terminal state Configure programmed.
  const termios& ProgrammedState() const { return programmed_; }

  void SetTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }
  const SerialTimeouts& Timeouts() const { return timeouts_; }

  // Reads up to `count` bytes within the read time-outs; `got` says how many came.
  int Read(void* buffer, std::size_t count, std::size_t& got);
  // Writes `count` bytes within the write time-outs; `put` says how many left. With RTS
  // toggled by the port itself, it waits for the line to empty before RTS drops; bytes
  // still in the transmitter then do not count as put.
  int Write(const void* data, std::size_t count, std::size_t& put);
  // Discards what waits in both directions.
  int Purge();
  // Receive-error flags (kLine*) that arose since the previous call; none when the driver
  // keeps no counters.
  int TakeLineErrors(std::uint32_t& flags);
  // Waits until one of the events in `mask` holds or `timeoutMs` passed (seen = 0).
  int WaitEvents(std::uint32_t mask, std::uint32_t& seen, std::uint32_t timeoutMs);

  int SetRts(bool on);
  int SetDtr(bool on);
  int ModemStatus(std::uint32_t& bits);
  int OutputPending(std::size_t& bytes);
  // Whether the driver toggles RTS for RS-485 itself (else the port does it around writes).
  bool KernelRs485() const { return kernelRs485_; }

 private:
  int ApplyTermios();
  int WaitWritable(int timeoutMs);
  int WaitTransmitterEmpty(std::uint32_t timeoutMs, std::size_t& pending);
  std::size_t TakeReadAhead(unsigned char* out, std::size_t count);

  LinesFactory linesFactory_;
  std::unique_ptr<SerialLines> lines_;
  int fd_ = -1;
  termios savedTermios_{};
  int savedModemLines_ = -1;  // TIOCM bits found at opening, -1 when unknown
  termios programmed_{};
  SerialSettings settings_;
  SerialTimeouts timeouts_;
  SerialLineCounters lastCounters_;
  bool haveCounters_ = false;
  bool kernelRs485_ = false;
  bool manualRtsToggle_ = false;
  bool txEmptyDue_ = false;  // bytes were written since the transmitter-empty event was last seen
  // Bytes taken from the device beyond what a read asked for: a terminal hands over at most
  // its line buffer less one byte per read, so a read of a whole block would otherwise need
  // a second system call for its last byte.
  std::array<unsigned char, 4096> readAhead_{};
  std::size_t readAheadBegin_ = 0, readAheadEnd_ = 0;
};

}  // namespace platform
