/*
 * Keeps lines of traffic as hex bytes and free-form notes for a test to print, under a mutex,
 * echoing each to stderr when K7T_SIM_TRACE is on.
 */
#include "tests/support/sim/sim_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool TraceOn() {
  const char* v = std::getenv("K7T_SIM_TRACE");
  // Any non-empty value other than "0" turns the echo on.
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

constexpr std::size_t kKeptLines = 4000;

}  // namespace

SimTrace::SimTrace() : echo_(TraceOn()) {}

void SimTrace::Add(const std::string& channel, char direction, const std::uint8_t* bytes, std::size_t count) {
  std::string line = channel + direction;
  char b[4];
  for (std::size_t i = 0; i < count; ++i) {
    // Three characters plus NUL fit b: byte 0x5A becomes " 5A".
    std::snprintf(b, sizeof b, " %02X", bytes[i]);
    line += b;
  }
  Keep(std::move(line));
}

void SimTrace::Note(const std::string& channel, const std::string& text) { Keep(channel + ": " + text); }

void SimTrace::Keep(std::string line) {
  if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
  std::lock_guard lock(mutex_);
  // A station that serves for hours keeps only its recent traffic.
  if (lines_.size() >= kKeptLines) lines_.erase(lines_.begin(), lines_.begin() + kKeptLines / 2);
  lines_.push_back(std::move(line));
}

std::string SimTrace::Text() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

void SimTrace::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}
