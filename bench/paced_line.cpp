/*
 * Runs the paced line on its own thread: it waits on the pty master and a stop pipe, reads host
 * bytes in Take and writes due reply bytes in Deliver. Take charges each host byte one byte time
 * on the wire, hands each whole frame to the station and queues every reply byte one byte time
 * after the one before it. Deliver adds delivered bytes to the latest exchange. exchanges_ and
 * garbled_ are shared with readers under mutex_; lineFree_, toHost_ and next_ belong to the line
 * thread. The destructor ends the thread through the stop pipe.
 */
#include "bench/paced_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "tests/support/sim/sim_station.h"

namespace {

// Speed codes missing from the table give 0, which never equals baud_, so bytes sent at such a
// rate count as garbled.
int BaudOf(speed_t s) {
  static const std::pair<speed_t, int> kRates[] = {{B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},
                                                   {B4800, 4800},   {B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                                                   {B57600, 57600}, {B115200, 115200}};
  for (const auto& [code, baud] : kRates)
    if (code == s) return baud;
  return 0;
}

}  // namespace

PacedLine::PacedLine(SimStation& station, int baud, int com)
    : station_(station),
      baud_(baud),
      byteTime_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / baud))),
      pty_(com) {
  if (pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
  thread_ = std::thread([this] { Run(); });
  sched_param priority{};
  priority.sched_priority = 10;
  // If SCHED_FIFO is refused, the thread keeps normal priority and realTime_ stays false.
  realTime_ = pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &priority) == 0;
}

PacedLine::~PacedLine() {
  char b = 1;
  // The join happens only when the stop byte was written, because the thread leaves its loop only
  // on that byte.
  if (write(stop_[1], &b, 1) == 1 && thread_.joinable()) thread_.join();
  for (int fd : stop_)
    if (fd >= 0) close(fd);
}

double PacedLine::WireSeconds(const std::vector<Exchange>& exchanges, std::size_t first, std::size_t end) const {
  std::size_t bytes = 0;
  // For example, an 8-byte request and a 246-byte reply at 9600 baud give 254 × 10/9600 ≈ 0.265 s.
  for (std::size_t i = first; i < end && i < exchanges.size(); ++i)
    bytes += exchanges[i].request.size() + exchanges[i].replyBytes;
  return static_cast<double>(bytes) * ByteSeconds();
}

std::vector<PacedLine::Exchange> PacedLine::Exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

std::size_t PacedLine::Garbled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return garbled_;
}

int PacedLine::HostRate() const {
  termios t{};
  return tcgetattr(pty_.Slave(), &t) == 0 ? BaudOf(cfgetospeed(&t)) : 0;
}

void PacedLine::Run() {
  // Wake-ups a byte time apart want a timer that is not rounded up by tens of microseconds.
  prctl(PR_SET_TIMERSLACK, 1UL);
  pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
  for (;;) {
    timespec wait{};
    timespec* timeout = nullptr;
    // With no reply byte pending, ppoll waits without a time-out until the host writes or the line
    // is stopped.
    if (next_ < toHost_.size()) {
      const auto ns = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(toHost_[next_].due - Clock::now()).count());
      wait.tv_sec = static_cast<time_t>(ns / 1000000000);
      wait.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &wait;
    }
    if (ppoll(fds, 2, timeout, nullptr) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) Take(Clock::now());
    Deliver();
  }
}

// The host's bytes go on the wire behind whatever is on it; each whole request is answered
// when its last byte is through, and the reply follows on the wire.
void PacedLine::Take(Clock::time_point now) {
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t n = read(pty_.Master(), buf, sizeof buf);
    if (n <= 0) return;
    // The rate is checked on every read, so garbled bytes never reach the exchanges or the
    // station.
    if (HostRate() != baud_) {
      std::lock_guard<std::mutex> lock(mutex_);
      garbled_ += static_cast<std::size_t>(n);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // replied_ starts true, so the first host byte opens the first exchange; after any reply
      // byte, the next host byte opens a new one.
      if (replied_) {
        exchanges_.push_back({{}, now, 0, {}});
        replied_ = false;
      }
      exchanges_.back().request.insert(exchanges_.back().request.end(), buf, buf + n);
    }
    // Host bytes queue behind what is already on the wire: with the line idle, 8 bytes at 9600
    // baud leave it busy for 8.3 ms from now.
    lineFree_ = std::max(now, lineFree_) + n * byteTime_;
    requests_.Feed(buf, static_cast<std::size_t>(n));
    simframe::Bytes frame;
    while (requests_.Next(frame)) {
      // The station's faults spoil its replies on the wire; a late one leaves its delay after
      // the request is through, when the line is free.
      const SimAnswer answer = station_.AnswerOnLine(frame);
      if (answer.fault && answer.fault->kind == SimFault::Kind::Late)
        lineFree_ = std::max(lineFree_, now + std::chrono::milliseconds(answer.fault->delayMs));
      for (std::uint8_t byte : WireReply(answer)) {
        lineFree_ += byteTime_;
        toHost_.push_back({byte, lineFree_});
      }
    }
  }
}

// Hands the host every reply byte whose time on the wire is over.
void PacedLine::Deliver() {
  const Clock::time_point now = Clock::now();
  std::uint8_t out[4096];
  std::size_t count = 0;
  while (next_ + count < toHost_.size() && count < sizeof out && toHost_[next_ + count].due <= now) {
    out[count] = toHost_[next_ + count].byte;
    ++count;
  }
  if (count > 0) {
    ssize_t n = write(pty_.Master(), out, count);
    if (n > 0) {
      // After a partial write only the bytes written are counted; the rest is retried on the next
      // pass.
      next_ += static_cast<std::size_t>(n);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!exchanges_.empty()) {
        exchanges_.back().replyBytes += static_cast<std::size_t>(n);
        exchanges_.back().answered = Clock::now();
        replied_ = true;
      }
    }
  }
  // Clearing the queue once all of it is delivered keeps it from growing over a long run.
  if (next_ == toHost_.size()) {
    toHost_.clear();
    next_ = 0;
  }
}
