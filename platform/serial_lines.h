#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Modem status bits, with the values the communication code was written against.
constexpr std::uint32_t kModemCtsOn = 0x10;
constexpr std::uint32_t kModemDsrOn = 0x20;
constexpr std::uint32_t kModemRingOn = 0x40;
constexpr std::uint32_t kModemRlsdOn = 0x80;  // carrier detect

// Receive-error counters of a line since the device was loaded; they only ever grow.
struct SerialLineCounters {
  std::uint32_t frame = 0;
  std::uint32_t overrun = 0;      // the UART lost characters
  std::uint32_t parity = 0;
  std::uint32_t breaks = 0;
  std::uint32_t bufferOverrun = 0;  // the driver's input buffer overflowed
};

// What a serial line has beyond its byte stream: the control and status lines, the error
// counters, the transmitter and kernel RS-485 control. A pseudo-terminal has none of these,
// so the port reaches them only through this interface and tests put a fake in its place.
// Every call returns 0 or an errno value.
class SerialLines {
 public:
  virtual ~SerialLines() = default;
  virtual int SetRts(bool on) = 0;
  virtual int SetDtr(bool on) = 0;
  // kModem* bits of the lines that are on.
  virtual int ModemStatus(std::uint32_t& bits) = 0;
  // ENOTTY or EINVAL when the driver keeps no counters.
  virtual int ErrorCounters(SerialLineCounters& out) = 0;
  // Bytes that have not left the line yet: the output queue, plus one while the
  // transmitter's shift register is still busy.
  virtual int OutputPending(std::size_t& bytes) = 0;
  // Lets the driver raise RTS while it transmits (kernel RS-485 mode). ENOTTY or EINVAL
  // when the driver cannot; the port then toggles RTS itself.
  virtual int SetKernelRs485(bool on) = 0;
};

// The lines of an open terminal device, through its ioctls.
std::unique_ptr<SerialLines> MakeTtyLines(int fd);

}  // namespace platform
