/*
 * Implements the serial driver on a platform::SerialPort. OpenDevice builds a port from the lines
 * factory, opens and purges it, and only then keeps it in port_. Open programs the line and
 * per-byte time-outs from the stored parameters. ReadBytes and WriteBytes move data through port_
 * and log it; a short read is classified by the port's error flags, and a failed transfer throws
 * EMox after a flush that cannot throw. The line-parameter setters cycle an open port through the
 * virtual Close and Open, and CheckSerial refuses every serial call in Ethernet mode.
 */
#include "comm/driver/asc_drv.h"

#include <algorithm>
#include <cerrno>

#include "comm/driver/os_platform.h"
#include "comm/status/driver_status.h"

namespace {

// Requested counts are clamped into 0..32767 before reaching the port, so a negative *count reads
// nothing.
constexpr std::int32_t kMaxReadCount = 32767;

// The read status of a short read, by the line's error flags, highest priority first.
int ShortReadStatus(std::uint32_t flags) {
  // The first matching flag wins, so a read with both parity and framing errors reports
  // kMoxRxParity; with no flag set the wait simply ran out.
  if (flags & platform::kLineTxFull) return kMoxBufferFull;
  if (flags & platform::kLineParity) return kMoxRxParity;
  if (flags & platform::kLineRxOver) return kMoxRxBufferOverflow;
  if (flags & platform::kLineOverrun) return kMoxRxOverrun;
  if (flags & platform::kLineFrame) return kMoxRxFraming;
  if (flags & platform::kLineIoError) return kMoxDriverIoFail;
  return kMoxTimeout;
}

// The failure of opening the port's device by its errno. A serial device without its
// hardware answers EIO or ENXIO; a path without a device, ENOENT or ENODEV.
int OpenFailure(int err) {
  // Any other errno, such as one for a device already taken, falls through to kMoxPortNotFound.
  if (err == ENOTTY) return kMoxDriverCapabilities;
  if (err == ENOENT || err == ENODEV || err == ENXIO || err == EIO) return kMoxDeviceMissing;
  return kMoxPortNotFound;
}

}  // namespace

TAscDrv::TAscDrv() {
  std::int32_t versionCode = 0;
  // A failed platform query is not thrown here; it is remembered, and every later OpenDevice
  // refuses with kMoxDriverNotSupported.
  if (GetOsPlatform(&platform_, &versionCode) != 0) startupError_ = kMoxDriverNotSupported;
}

TAscDrv::~TAscDrv() {
  if (log_.Logging()) log_.SetLogMode(0);
  // In Ethernet mode SetEthernetMode already released the device, so only a serial driver closes
  // it here.
  if (!ethernet_) {
    CloseDevice();
    open_ = false;
  }
}

void TAscDrv::CheckSerial() const {
  if (ethernet_) throw EMox(kMoxEthernetNotCom, 0);
}

void TAscDrv::CheckPortHandle() const {
  CheckSerial();
  if (!HasPortHandle()) throw EMox(kMoxDriverNotOpen, 0);
}

void TAscDrv::OpenDevice(int port) {
  CheckSerial();
  if (startupError_ != 0) throw EMox(kMoxDriverNotSupported, 0);
  if (port < 1 || port > 256) throw EMox(kMoxInvalidPort, 0);
  // A device already held is released first; the new one is stored only after both open and purge
  // succeed, so a failure leaves port_ empty.
  CloseDevice();
  auto device = std::make_unique<platform::SerialPort>(linesFactory_);
  if (int err = device->Open(platform::ComDevicePath(port)); err != 0)
    throw EMox(OpenFailure(err), err);
  if (int err = device->Purge(); err != 0) throw EMox(kMoxOpenFailed, err);  // closes the device
  port_ = std::move(device);
}

void TAscDrv::CloseDevice() {
  if (port_) port_->Close();
  port_.reset();
}

