#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What crossed a simulated peer's line, one block a line, e.g. "pty< 5A 05 00 98 62 FF" for
// bytes the peer received and "pty> ..." for bytes it sent. Kept for a test to print when it
// fails; with K7T_SIM_TRACE=1 every line also goes to stderr as it happens.
class SimTrace {
 public:
  SimTrace();
  void Add(const std::string& channel, char direction, const std::uint8_t* bytes, std::size_t count);
  void Note(const std::string& channel, const std::string& text);
  std::string Text() const;
  void Clear();

 private:
  void Keep(std::string line);

  const bool echo_;  // K7T_SIM_TRACE, read once: the serving threads never touch the environment
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
