#pragma once
#include <string>

// Time-stamped event lines to a log file (reopened for every line) and to a memo on screen.
// All failures are silent: a line that cannot be written is lost.

// Where an event line goes on screen; the forms adapt their memo widget to it.
class LogMemo {
 public:
  virtual ~LogMemo() = default;
  virtual void AddLine(const std::string& line) = 0;
};

void LogOpen(const std::string& fileName, const std::string& title, bool closeAfterWrite);
void LogCreate(const std::string& fileName, const std::string& title, bool closeAfterWrite);
void LogToMemo(const std::string& text, LogMemo* memo);
void LogToFile(const std::string& text);
void LogEvent(const std::string& text, LogMemo* memo);

// "dd/mm/yyyy hh:nn:ss: text" for the current local time.
std::string FormatEventLine(const std::string& text);

// The maker's web address written into every log header.
extern const char* const kMakerWebAddress;

// Puts the unit back to its start state (logging off); for tests.
void LogReset();