void TAscDrv::Open() {
  CheckSerial();
  if (open_) return;
  OpenDevice(portNumber_);
  platform::SerialSettings s;
  s.baud = baud_;
  s.dataBits = dataBits_;
  s.parity = parity_;
  s.stopBits = stopBits_;
  s.ctsFlow = modem_;
  s.rts = modem_;
  // On platform 2 RS-485 gets no RTS toggling from the port; there WriteBytes clears RTS itself
  // after a failed write.
  s.rtsToggle = rs485_ && platform_ != 2;
  rts_ = modem_;

  // Per-byte time-out: twice the character time, so a frame's read time grows with its length.
  int bits = dataBits_ + stopBits_ + 2 + (parity_ != 0 ? 1 : 0);
  float c = (1000.0f / static_cast<float>(baud_ > 0 ? baud_ : 1)) * static_cast<float>(bits);
  platform::SerialTimeouts t;
  t.readInterval = 100;
  t.readMultiplier = t.writeMultiplier = static_cast<std::uint32_t>(c * 2.0f + 0.5f);
  t.readConstant = t.writeConstant = 150;

  // A non-positive baud rate or a refused configuration closes the device again, so open_ stays
  // false and no half-programmed port is kept.
  if (baud_ <= 0 || port_->Configure(s) != 0) {
    CloseDevice();
    throw EMox(kMoxOpenFailed, 0);
  }
  port_->SetTimeouts(t);
  open_ = true;
}

void TAscDrv::Close() {
  if (ethernet_) return;
  CloseDevice();
  open_ = false;
}

void TAscDrv::SetPortOpen(bool open) {
  CheckSerial();
  // This routes through the virtual Open and Close, so a derived driver adds its own steps, such
  // as dialling or hanging up.
  if (open_ == open) return;
  if (open)
    Open();
  else
    Close();
}

void TAscDrv::ResetPort() {
  CheckSerial();
  // A closed port stays closed; only an open one is cycled.
  if (!open_) return;
  Close();
  Open();
}

void TAscDrv::FlushAfterFailure() noexcept {
  try {
    FlushPort();
  } catch (const EMox&) {
    // The failure being reported matters more than the one of the flush.
  }
}

int TAscDrv::ReadBytes(void* buffer, std::int32_t* count) {
  CheckPortHandle();
  std::size_t wanted = static_cast<std::size_t>(std::clamp(*count, 0, kMaxReadCount));
  std::size_t got = 0;
  if (int err = port_->Read(buffer, wanted, got); err != 0) {
    FlushAfterFailure();
    throw EMox(kMoxReadFrameError, err);
  }
  int status = 0;
  // The error flags are taken only when fewer bytes came; a full read returns 0 without reading
  // them.
  if (got != wanted) {
    std::uint32_t flags = 0;
    if (int err = port_->TakeLineErrors(flags); err != 0) throw EMox(kMoxDriverFail, err);
    status = ShortReadStatus(flags);
  }
  *count = static_cast<std::int32_t>(got);
  LogTraffic(static_cast<const std::uint8_t*>(buffer), got, 'R', status);
  return status;
}

int TAscDrv::WaitSilence(int ms) {
  SetReadWriteTimeouts(ms, -1);
  std::uint8_t byte;
  std::int32_t one = 1;
  // Any other status, whether a byte came or a line error occurred, counts as not silent; the byte
  // read is dropped.
  return ReadBytes(&byte, &one) == kMoxTimeout ? 0 : -1;
}

int TAscDrv::WriteBytes(const void* buffer, std::int32_t* count) {
  CheckPortHandle();
  // A zero or negative count reports nothing written without touching the port.
  if (*count <= 0) {
    *count = 0;
    return 0;
  }
  std::size_t put = 0;
  if (int err = port_->Write(buffer, static_cast<std::size_t>(*count), put); err != 0) {
    FlushAfterFailure();
    if (platform_ == 2 && (radio_ || rs485_)) {
      try {
        // A failure to clear RTS is swallowed, so the caller sees the write failure.
        SetRts(false);
      } catch (const EMox&) {
      }
    }
    throw EMox(kMoxWriteFailed, err);
  }
  LogTraffic(static_cast<const std::uint8_t*>(buffer), put, 'W', 0);
  // On a partial write *count receives the bytes that left, together with kMoxFrameTxTimeout.
  int status = put < static_cast<std::size_t>(*count) ? kMoxFrameTxTimeout : 0;
  *count = static_cast<std::int32_t>(put);
  return status;
}

void TAscDrv::SetReadWriteTimeouts(int readConstant, int writeConstant) {
  CheckPortHandle();
  platform::SerialTimeouts t = port_->Timeouts();
  // -1 keeps the value; other negative values would be endless waits, so they count as 0.
  if (readConstant != -1) t.readConstant = static_cast<std::uint32_t>(std::max(readConstant, 0));
  if (writeConstant != -1) t.writeConstant = static_cast<std::uint32_t>(std::max(writeConstant, 0));
  port_->SetTimeouts(t);
}

