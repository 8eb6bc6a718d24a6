#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct BaudEntry {
  int rate;
  speed_t code;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(int rate, speed_t& code) {
  for (const auto& e : kBaudRates) {
    if (e.rate == rate) {
      code = e.code;
      return true;
    }
  }
  return false;
}

// Milliseconds left until `deadline`, rounded up; -1 for no deadline.
int MsLeft(const Clock::time_point* deadline) {
  if (deadline == nullptr) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
}

// One poll() for up to timeoutMs (negative: no limit). A signal that interrupts it does not
// start the time-out afresh: the wait goes on only for what is left of it.
int PollOne(int fd, short events, int timeoutMs, short& revents) {
  pollfd p{fd, events, 0};
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc >= 0) {
      revents = rc == 0 ? 0 : p.revents;
      return 0;
    }
    if (errno != EINTR) return errno;
    if (timeoutMs > 0) timeoutMs = MsLeft(&deadline);
  }
}

bool IsUnsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOTSUP || err == ENOSYS; }

}  // namespace

std::string ComDevicePath(int portNumber) {
  std::string name = "K7T_COM" + std::to_string(portNumber);
  if (const char* path = std::getenv(name.c_str()); path != nullptr && *path != '\0') return path;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

SerialPort::SerialPort(LinesFactory linesFactory) : linesFactory_(std::move(linesFactory)) {}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path) {
  if (fd_ >= 0) return EBUSY;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // Two locks: flock keeps out other programs that lock, TIOCEXCL every later open().
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return err;
  }
  if (!::isatty(fd) || ::tcgetattr(fd, &savedTermios_) != 0) {
    ::close(fd);
    return ENOTTY;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  int lines = 0;
  savedModemLines_ = ::ioctl(fd, TIOCMGET, &lines) == 0 ? lines : -1;
  fd_ = fd;
  lines_ = linesFactory_ ? linesFactory_(fd) : MakeTtyLines(fd);
  programmed_ = savedTermios_;
  kernelRs485_ = manualRtsToggle_ = txEmptyDue_ = false;
  haveCounters_ = lines_->ErrorCounters(lastCounters_) == 0;
  return 0;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  // Put the device back as it was found; nothing here can be mended if it fails.
  if (kernelRs485_) lines_->SetKernelRs485(false);
  ::tcflush(fd_, TCIOFLUSH);
  ::tcsetattr(fd_, TCSANOW, &savedTermios_);
  if (savedModemLines_ >= 0) {
    lines_->SetRts((savedModemLines_ & TIOCM_RTS) != 0);
    lines_->SetDtr((savedModemLines_ & TIOCM_DTR) != 0);
  }
  ::ioctl(fd_, TIOCNXCL);
  readAheadBegin_ = readAheadEnd_ = 0;
  lines_.reset();
  ::close(fd_);  // also drops the flock
  fd_ = -1;
  kernelRs485_ = manualRtsToggle_ = false;
}

int SerialPort::Configure(const SerialSettings& s) {
  if (fd_ < 0) return EBADF;
  speed_t speed;
  if (!SpeedCode(s.baud, speed) || s.dataBits < 5 || s.dataBits > 8 || s.parity < 0 || s.parity > 4)
    return EINVAL;
  termios t = programmed_;
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | PARMRK | IGNBRK | BRKINT);
  if (s.parity != 0) t.c_iflag |= INPCK;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CREAD | CLOCAL;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[s.dataBits - 5];
  switch (s.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // mark
    case 4: t.c_cflag |= PARENB | CMSPAR; break;           // space
    default: break;
  }
  if (s.stopBits != 1) t.c_cflag |= CSTOPB;
  if (s.ctsFlow) t.c_cflag |= CRTSCTS;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  programmed_ = t;
  settings_ = s;
  if (int err = ApplyTermios(); err != 0) return err;

  // Control lines: a pseudo-terminal has none, which is no reason to refuse the port.
  if (kernelRs485_ && !s.rtsToggle) {
    lines_->SetKernelRs485(false);
    kernelRs485_ = false;
  }
  manualRtsToggle_ = false;
  if (s.rtsToggle && !kernelRs485_) {
    int err = lines_->SetKernelRs485(true);
    kernelRs485_ = err == 0;
    manualRtsToggle_ = !kernelRs485_;
  }
  lines_->SetDtr(true);
  if (!kernelRs485_) lines_->SetRts(manualRtsToggle_ ? false : s.rts);
  return 0;
}

