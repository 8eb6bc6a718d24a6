#include "tests/comm/scripted_station_fixture.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

std::string ReplyFrame(std::uint8_t address, std::uint8_t status, const std::string& data) {
  std::string frame;
  frame += '\x5A';
  frame += static_cast<char>(address);
  frame += static_cast<char>(data.size());
  frame += static_cast<char>(status);
  frame += data;
  unsigned sum = 0;
  for (std::size_t i = 1; i < frame.size(); ++i) sum += static_cast<unsigned char>(frame[i]);
  sum = ~sum & 0xFFFF;
  frame += static_cast<char>(sum & 0xFF);
  frame += static_cast<char>(sum >> 8);
  return frame;
}

ScriptedStation::ScriptedStation(PtyPair& pty) : pty_(pty) { thread_ = std::thread([this] { Run(); }); }

ScriptedStation::~ScriptedStation() {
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

void ScriptedStation::Run() {
  std::string pending;
  while (!stop_) {
    pollfd p{pty_.Master(), POLLIN, 0};
    if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      char buf[512];
      ssize_t n = read(pty_.Master(), buf, sizeof buf);
      if (n > 0) {
        pty_.Trace().Add("drv>", std::string(buf, static_cast<std::size_t>(n)));
        pending.append(buf, static_cast<std::size_t>(n));
      }
    }
    for (;;) {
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
      if (pending.size() < 3) break;
      std::size_t length = static_cast<unsigned char>(pending[2]) + 6u;
      if (pending.size() < length) break;
      std::string frame = pending.substr(0, length);
      pending.erase(0, length);
      StationAnswer answer{ReplyFrame(static_cast<std::uint8_t>(frame[1]), 0)};
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(frame);
        if (!script_.empty()) {
          answer = script_.front();
          script_.pop_front();
        }
      }
      if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
      if (answer.gapMs <= 0) {
        if (!answer.bytes.empty()) pty_.WriteFar(answer.bytes);
      } else {
        for (char c : answer.bytes) {
          pty_.WriteFar(std::string(1, c));
          std::this_thread::sleep_for(std::chrono::milliseconds(answer.gapMs));
        }
      }
      ++answersSent_;
    }
  }
}

TCommConfig SerialLinkConfig(int port) {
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
