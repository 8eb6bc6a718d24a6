#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The serial driver's traffic log: text collected in a fixed buffer while logging is on and
// written to a file when it is switched off. Modes: 0 off, 1 write a new file, 2 append.
// The log stays off unless a buffer and a file name are given.
class TrafficLog {
 public:
  ~TrafficLog();

  // A buffer of `size` bytes (0 removes it) and the file that receives the log.
  void SetBuffer(std::size_t size);
  void SetFileName(const std::string& name) { fileName_ = name; }

  // 1 and 2 empty the buffer; 0 after 1 or 2 writes the file (silently skipped when it
  // cannot be opened).
  void SetLogMode(int mode);
  int LogMode() const { return mode_; }
  bool Logging() const { return mode_ == 1 || mode_ == 2; }

  // Appends when it fits; a text that does not fit is dropped and the log takes nothing more
  // until it is emptied.
  void LogText(const std::string& text);
  void LogMarker(const std::string& text);
  void LogByte(std::uint8_t byte);
  // One block of traffic: a time-stamped direction line when the direction changed, the
  // bytes in hex, and "Ret: <status>" for a failure.
  void LogTraffic(const std::uint8_t* data, std::size_t count, char direction, int status);

  // The text collected so far.
  std::string Text() const;

 private:
  void WriteFile(int mode) const;

  int mode_ = 0;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  char lastDirection_ = '?';
  std::string fileName_;
};
