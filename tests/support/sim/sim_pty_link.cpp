/*
 * Serves a simulated station on the master end of a pseudo-terminal; the host opens the slave end.
 * The serving thread polls the master and answers frames through SimLink::Received. While chatter
 * is on, it writes a noise byte each time the poll times out with nothing to read. Each read first
 * compares the rate the host set on the slave with the station's own rate. On a mismatch the bytes
 * are traced as garbled and any partial frame is forgotten.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tests/support/raw_pty.h"
#include "tests/support/sim/sim_link.h"

namespace {

// The station on the master side of a pseudo-terminal; the slave stands in for COMn.
class PtyLink final : public SimLink {
 public:
  PtyLink(SimStation& station, int comNumber) : SimLink(station, "pty"), pty_(comNumber) {
    name_ = pty_.SlavePath();
    Start();
  }

  ~PtyLink() override { Stop(); }

 private:
  void Serve() override {
    Stream stream;
    auto send = [this](const std::uint8_t* b, std::size_t n) { return Write(b, n); };
    for (;;) {
      std::vector<pollfd> fds{{pty_.Master(), POLLIN, 0}};
      int chatter = station_.ChatterMs();
      // The chatter interval doubles as the poll timeout, and -1 waits without limit; a failed
      // Wait ends the thread.
      if (!Wait(fds, chatter > 0 ? chatter : -1)) return;
      if (!(fds[0].revents & POLLIN)) {
        // Read again, because chatter may have been switched off during the wait.
        if (station_.ChatterMs() > 0) {
          static constexpr std::uint8_t kNoise = 0xFF;
          station_.Trace().Add(channel_, '>', &kNoise, 1);
          Write(&kNoise, 1);
        }
        continue;
      }
      std::uint8_t buf[512];
      ssize_t n = read(pty_.Master(), buf, sizeof buf);
      // Read errors and empty reads are ignored and polling resumes.
      if (n <= 0) continue;
      int line = LineBaud(), own = station_.LineBaud();
      // A station rate of 0 skips the comparison, so any line rate is accepted.
      if (own != 0 && line != own) {
        station_.Trace().Add(channel_, '<', buf, static_cast<std::size_t>(n));
        station_.Trace().Note(channel_, "garbled: line at " + std::to_string(line) + " baud, station at " +
                                            std::to_string(own));
        stream.reader.Reset();
        continue;
      }
      Received(stream, buf, static_cast<std::size_t>(n), send);
    }
  }

  // The rate the host set on the line, in baud (0 when unknown).
  int LineBaud() const {
    static const std::pair<speed_t, int> kRates[] = {{B300, 300},     {B600, 600},     {B1200, 1200},
                                                     {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                                                     {B19200, 19200}, {B38400, 38400}, {B57600, 57600},
                                                     {B115200, 115200}};
    termios t{};
    // The output speed of the slave is looked up in the table; a failed tcgetattr or a speed code
    // not listed gives 0.
    if (tcgetattr(pty_.Slave(), &t) != 0) return 0;
    speed_t s = cfgetospeed(&t);
    for (const auto& [code, baud] : kRates)
      if (code == s) return baud;
    return 0;
  }

  // Loops until all n bytes are written. On EAGAIN, EINTR or a zero-byte write it waits up to 100
  // ms for room and tries again. It gives up on any other error or a failed Wait.
  bool Write(const std::uint8_t* b, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      ssize_t w = write(pty_.Master(), b + done, n - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        std::vector<pollfd> fds{{pty_.Master(), POLLOUT, 0}};
        if (!Wait(fds, 100)) return false;
      }
    }
    return true;
  }

  RawPty pty_;
};

}  // namespace

std::unique_ptr<SimLink> MakePtyLink(SimStation& station, int comNumber) {
  return std::make_unique<PtyLink>(station, comNumber);
}
