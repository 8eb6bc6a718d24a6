/*
 * Implements SerialLines for a terminal descriptor through Linux ioctls, translating modem bits
 * into kModem values and kernel counters into SerialLineCounters. The RS-485 configuration read at
 * construction is kept. Turning kernel RS-485 off writes that configuration back, but only after
 * this object has changed it. Each call returns 0 or the errno of the failing ioctl.
 */
#include "platform/serial_lines.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

namespace platform {
namespace {

int IoctlResult(int rc) { return rc == 0 ? 0 : errno; }

class TtyLines final : public SerialLines {
 public:
  explicit TtyLines(int fd) : fd_(fd) {
    // If this read fails, the driver offers no RS-485 configuration, and SetKernelRs485(true) then
    // answers ENOTTY.
    haveSavedRs485_ = ioctl(fd_, TIOCGRS485, &savedRs485_) == 0;
  }

  int SetRts(bool on) override { return SetBit(TIOCM_RTS, on); }
  int SetDtr(bool on) override { return SetBit(TIOCM_DTR, on); }

  int ModemStatus(std::uint32_t& bits) override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return errno;
    bits = 0;
    if (lines & TIOCM_CTS) bits |= kModemCtsOn;
    if (lines & TIOCM_DSR) bits |= kModemDsrOn;
    if (lines & TIOCM_RNG) bits |= kModemRingOn;
    if (lines & TIOCM_CAR) bits |= kModemRlsdOn;
    return 0;
  }

  int ErrorCounters(SerialLineCounters& out) override {
    serial_icounter_struct c{};
    if (ioctl(fd_, TIOCGICOUNT, &c) != 0) return errno;
    out.frame = static_cast<std::uint32_t>(c.frame);
    out.overrun = static_cast<std::uint32_t>(c.overrun);
    out.parity = static_cast<std::uint32_t>(c.parity);
    out.breaks = static_cast<std::uint32_t>(c.brk);
    out.bufferOverrun = static_cast<std::uint32_t>(c.buf_overrun);
    return 0;
  }

  int OutputPending(std::size_t& bytes) override {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return errno;
    bytes = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    // The line status register tells whether the last character has left the wire; drivers
    // without it (USB adapters, pseudo-terminals) only have the queue.
    unsigned int lsr = 0;
    // Example: a queue of 0 with TEMT clear means a character is still shifting out, so 1 byte is
    // reported. If this ioctl fails, the queue count stands.
    if (bytes == 0 && ioctl(fd_, TIOCSERGETLSR, &lsr) == 0 && (lsr & TIOCSER_TEMT) == 0) bytes = 1;
    return 0;
  }

  int SetKernelRs485(bool on) override {
    if (!on) {
      // When the mode was never read or never changed, switching it off is a no-op that returns 0.
      if (!haveSavedRs485_ || !changedRs485_) return 0;
      changedRs485_ = false;
      return IoctlResult(ioctl(fd_, TIOCSRS485, &savedRs485_));
    }
    if (!haveSavedRs485_) return ENOTTY;
    // Starting from the saved configuration keeps the driver's other fields. RTS is then raised
    // during sending and dropped afterwards, with no added delays.
    serial_rs485 conf = savedRs485_;
    conf.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    conf.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
    conf.delay_rts_before_send = 0;
    conf.delay_rts_after_send = 0;
    if (ioctl(fd_, TIOCSRS485, &conf) != 0) return errno;
    changedRs485_ = true;
    return 0;
  }

 private:
  int SetBit(int bit, bool on) { return IoctlResult(ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit)); }

  int fd_;
  serial_rs485 savedRs485_{};
  bool haveSavedRs485_ = false;
  bool changedRs485_ = false;
};

}  // namespace

std::unique_ptr<SerialLines> MakeTtyLines(int fd) { return std::make_unique<TtyLines>(fd); }

}  // namespace platform