int SerialPort::ApplyTermios() {
  if (fd_ < 0) return EBADF;
  if (::tcsetattr(fd_, TCSANOW, &programmed_) != 0) return errno;
  // tcsetattr succeeds when any one change was made: check that the rate took, and mark or
  // space parity, which drivers without it drop silently. (A pseudo-terminal keeps no
  // character size or parity at all, so those are not checked.)
  termios now{};
  if (::tcgetattr(fd_, &now) != 0) return errno;
  if (::cfgetospeed(&now) != ::cfgetospeed(&programmed_) ||
      ((programmed_.c_cflag & CMSPAR) != 0 && (now.c_cflag & CMSPAR) == 0))
    return EINVAL;
  return 0;
}

int SerialPort::RestoreProgrammedState() { return ApplyTermios(); }

int SerialPort::Read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return EBADF;
  if (count == 0) return 0;
  const auto start = Clock::now();
  const std::uint64_t totalMs = std::uint64_t{timeouts_.readMultiplier} * count + timeouts_.readConstant;
  const Clock::time_point total = start + std::chrono::milliseconds(totalMs);
  Clock::time_point gap{};
  auto* out = static_cast<unsigned char*>(buffer);
  bool polledReady = false;
  while (got < count) {
    // Take what is there first; wait only when nothing is. A raw terminal answers "nothing"
    // with 0, so 0 means a hang-up only right after poll() said there was something.
    ssize_t n;
    if (std::size_t taken = TakeReadAhead(out + got, count - got); taken > 0) {
      n = static_cast<ssize_t>(taken);
    } else if (count - got >= readAhead_.size()) {
      n = ::read(fd_, out + got, count - got);
    } else {
      // A short rest: read a whole block and keep what is not asked for.
      n = ::read(fd_, readAhead_.data(), readAhead_.size());
      if (n > 0) {
        readAheadEnd_ = static_cast<std::size_t>(n);
        n = static_cast<ssize_t>(TakeReadAhead(out + got, count - got));
      }
    }
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      gap = Clock::now() + std::chrono::milliseconds(timeouts_.readInterval);
      polledReady = false;
      continue;
    }
    if (n == 0 && polledReady) return EIO;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return errno;
    // The nearer of the total deadline and the gap allowed since the last byte.
    const Clock::time_point* deadline = totalMs != 0 ? &total : nullptr;
    if (got > 0 && timeouts_.readInterval != 0 && (deadline == nullptr || gap < *deadline)) deadline = &gap;
    int waitMs = MsLeft(deadline);
    if (waitMs == 0) break;
    short revents = 0;
    if (int err = PollOne(fd_, POLLIN, waitMs, revents); err != 0) return err;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) return EIO;
    polledReady = revents != 0;
  }
  return 0;
}

std::size_t SerialPort::TakeReadAhead(unsigned char* out, std::size_t count) {
  std::size_t n = std::min(count, readAheadEnd_ - readAheadBegin_);
  std::copy_n(readAhead_.data() + readAheadBegin_, n, out);
  readAheadBegin_ += n;
  if (readAheadBegin_ == readAheadEnd_) readAheadBegin_ = readAheadEnd_ = 0;
  return n;
}

int SerialPort::WaitWritable(int timeoutMs) {
  short revents = 0;
  if (int err = PollOne(fd_, POLLOUT, timeoutMs, revents); err != 0) return err;
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) return EIO;
  return 0;
}

int SerialPort::Write(const void* data, std::size_t count, std::size_t& put) {
  put = 0;
  if (fd_ < 0) return EBADF;
  if (count == 0) return 0;
  const std::uint64_t totalMs = std::uint64_t{timeouts_.writeMultiplier} * count + timeouts_.writeConstant;
  const Clock::time_point total = Clock::now() + std::chrono::milliseconds(totalMs);
  const Clock::time_point* deadline = totalMs != 0 ? &total : nullptr;
  if (manualRtsToggle_) lines_->SetRts(true);
  const auto* in = static_cast<const unsigned char*>(data);
  int err = 0;
  while (put < count) {
    ssize_t n = ::write(fd_, in + put, count - put);
    if (n > 0) {
      put += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      err = errno;
      break;
    }
    int waitMs = MsLeft(deadline);
    if (waitMs == 0) break;
    if (err = WaitWritable(waitMs); err != 0) break;
  }
  if (put > 0) txEmptyDue_ = true;
  if (manualRtsToggle_) {
    // RTS may drop only once the last bit has left; what is still in the transmitter when
    // the time is up was not sent.
    std::size_t pending = 0;
    if (err == 0) {
      int waitMs = MsLeft(deadline);
      WaitTransmitterEmpty(waitMs < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(waitMs), pending);
    }
    lines_->SetRts(false);
    put -= std::min(put, pending);
  }
  return err;
}

