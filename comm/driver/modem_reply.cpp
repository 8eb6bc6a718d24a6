#include "comm/driver/modem_reply.h"

#include <cerrno>
#include <cstdlib>

#include "comm/status/driver_status.h"

namespace {

// The whole text as a decimal number (blanks before it allowed), else -1.
long ReplyNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(begin, &end, 10);
  if (end == begin || *end != '\0' || errno == ERANGE) return -1;
  return n;
}

}  // namespace

StatusCode ModemReplyStatus(const std::string& line) {
  StatusCode status;
  unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
  if (first <= '9' || first > 127) {
    long n = ReplyNumber(line);
    if (n < 0)
      status = kModemUnknownReply;  // no number, or a negative one: not a modem code
    else
      status = n < 10 ? kModemOk + static_cast<StatusCode>(n) : kModemConnect;
  } else {
    status = line == "OK" ? kModemOk : kModemError;
  }
  return status == kModemOk ? 0 : status;
}

bool ModemReplyLine::Add(char c) {
  if (echo_) {
    if (echoPos_ < command_.size() && c == command_[echoPos_]) {
      ++echoPos_;
      return false;
    }
    echo_ = false;
  }
  if (c == '\r') return !text_.empty();
  if (c == '\n') return false;
  if (text_.size() < maxStored_) text_ += c;
  return false;
}
