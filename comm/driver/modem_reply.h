#pragma once
#include <cstddef>
#include <string>

#include "shared/status_code.h"

// A modem reply line turned into its status. Numeric replies: 0 is success (returned as 0),
// 1..9 give kModemOk + n, 10 and above kModemConnect (CONNECT at a rate); a line that starts
// with a digit, sign, punctuation or a character above 127 but is no number (negative numbers
// included) gives kModemUnknownReply. Word replies: "OK" gives 0, any other word kModemError
// (ERROR).
StatusCode ModemReplyStatus(const std::string& line);

// Collects one reply line from the bytes the modem sends back, skipping the echo of the
// command: while the echo lasts each byte is compared with the next byte of the command, and
// the first difference or the end of the command ends it. CR and LF are not stored; the line
// ends at a CR that follows at least one stored character.
class ModemReplyLine {
 public:
  ModemReplyLine(std::string command, std::size_t maxStored)
      : command_(std::move(command)), maxStored_(maxStored) {}

  // Takes one byte; true once the line is complete.
  bool Add(char c);
  const std::string& Text() const { return text_; }

 private:
  std::string command_;
  std::size_t maxStored_;
  std::size_t echoPos_ = 0;
  bool echo_ = true;
  std::string text_;
};
