/*
 * Implements the serial test rigs. ByteTrace keeps hex lines of the byte blocks that crossed a
 * line, under a mutex. PtyPair wraps a RawPty and reads, writes and hangs up its master end,
 * recording "drv>" for bytes from the driver and "drv<" for bytes to it. FakeLines serves
 * platform::SerialLines from a shared FakeLineState, so a test both sets and observes the control
 * lines. SimulatedModem runs a thread that answers CR-ended command lines through the same pair,
 * and ModemTestConfig fills in a modem configuration record.
 */
#include "tests/comm/serial_fixture.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    // Each byte takes "XX " plus a terminator, which fits b[4]; the trailing space is dropped
    // afterwards.
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void CopyText(char* field, std::size_t size, const char* text) {
  // Zero-filling and copying at most size-1 bytes leave a terminator; longer texts are cut short.
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

}  // namespace

void ByteTrace::Add(const std::string& direction, const std::string& bytes) {
  std::string line = direction + " " + Hex(bytes);
  // When K7T_SERIAL_TRACE is set, each line is also printed live, before it is stored.
  if (std::getenv("K7T_SERIAL_TRACE") != nullptr) std::fprintf(stderr, "%s\n", line.c_str());
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::string ByteTrace::Text() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

void ByteTrace::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

PtyPair::PtyPair(int comNumber) : com_(comNumber), pty_(comNumber) {}

std::string PtyPair::ReadFar(std::size_t max, int timeoutMs) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < max) {
    // The remaining time is recomputed each pass, so a timed-out or interrupted poll keeps waiting
    // until the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{pty_.Master(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    // Never reads more than is still wanted, so at most max bytes are returned.
    ssize_t n = read(pty_.Master(), buf, std::min(sizeof buf, max - out.size()));
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  // All bytes gathered by one call go into a single trace line.
  if (!out.empty()) trace_.Add("drv>", out);
  return out;
}