platform::SerialTimeouts TAscDrv::Timeouts() const {
  return port_ ? port_->Timeouts() : platform::SerialTimeouts{};
}

void TAscDrv::EscapeFunction(int code) {
  CheckPortHandle();
  int err;
  switch (code) {
    case kEscapeSetRts: err = port_->SetRts(true); break;
    case kEscapeClearRts: err = port_->SetRts(false); break;
    case kEscapeSetDtr: err = port_->SetDtr(true); break;
    case kEscapeClearDtr: err = port_->SetDtr(false); break;
    // An unknown escape code becomes EINVAL and so is thrown as kMoxDriverFail.
    default: err = EINVAL; break;
  }
  if (err != 0) throw EMox(kMoxDriverFail, err);
}

void TAscDrv::WaitEvent(std::int32_t* mask) {
  CheckPortHandle();
  std::size_t pending = 0;
  if (port_->OutputPending(pending) != 0) pending = 0;
  const platform::SerialTimeouts t = port_->Timeouts();
  // With writeMultiplier 2, 100 bytes pending and writeConstant 150, the limit is 350 ms; with
  // nothing pending one byte is assumed, giving 152 ms. The limit is computed in 64 bits and
  // capped so it fits the 32-bit wait.
  std::uint64_t limit = std::uint64_t{t.writeMultiplier} * std::max<std::size_t>(pending, 1) + t.writeConstant;
  std::uint32_t seen = 0;
  if (port_->WaitEvents(static_cast<std::uint32_t>(*mask), seen,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, 0x7FFFFFFF))) != 0)
    throw EMox(kMoxDriverFail, 0);
  *mask = static_cast<std::int32_t>(seen);
}

void TAscDrv::FlushPort() {
  CheckPortHandle();
  std::uint32_t flags = 0;
  port_->TakeLineErrors(flags);
  // A break can leave the driver's line state changed: put back what Open programmed.
  if (flags & platform::kLineBreak) port_->RestoreProgrammedState();
  if (port_->Purge() != 0) throw EMox(kMoxDriverFail, 0);
}

void TAscDrv::GetModemStatus(std::uint32_t* status) {
  CheckPortHandle();
  if (int err = port_->ModemStatus(*status); err != 0) throw EMox(kMoxModemLinesFail, err);
}

void TAscDrv::SetRts(bool on) {
  CheckSerial();
  // The requested level is recorded before EscapeFunction checks the port and drives the line.
  rts_ = on;
  EscapeFunction(on ? kEscapeSetRts : kEscapeClearRts);
}

void TAscDrv::SetDtr(bool on) {
  CheckSerial();
  dtr_ = on;
  EscapeFunction(on ? kEscapeSetDtr : kEscapeClearDtr);
}

template <typename T>
void TAscDrv::ChangeLineParameter(T& field, T value) {
  CheckSerial();
  // An equal value does nothing, so it never reopens the port. On a closed port the value is only
  // stored and takes effect at the next Open.
  if (field == value) return;
  field = value;
  if (open_) {
    SetPortOpen(false);
    SetPortOpen(true);
  }
}

void TAscDrv::SetRadio(bool on) { ChangeLineParameter(radio_, on); }
void TAscDrv::SetRs485(bool on) { ChangeLineParameter(rs485_, on); }
void TAscDrv::SetModem(bool on) { ChangeLineParameter(modem_, on); }
void TAscDrv::SetBaud(int baud) { ChangeLineParameter(baud_, baud); }
void TAscDrv::SetDataBits(int bits) { ChangeLineParameter(dataBits_, bits); }
void TAscDrv::SetPortNumber(int port) { ChangeLineParameter(portNumber_, port); }
void TAscDrv::SetParity(int parity) { ChangeLineParameter(parity_, parity); }
void TAscDrv::SetStopBits(int stopBits) { ChangeLineParameter(stopBits_, stopBits); }

void TAscDrv::SetEthernetMode(bool on) {
  if (on == ethernet_) return;
  // Only switching on releases the serial device; switching off leaves the port closed until Open.
  if (on && !ethernet_) {
    CloseDevice();
    open_ = false;
  }
  ethernet_ = on;
}
