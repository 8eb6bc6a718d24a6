/*
 * Keeps the traffic log's text in a fixed character buffer. LogText appends while there is room,
 * always keeping one byte for a terminating null, and freezes the buffer once a text does not fit.
 * LogTraffic, LogByte and LogMarker add text only while logging is on. Switching the mode to 0
 * writes the collected text to the file, truncating it or appending according to the mode that was
 * active, and the destructor does this for a log still running.
 */
#include "comm/driver/traffic_log.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "shared/event_log.h"

TrafficLog::~TrafficLog() {
  if (Logging()) SetLogMode(0);
}

void TrafficLog::SetBuffer(std::size_t size) {
  buffer_.assign(size, '\0');
  used_ = 0;
}

void TrafficLog::SetLogMode(int mode) {
  if (mode == 1 || mode == 2) {
    std::fill(buffer_.begin(), buffer_.end(), '\0');
    used_ = 0;
  } else if (mode == 0 && Logging() && !fileName_.empty()) {
    // WriteFile gets the old mode before mode_ is overwritten, so mode 1 truncates the file and
    // mode 2 appends to it.
    WriteFile(mode_);
  }
  mode_ = mode;
}

void TrafficLog::WriteFile(int mode) const {
  std::ofstream out(fileName_, mode == 1 ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
  if (!out) return;
  out << "\n# Zorv Vantora - [" << kMakerWebAddress << "]\n# Log de dados\n\n" << Text() << "\n";
}

std::string TrafficLog::Text() const { return std::string(buffer_.data(), used_); }

void TrafficLog::LogText(const std::string& text) {
  if (buffer_.empty()) return;
  // One byte stays free for the null; used_ never goes past size - 1, so this cannot underflow.
  // With a 16-byte buffer and 10 bytes used, room is 5.
  std::size_t room = buffer_.size() - used_ - 1;
  if (text.size() <= room) {
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  } else {
    used_ = buffer_.size() - 1;  // full: nothing more until the buffer is emptied
  }
  buffer_[used_] = '\0';
}

void TrafficLog::LogMarker(const std::string& text) {
  if (Logging()) LogText(text);
}

void TrafficLog::LogByte(std::uint8_t byte) {
  if (!Logging()) return;
  char hex[8];
  // Each byte takes three characters, for example 0x0A gives "0A ".
  std::snprintf(hex, sizeof hex, "%02X ", byte);
  LogText(hex);
}

void TrafficLog::LogTraffic(const std::uint8_t* data, std::size_t count, char direction, int status) {
  if (!Logging() || count == 0) return;
  // The time stamp is written only when the direction changes, so consecutive blocks in one
  // direction run on within the same line.
  if (direction != lastDirection_) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds within the current second, 0 to 999.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char line[40];
    std::snprintf(line, sizeof line, "\n%02d:%02d:%02d:%03d > %c: ", local.tm_hour, local.tm_min,
                  local.tm_sec, ms, direction);
    LogText(line);
    lastDirection_ = direction;
  }
  for (std::size_t i = 0; i < count; ++i) LogByte(data[i]);
  if (status != 0) LogText("Ret: " + std::to_string(status));
}