bool PtyPair::ReadableNear(int timeoutMs) {
  // Polls the slave, the driver's end, for bytes the far end wrote.
  pollfd p{pty_.Slave(), POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

void PtyPair::WriteFar(const std::string& bytes) {
  trace_.Add("drv<", bytes);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(pty_.Master(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd p{pty_.Master(), POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

termios PtyPair::LineState() const {
  termios t{};
  tcgetattr(pty_.Master(), &t);
  return t;
}

void PtyPair::SetLineState(const termios& t) { tcsetattr(pty_.Master(), TCSANOW, &t); }

// Closing the master makes the driver's next read on the slave fail.
void PtyPair::HangUpFar() { pty_.Close(); }

namespace {

class FakeLines final : public platform::SerialLines {
 public:
  explicit FakeLines(std::shared_ptr<FakeLineState> s) : s_(std::move(s)) {
    std::lock_guard lock(s_->mutex);
    // One count per FakeLines, and the factory makes one per opening of the port.
    ++s_->linesCreated;
  }
  int SetRts(bool on) override {
    std::lock_guard lock(s_->mutex);
    s_->rts = on;
    s_->events.push_back(std::string("RTS ") + (on ? "1" : "0"));
    return 0;
  }
  int SetDtr(bool on) override {
    std::lock_guard lock(s_->mutex);
    s_->dtr = on;
    s_->events.push_back(std::string("DTR ") + (on ? "1" : "0"));
    return 0;
  }
  int ModemStatus(std::uint32_t& bits) override {
    std::lock_guard lock(s_->mutex);
    // A set error is returned in place of the modem bits.
    if (s_->modemStatusError != 0) return s_->modemStatusError;
    bits = s_->modemBits;
    return 0;
  }
  int ErrorCounters(platform::SerialLineCounters& out) override {
    std::lock_guard lock(s_->mutex);
    // Unsupported counters report ENOTTY, taking precedence over a set error.
    if (!s_->countersSupported) return ENOTTY;
    if (s_->countersError != 0) return s_->countersError;
    out = s_->counters;
    return 0;
  }
  int OutputPending(std::size_t& bytes) override {
    std::lock_guard lock(s_->mutex);
    bytes = s_->pendingOutput;
    return 0;
  }
  int SetKernelRs485(bool on) override {
    std::lock_guard lock(s_->mutex);
    // Without kernel RS-485 support, switching it off succeeds silently and switching it on fails
    // with ENOTTY; neither records an event.
    if (!s_->kernelRs485Supported) return on ? ENOTTY : 0;
    s_->kernelRs485 = on;
    s_->events.push_back(std::string("RS485 ") + (on ? "1" : "0"));
    return 0;
  }

 private:
  std::shared_ptr<FakeLineState> s_;
};

}  // namespace

std::shared_ptr<FakeLineState> MakeFakeLineState() { return std::make_shared<FakeLineState>(); }

platform::SerialPort::LinesFactory FakeLinesFactory(std::shared_ptr<FakeLineState> state) {
  // Each opening gets a new FakeLines on the same shared state; the port number is ignored.
  return [state](int) { return std::make_unique<FakeLines>(state); };
}

SimulatedModem::SimulatedModem(PtyPair& pty) : pty_(pty) { thread_ = std::thread([this] { Run(); }); }

SimulatedModem::~SimulatedModem() {
  stop_ = true;
  thread_.join();
}

void SimulatedModem::Answer(const std::string& command, const std::string& reply) {
  std::lock_guard lock(mutex_);
  script_[command] = reply;
}

void SimulatedModem::Say(const std::string& reply) { Reply(reply); }

std::vector<std::string> SimulatedModem::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void SimulatedModem::Reply(const std::string& reply) {
  // In numeric mode, result words become codes ended by CR, so "NO CARRIER" sends "3\r" and raw
  // lines such as "12" go out unchanged. Word mode wraps the reply in CR LF.
  static const std::map<std::string, std::string> kCodes = {
      {"OK", "0"},    {"CONNECT", "1"},     {"RING", "2"}, {"NO CARRIER", "3"},
      {"ERROR", "4"}, {"NO DIALTONE", "6"}, {"BUSY", "7"}, {"NO ANSWER", "8"}};
  // An empty reply means the modem stays silent.
  if (reply.empty()) return;
  if (numeric_) {
    auto it = kCodes.find(reply);
    pty_.WriteFar((it != kCodes.end() ? it->second : reply) + "\r");
  } else {
    pty_.WriteFar("\r\n" + reply + "\r\n");
  }
}

void SimulatedModem::Run() {
  std::string line;
  while (!stop_) {
    pollfd p{pty_.Master(), POLLIN, 0};
    // The 10 ms poll lets the thread notice stop_.
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
    char buf[256];
    ssize_t n = read(pty_.Master(), buf, sizeof buf);
    if (n <= 0) continue;
    std::string got(buf, static_cast<std::size_t>(n));
    pty_.Trace().Add("drv>", got);
    // The whole received block is echoed before any line is parsed.
    if (echo_) pty_.WriteFar(got);
    for (char c : got) {
      // Only CR ends a command, so any other character, LF included, stays in the line.
      if (c != '\r') {
        line += c;
        continue;
      }
      // Commands without a script entry get OK. The lookup and the record happen under the mutex,
      // and the reply is written outside it.
      std::string reply = "OK";
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
        if (auto it = script_.find(line); it != script_.end()) reply = it->second;
      }
      Reply(reply);
      line.clear();
    }
  }
}

TCommConfig ModemTestConfig(int port) {
  // Value initialization zeroes every field that is not set below.
  TCommConfig c{};
  c.pcpsFailFramesToReset = 20;
  c.pcpsMoxConnectionRetry = 1;
  c.pcpsMoxConexTmo = 350;
  c.pcpsMoxComRetry = 3;
  c.pcpsMoxRespTmo = 800;
  c.pcpsMoxInterCharTmo = 200;
  c.pcpsShortModemTmo = 100;
  c.pcpsModemFastResponse = 500;
  c.pcpsModemConnectTmo = 1000;
  c.pcpsModemDiscTmo = 500;
  c.M_SERVER_TMO = 5000;
  c.transport = kTransportSerial;
  c.pcpsRespThreadTmo = 3000;
  c.MAX_DATA_FRAME_LEN = 249;
  c.pcpsPort = port;
  c.pcpsBaud = 9600;
  c.pcpsStopBits = 1;
  c.pcpsDataBits = 8;
  c.pcpsModemSuport = 1;
  c.pcpsModemPort = port;
  CopyText(c.pcpsModemCheckString, sizeof c.pcpsModemCheckString, "AT");
  CopyText(c.pcpsModemResetString, sizeof c.pcpsModemResetString, "ATZ");
  CopyText(c.pcpsModemInitString, sizeof c.pcpsModemInitString, "ATV0 E0 F1 H0r");
  CopyText(c.pcpsModemDialString, sizeof c.pcpsModemDialString, "ATD");
  CopyText(c.pcpsModemExitString, sizeof c.pcpsModemExitString, "+++");
  CopyText(c.pcpsModemHangupString, sizeof c.pcpsModemHangupString, "ATH0");
  CopyText(c.pcpsModemAnswerString, sizeof c.pcpsModemAnswerString, "ATA");
  // Every plcChannel entry is set to -1 rather than left at zero.
  for (auto& p : c.plcChannel) p = -1;
  return c;
}
