#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "comm/driver/emox.h"
#include "comm/driver/traffic_log.h"
#include "platform/serial_port.h"

// Escape codes of EscapeFunction.
constexpr int kEscapeSetRts = 3;
constexpr int kEscapeClearRts = 4;
constexpr int kEscapeSetDtr = 5;
constexpr int kEscapeClearDtr = 6;

// Port events of WaitEvent (the values of platform::kEvent*).
constexpr std::int32_t kEvRxChar = 0x01;
constexpr std::int32_t kEvTxEmpty = 0x04;
constexpr std::int32_t kEvCts = 0x08;
constexpr std::int32_t kEvRlsd = 0x20;

// The serial driver below the Mox link layer: owns one serial port ("COMn"), programs its
// line, flow control and time-outs, moves bytes with time-outs, classifies short reads by
// the line's error flags, drives RTS and DTR and can keep a traffic log. Every failure is
// thrown as EMox; short reads and writes are returned as statuses. In Ethernet mode the
// object only holds the Ethernet channels (see TAscModemDrv) and refuses every serial
// operation with kMoxEthernetNotCom.
//
// One thread creates, uses and destroys a driver; it takes no lock.
class TAscDrv {
 public:
  TAscDrv();
  virtual ~TAscDrv();
  TAscDrv(const TAscDrv&) = delete;
  TAscDrv& operator=(const TAscDrv&) = delete;

  // Opens COM`port` for exclusive use, saving the state it is found in. Throws kMoxEthernetNotCom,
  // kMoxDriverNotSupported, kMoxInvalidPort (port outside 1..256), kMoxPortNotFound (missing or
  // taken), kMoxDriverCapabilities (no serial device), kMoxOpenFailed.
  void OpenDevice(int port);
  // Puts the saved state back and releases the device; nothing when it is not open.
  void CloseDevice();

  // Opens the port and programs it from the line parameters; nothing when already open.
  virtual void Open();
  // Closes the port; nothing in Ethernet mode.
  virtual void Close();
  void SetPortOpen(bool open);
  // Close and Open of an open port.
  void ResetPort();

  // Reads up to *count bytes (at most 32767). *count receives the number read; the result is 0 when
  // all came, else kMoxBufferFull, kMoxRxParity, kMoxRxBufferOverflow, kMoxRxOverrun,
  // kMoxRxFraming, kMoxDriverIoFail by the line's error flags, or kMoxTimeout when the time ran
  // out. A failing read throws kMoxReadFrameError after a flush.
  int ReadBytes(void* buffer, std::int32_t* count);
  // 0 when nothing arrives within `ms` (which stays the read time-out), -1 otherwise.
  int WaitSilence(int ms);
  // Writes *count bytes; *count receives the number written; kMoxFrameTxTimeout when not all left
  // in time. A failing write throws kMoxWriteFailed after a flush.
  int WriteBytes(const void* buffer, std::int32_t* count);
  // The constant parts of the read and write time-outs in ms; -1 keeps the current one.
  void SetReadWriteTimeouts(int readConstant, int writeConstant);
  void EscapeFunction(int code);
  // Waits for one of the events in *mask; *mask receives the events seen. The wait lasts at
  // most as long as writing what is still queued may take, and a wait that sees nothing
  // leaves *mask 0.
  void WaitEvent(std::int32_t* mask);
  // Takes the line's error flags, writes the programmed line state back after a break, and
  // discards what waits in both directions.
  void FlushPort();
  // platform::kModem* bits (CTS 0x10, DSR 0x20, ring 0x40, carrier 0x80); throws
  // kMoxModemLinesFail.
  void GetModemStatus(std::uint32_t* status);

  void SetRts(bool on);
  void SetDtr(bool on);
  // Line parameters: a change on an open port closes and reopens it (through the virtual
  // Close and Open, so a connected modem is hung up first).
  void SetRadio(bool on);
  void SetRs485(bool on);
  void SetModem(bool on);
  void SetBaud(int baud);
  void SetDataBits(int bits);
  void SetPortNumber(int port);
  void SetParity(int parity);
  void SetStopBits(int stopBits);

  // Traffic log (off unless a buffer and a file name are given).
  void SetLogBuffer(std::size_t size) { log_.SetBuffer(size); }
  void SetLogFileName(const std::string& name) { log_.SetFileName(name); }
  void SetLogMode(int mode) { log_.SetLogMode(mode); }
  void LogText(const std::string& text) { log_.LogText(text); }
  void LogMarker(const std::string& text) { log_.LogMarker(text); }
  void LogByte(std::uint8_t byte) { log_.LogByte(byte); }
  void LogTraffic(const std::uint8_t* data, std::size_t count, char direction, int status) {
    log_.LogTraffic(data, count, direction, status);
  }
  const TrafficLog& Log() const { return log_; }

  // Lines of the ports this driver opens from now on (tests put fakes here).
  void SetLinesFactory(platform::SerialPort::LinesFactory factory) { linesFactory_ = std::move(factory); }

  bool IsOpen() const { return open_; }
  bool HasPortHandle() const { return port_ && port_->IsOpen(); }
  bool EthernetMode() const { return ethernet_; }
  int Baud() const { return baud_; }
  int DataBits() const { return dataBits_; }
  int PortNumber() const { return portNumber_; }
  int Parity() const { return parity_; }
  int StopBits() const { return stopBits_; }
  bool Radio() const { return radio_; }
  bool Rs485() const { return rs485_; }
  bool Modem() const { return modem_; }
  bool RtsState() const { return rts_; }
  bool DtrState() const { return dtr_; }
  std::int32_t Platform() const { return platform_; }
  std::int32_t StartupError() const { return startupError_; }
  // The time-outs in force on the open port.
  platform::SerialTimeouts Timeouts() const;

 protected:
  // Chosen when the link is opened (TAscModemDrv::SelectTransport); a serial port that is
  // open when Ethernet is chosen is closed first.
  void SetEthernetMode(bool on);
  void SetOpenFlag(bool open) { open_ = open; }
  void CheckSerial() const;

 private:
  void CheckPortHandle() const;
  template <typename T>
  void ChangeLineParameter(T& field, T value);
  // FlushPort that cannot throw, for the failure paths of reads and writes.
  void FlushAfterFailure() noexcept;

  platform::SerialPort::LinesFactory linesFactory_;
  std::unique_ptr<platform::SerialPort> port_;  // exists while the device is open
  std::int32_t startupError_ = 0;
  int baud_ = 9600;
  int dataBits_ = 8;
  int portNumber_ = 1;
  int parity_ = 0;
  int stopBits_ = 1;
  bool radio_ = false;
  bool rs485_ = false;
  bool modem_ = false;
  bool rts_ = false;
  bool dtr_ = false;
  bool ethernet_ = false;
  TrafficLog log_;
  bool open_ = false;
  std::int32_t platform_ = 0;
};