int SerialPort::WaitTransmitterEmpty(std::uint32_t timeoutMs, std::size_t& pending) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const int bits = settings_.dataBits + (settings_.stopBits == 1 ? 1 : 2) + (settings_.parity != 0 ? 1 : 0) + 1;
  const double charMs = settings_.baud > 0 ? bits * 1000.0 / settings_.baud : 1.0;
  for (;;) {
    if (int err = lines_->OutputPending(pending); err != 0) {
      pending = 0;  // no way to tell: take the line as empty
      return IsUnsupported(err) ? 0 : err;
    }
    if (pending == 0) return 0;
    auto now = Clock::now();
    if (now >= deadline) return 0;
    // Sleep about as long as the queued bytes take on the wire, between 1 and 10 ms.
    auto step = std::chrono::microseconds(static_cast<long long>(std::clamp(charMs * pending, 1.0, 10.0) * 1000));
    std::this_thread::sleep_for(std::min<Clock::duration>(step, deadline - now));
  }
}

int SerialPort::Purge() {
  if (fd_ < 0) return EBADF;
  readAheadBegin_ = readAheadEnd_ = 0;
  return ::tcflush(fd_, TCIOFLUSH) == 0 ? 0 : errno;
}

int SerialPort::TakeLineErrors(std::uint32_t& flags) {
  flags = 0;
  if (fd_ < 0) return EBADF;
  SerialLineCounters now;
  int err = lines_->ErrorCounters(now);
  if (err != 0) return IsUnsupported(err) ? 0 : err;
  if (haveCounters_) {
    if (now.bufferOverrun != lastCounters_.bufferOverrun) flags |= kLineRxOver;
    if (now.overrun != lastCounters_.overrun) flags |= kLineOverrun;
    if (now.parity != lastCounters_.parity) flags |= kLineParity;
    if (now.frame != lastCounters_.frame) flags |= kLineFrame;
    if (now.breaks != lastCounters_.breaks) flags |= kLineBreak;
  }
  lastCounters_ = now;
  haveCounters_ = true;
  return 0;
}

int SerialPort::WaitEvents(std::uint32_t mask, std::uint32_t& seen, std::uint32_t timeoutMs) {
  seen = 0;
  if (fd_ < 0) return EBADF;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::uint32_t lineEvents = mask & (kEventCts | kEventDsr | kEventRlsd);
  std::uint32_t startStatus = 0;
  bool haveStatus = lineEvents != 0 && lines_->ModemStatus(startStatus) == 0;
  for (;;) {
    if ((mask & kEventTxEmpty) && txEmptyDue_) {
      // An event, not a state: reported once when what was written has left the line.
      std::size_t pending = 0;
      if (lines_->OutputPending(pending) != 0 || pending == 0) {
        seen |= kEventTxEmpty;
        txEmptyDue_ = false;
      }
    }
    if (haveStatus) {
      std::uint32_t status = 0;
      if (lines_->ModemStatus(status) == 0) {
        std::uint32_t changed = status ^ startStatus;
        if ((mask & kEventCts) && (changed & kModemCtsOn)) seen |= kEventCts;
        if ((mask & kEventDsr) && (changed & kModemDsrOn)) seen |= kEventDsr;
        if ((mask & kEventRlsd) && (changed & kModemRlsdOn)) seen |= kEventRlsd;
      }
    }
    if (mask & kEventRxChar) {
      int waiting = 0;
      if (readAheadEnd_ > readAheadBegin_ || (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0))
        seen |= kEventRxChar;
    }
    if (seen != 0) return 0;
    int left = MsLeft(&deadline);
    if (left == 0) return 0;
    // Only arriving bytes wake poll(); the lines and the transmitter are looked at every few ms.
    bool watchLines = (mask & kEventTxEmpty) || haveStatus;
    int waitMs = watchLines ? std::min(left, 5) : left;
    short revents = 0;
    if (int err = PollOne(fd_, (mask & kEventRxChar) ? POLLIN : 0, waitMs, revents); err != 0) return err;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) return EIO;
  }
}

int SerialPort::SetRts(bool on) { return fd_ < 0 ? EBADF : lines_->SetRts(on); }
int SerialPort::SetDtr(bool on) { return fd_ < 0 ? EBADF : lines_->SetDtr(on); }
int SerialPort::ModemStatus(std::uint32_t& bits) { return fd_ < 0 ? EBADF : lines_->ModemStatus(bits); }
int SerialPort::OutputPending(std::size_t& bytes) { return fd_ < 0 ? EBADF : lines_->OutputPending(bytes); }

}  // namespace platform
