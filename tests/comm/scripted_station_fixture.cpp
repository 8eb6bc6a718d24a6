/*
 * Plays the far end of a line for link-layer tests. A background thread reads bytes and cuts out
 * request frames starting at 0x5A. It records each frame and answers it with the next queued
 * StationAnswer, or with an empty success reply once the queue is empty. Queue, Requests and
 * ExtraBytes share the script, the request list and the stray bytes with that thread under one
 * mutex, while the answer count and stop flag are atomics. ReplyFrame builds checksummed replies,
 * and SerialLinkConfig turns the modem test record into a plain serial one.
 */
#include "tests/comm/scripted_station_fixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

std::string ReplyFrame(std::uint8_t address, std::uint8_t status, const std::string& data) {
  std::string frame;
  frame += '\x5A';
  frame += static_cast<char>(address);
  frame += static_cast<char>(data.size());
  frame += static_cast<char>(status);
  frame += data;
  unsigned sum = 0;
  // The checksum sums every byte after the start byte, is complemented and kept to 16 bits, and is
  // sent low byte first. For address 5, empty data and status 0, the sum 5 gives 0xFFFA, sent as
  // FA FF.
  for (std::size_t i = 1; i < frame.size(); ++i) sum += static_cast<unsigned char>(frame[i]);
  sum = ~sum & 0xFFFF;
  frame += static_cast<char>(sum & 0xFF);
  frame += static_cast<char>(sum >> 8);
  return frame;
}

std::string WithSpoiledChecksum(std::string frame, std::uint16_t flip) {
  // The last two bytes are the checksum's low and high bytes.
  frame[frame.size() - 2] = static_cast<char>(frame[frame.size() - 2] ^ (flip & 0xFF));
  frame.back() = static_cast<char>(frame.back() ^ (flip >> 8));
  return frame;
}

ScriptedStation::ScriptedStation(int fd, ByteTrace& trace, std::function<void()> hangUp)
    : fd_(fd), trace_(trace), hangUp_(std::move(hangUp)) {
  // By default, hanging up shuts the socket in both directions; the pty constructor passes its own
  // hang-up.
  if (!hangUp_) hangUp_ = [this] { shutdown(fd_, SHUT_RDWR); };
  thread_ = std::thread([this] { Run(); });
}

ScriptedStation::~ScriptedStation() {
  // Run sees stop_ within one 5 ms poll, and Write checks it each pass, so join returns promptly.
  stop_ = true;
  thread_.join();
}

void ScriptedStation::Queue(StationAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

std::vector<std::string> ScriptedStation::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string ScriptedStation::ExtraBytes() const {
  std::lock_guard lock(mutex_);
  return extra_;
}

void ScriptedStation::Write(const std::string& bytes) {
  trace_.Add("drv<", bytes);
  std::size_t done = 0;
  // Partial writes are continued. On EAGAIN, EINTR or a zero write it waits up to 100 ms for room,
  // and any other error drops the rest.
  while (done < bytes.size() && !stop_) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

void ScriptedStation::Run() {
  std::string pending;
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      char buf[512];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        trace_.Add("drv>", std::string(buf, static_cast<std::size_t>(n)));
        pending.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // A read of 0 means the peer has gone; the sleep keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a socket's peer has gone
      }
    }
    for (;;) {
      // Bytes before a start byte become extra bytes. With no start byte at all, everything
      // pending is extra and is discarded.
      std::size_t start = pending.find('\x5A');
      {
        std::lock_guard lock(mutex_);
        extra_ += pending.substr(0, start == std::string::npos ? pending.size() : start);
      }
      if (start == std::string::npos) {
        pending.clear();
        break;
      }
      pending.erase(0, start);
      // The length byte sits at index 2, so fewer than three bytes cannot be sized yet.
      if (pending.size() < 3) break;
      // A frame is 6 bytes longer than its length byte, so a length of 3 means a 9-byte frame; a
      // shorter buffer waits for more input.
      std::size_t length = static_cast<unsigned char>(pending[2]) + 6u;
      if (pending.size() < length) break;
      std::string frame = pending.substr(0, length);
      pending.erase(0, length);
      // The default answer is an empty success to the address the request named.
      StationAnswer answer{ReplyFrame(static_cast<std::uint8_t>(frame[1]), 0)};
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(frame);
        if (!script_.empty()) {
          answer = script_.front();
          script_.pop_front();
        }
      }
      // Hanging up ends the thread for good: no later request is read, and the hang-up counts as
      // an answer.
      if (answer.hangUp) {
        hangUp_();
        stop_ = true;
        ++answersSent_;
        return;
      }
      if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
      // A gap of 0 sends the whole answer at once; otherwise each byte is followed by the gap.
      if (answer.gapMs <= 0) {
        if (!answer.bytes.empty()) Write(answer.bytes);
      } else {
        for (char c : answer.bytes) {
          Write(std::string(1, c));
          std::this_thread::sleep_for(std::chrono::milliseconds(answer.gapMs));
        }
      }
      // The count rises only after the bytes are written, and silent answers count too.
      ++answersSent_;
    }
  }
}

TCommConfig SerialLinkConfig(int port) {
  // Starts from the modem record, then switches modem support off and sets serial timing.
  TCommConfig c = ModemTestConfig(port);
  c.pcpsModemSuport = 0;
  c.pcpsBaud = 115200;
  c.pcpsMoxConnectionRetry = 2;
  c.pcpsMoxConexTmo = 300;
  c.pcpsMoxComRetry = 3;
  c.pcpsMoxRespTmo = 300;
  c.pcpsMoxInterCharTmo = 200;
  return c;
}
